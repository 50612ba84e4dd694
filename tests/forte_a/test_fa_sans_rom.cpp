// The Forte A module over its pipes without a usable ROM: it stays alive,
// answers "readyok" and gives its rescue move at every go.
#include <gtest/gtest.h>

#include "fa_aide.h"
#include "fa_canal.h"

using fa_aide::Canal;

// The module thread's crash stack is handed to the system and never freed by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:plateforme::garantir_pile\n"; }

namespace {

// Drives one module through its pipes: each test gets the channel from module(), sends UCI lines
// and compares the awaited reply with the lines that came before it. The tests share the running
// module, its journal and the global ROM path, so a test that depends on a given path sets it
// before it sends "isready" or "go". Expected moves come from premier_legal, which replays the
// same moves with the rules code. The path below stays empty until module() builds it.
char chemin_journal[512];

Canal& module() {
    // Only the first call builds the name and removes an old file. Later calls must leave the
    // journal alone, because tests search it for lines written earlier. The process id keeps test
    // processes running side by side apart.
    if (!chemin_journal[0]) {
        std::snprintf(chemin_journal, sizeof chemin_journal, "%s/fa_sans_rom_%ld.txt", P_tmpdir,
                      plateforme::id_processus());
        std::remove(chemin_journal);
    }
    return Canal::instance(chemin_journal);
}

// The first legal move after the given moves from the start position.
std::string premier_legal(std::initializer_list<const char*> coups) {
    regles::Echiquier e;
    regles::position_initiale(e);
    for (const char* t : coups) {
        regles::Coup c;
        // Each text is looked up in the position reached so far, so the moves have to be given in
        // playing order.
        EXPECT_EQ(regles::trouver_coup(e, t, &c), 1) << t;
        regles::jouer_coup(e, c);
    }
    regles::Coup legaux[regles::MAX_COUPS];
    EXPECT_GT(regles::coups_legaux(e, legaux), 0);
    char t[6];
    // Taking entry 0 makes the expected move follow the generator's own order instead of a fixed
    // text. The position must have a legal move, which the check on the count verifies. Six
    // characters hold the longest form, such as "e7e8q", with its terminator.
    regles::coup_en_texte(legaux[0], t);
    return t;
}

// Writes a file of the given number of zero bytes and returns its path. Only the size matters to
// the caller, and the process id in the name separates parallel runs.
std::string ecrire_fichier(const char* nom, size_t taille) {
    char chemin[512];
    std::snprintf(chemin, sizeof chemin, "%s/fa_%s_%ld.bin", P_tmpdir, nom, plateforme::id_processus());
    FILE* f = std::fopen(chemin, "wb");
    std::string zeros(taille, '\0');
    std::fwrite(zeros.data(), 1, taille, f);
    std::fclose(f);
    return chemin;
}

}  // namespace

TEST(FaSansRom, UciLines) {
    Canal& m = module();
    m.envoyer("uci");
    std::string avant;
    // The text before "uciok" is compared whole, so an added, missing or reordered line fails the
    // test.
    EXPECT_EQ(m.attendre("uciok", 10, &avant), "uciok");
    EXPECT_EQ(avant,
              "id name Novag Constellation Forte A KJ UCI\n"
              "id author Oswin Varnholt / Novag (1986)\n"
              "option name Vitesse type spin default 0 min 0 max 100000\n");
}

TEST(FaSansRom, NoBuiltInImageNamesWhereTheFileGoes) {
    // With a built-in image an empty path would not lead to the missing-file messages expected
    // here.
    if (forte_a::fa_rom) GTEST_SKIP() << "this build has a built-in image";
    Canal& m = module();
    forte_a::fa_chemin_rom[0] = '\0';
    m.envoyer("isready");
    std::string avant;
    EXPECT_EQ(m.attendre("readyok", 10, &avant), "readyok");
    EXPECT_EQ(avant,
              "info string ROM illisible : roms/cfortea.bin\n"
              "info string pas de ROM utilisable : ROM illisible : roms/cfortea.bin\n");
    // The boot is tried again at every go, then the rescue move.
    m.envoyer("position startpos");
    m.envoyer("go movetime 500");
    // Emptied so that the comparison below concerns the go alone and not the lines before
    // "readyok".
    avant.clear();
    EXPECT_EQ(m.attendre("bestmove", 10, &avant), "bestmove " + premier_legal({}));
    EXPECT_EQ(avant,
              "info string ROM illisible : roms/cfortea.bin\n"
              "info string pas de ROM utilisable : ROM illisible : roms/cfortea.bin\n"
              "info string coup de secours (premier coup legal) : la machine n'a pas repondu\n");
}

TEST(FaSansRom, RescueMoveAtEveryGo) {
    Canal& m = module();
    coquille::copier_borne(forte_a::fa_chemin_rom, sizeof forte_a::fa_chemin_rom, "/nonexistent/cfortea.bin");
    m.envoyer("isready");
    EXPECT_EQ(m.attendre("readyok", 10), "readyok");
    // Zero, one and three half-moves are played, so the rescue move is asked for White once and
    // for Black twice.
    struct {
        const char* position;
        std::string attendu;
    } const cas[] = {
        {"position startpos", "bestmove " + premier_legal({})},
        {"position startpos moves e2e4", "bestmove " + premier_legal({"e2e4"})},
        {"position startpos moves e2e4 e7e5 g1f3", "bestmove " + premier_legal({"e2e4", "e7e5", "g1f3"})},
    };
    for (const auto& c : cas) {
        m.envoyer(c.position);
        m.envoyer("go wtime 1000 btime 1000");
        std::string avant;
        EXPECT_EQ(m.attendre("bestmove", 10, &avant), c.attendu) << c.position;
        // A search, not an equality: other info lines may surround these two, but the two must
        // follow each other directly.
        EXPECT_NE(avant.find("info string ROM illisible : /nonexistent/cfortea.bin\n"
                             "info string pas de ROM utilisable : ROM illisible : /nonexistent/cfortea.bin\n"),
                  std::string::npos);
        EXPECT_NE(avant.find("info string coup de secours (premier coup legal) : la machine n'a pas repondu\n"),
                  std::string::npos);
    }
    const std::string j = fa_aide::lire_fichier(chemin_journal);
    EXPECT_NE(j.find("COUP DE SECOURS " + premier_legal({})), std::string::npos);
}

TEST(FaSansRom, PositionsWithoutAnswerGet0000) {
    Canal& m = module();
    coquille::copier_borne(forte_a::fa_chemin_rom, sizeof forte_a::fa_chemin_rom, "/nonexistent/cfortea.bin");
    // Three unreadable FENs, then three readable inputs that still give no move: an illegal move
    // in the list, a mate and a stalemate. All must end in "bestmove 0000".
    struct {
        const char* position;
        const char* avis;  // expected info line before the answer, or null
    } const cas[] = {
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string position FEN illisible"},
        {"position fen", "info string position FEN illisible"},
        {"position fen 4k3/8/8/8/8/8/8/4K2X w - - moves e1e2", "info string position FEN illisible"},
        {"position startpos moves e2e5", nullptr},                      // illegal move
        {"position startpos moves f2f3 e7e5 g2g4 d8h4", nullptr},       // mated
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - -", nullptr},           // stalemate
    };
    for (const auto& c : cas) {
        m.envoyer(c.position);
        m.envoyer("go movetime 200");
        std::string avant;
        EXPECT_EQ(m.attendre("bestmove", 10, &avant), "bestmove 0000") << c.position;
        // The rescue line must be absent: it announces a legal move, and these positions have none
        // to offer.
        EXPECT_EQ(avant.find("coup de secours"), std::string::npos) << c.position;
        // A null notice is a check too: the FEN was readable or not used, so no complaint about it
        // may appear.
        if (c.avis) EXPECT_NE(avant.find(std::string(c.avis) + "\n"), std::string::npos) << c.position;
        else EXPECT_EQ(avant.find("FEN illisible"), std::string::npos) << c.position;
    }
}

TEST(FaSansRom, RomFileSizes) {
    Canal& m = module();
    // One byte short: unreadable, nothing runs.
    const std::string court = ecrire_fichier("court", 65535);
    coquille::copier_borne(forte_a::fa_chemin_rom, sizeof forte_a::fa_chemin_rom, court.c_str());
    // Taken before the attempt: an unchanged count afterwards shows that the processor ran no
    // instruction on the short file.
    const uint64_t cycles = forte_a::cpu.cycles;
    m.envoyer("isready");
    std::string avant;
    EXPECT_EQ(m.attendre("readyok", 10, &avant), "readyok");
    EXPECT_EQ(avant, "info string ROM illisible : " + court + "\ninfo string pas de ROM utilisable : ROM illisible : " +
                         court + "\n");
    EXPECT_EQ(forte_a::cpu.cycles, cycles);

    // A longer file is read up to 64 KB; without a translation any image is
    // accepted and journalled, and this one fails later, at the level check.
    const std::string long_ = ecrire_fichier("long", 70000);
    coquille::copier_borne(forte_a::fa_chemin_rom, sizeof forte_a::fa_chemin_rom, long_.c_str());
    m.envoyer("isready");
    avant.clear();
    // The wait is 60 instead of 10 because this image is accepted and the machine really runs, for
    // tens of millions of cycles, before "readyok" comes.
    EXPECT_EQ(m.attendre("readyok", 60, &avant), "readyok");
    // This failure goes to the journal only; nothing precedes "readyok" on the pipe.
    EXPECT_EQ(avant, "");
    const std::string j = fa_aide::lire_fichier(chemin_journal);
    // The line takes 4 characters, 16 hexadecimal digits and 29 more, 49 in all, so 64 is enough.
    char attendu[64];
    std::snprintf(attendu, sizeof attendu, "ROM %016llx acceptee (aucune traduction)",
                  static_cast<unsigned long long>(forte_a::fa_empreinte_rom()));
    EXPECT_NE(j.find(attendu), std::string::npos) << j;
    EXPECT_NE(j.find("niveau infini non pris (ecran ["), std::string::npos);
    EXPECT_GE(forte_a::cpu.cycles, 34500008u);
    // The path is global; without this the tests that follow would start the long file again.
    coquille::copier_borne(forte_a::fa_chemin_rom, sizeof forte_a::fa_chemin_rom, "/nonexistent/cfortea.bin");
}

TEST(FaSansRom, InfiniteGoWaitsForStop) {
    Canal& m = module();
    m.envoyer("position startpos");
    m.envoyer("go infinite");
    // An empty result means that no "bestmove" came within the wait, so the answer is being held
    // back until "stop".
    EXPECT_EQ(m.attendre("bestmove", 0.5), "");
    m.envoyer("stop");
    EXPECT_EQ(m.attendre("bestmove", 10), "bestmove " + premier_legal({}));
    // The next go is not held.
    m.envoyer("go movetime 100");
    EXPECT_EQ(m.attendre("bestmove", 10), "bestmove " + premier_legal({}));
}
