// The MM IV module end to end on the stand-in firmware: commands handled on
// the test thread exactly as the module's UCI loop handles them, the module's
// lines captured from its output stream.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>
#include <string>
#include <vector>

#include "mm4.h"
#include "mm4_aide.h"

using namespace mm4;

namespace {

// Square number from text, a1 = 0 up to h8 = 63: e2 gives 4 + 8 * 1 = 12.
int sq(const char* t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }

// One row of the firmware's script table, which demarrer() turns into four bytes; promotion is a
// piece number, 0 for none.
struct Entree {
    uint8_t ply;  // 0xFF any
    const char* de;
    const char* vers;
    uint8_t promotion;
};

// Drives the module through its own globals: SetUp() aims its output and journal at files of the
// test, demarrer() installs an image and powers the machine on, and commande() or go_apres() sends
// UCI lines and returns the text they produced. The machine and the game live on between commands,
// so the order of the lines matters.
class Mm4BoutEnBout : public ::testing::Test {
protected:
    void SetUp() override {
        // The old journal is removed here, so the counts of journal lines in a test start from
        // zero. demarrer() does not empty it: within a test the lines of several power-ons add up.
        mm4_aide::journal_de_test("bout_en_bout");
        if (!sortie_) sortie_ = std::tmpfile();
        coquille_mm4.flux_sortie = sortie_;
        vitesse = 0;
        coquille_mm4.arret = 0;
    }

    // A copy of the image with its script table filled; the module powers on with it.
    void demarrer(const char* image, std::initializer_list<Entree> script = {}) {
        std::string rom = mm4_aide::lire_fichier((std::string(MM4_FIRMWARE_DIR) + "/" + image + ".bin").c_str());
        ASSERT_EQ(rom.size(), 32768u) << image;
        // The image is mapped at 0x8000, so offset 0x7E00 is address 0xFE00, where the firmware
        // looks for its script. Rows go in one after the other, four bytes each.
        size_t k = 0x7E00;
        for (const Entree& e : script) {
            rom[k++] = static_cast<char>(e.ply);
            rom[k++] = static_cast<char>(sq(e.de));
            rom[k++] = static_cast<char>(sq(e.vers));
            rom[k++] = static_cast<char>(e.promotion);
        }
        char chemin[512];
        std::snprintf(chemin, sizeof chemin, "%s/mm4_rom_%s_%ld.bin", P_tmpdir, image, plateforme::id_processus());
        FILE* f = std::fopen(chemin, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(rom.data(), 1, rom.size(), f);
        std::fclose(f);
        coquille::copier_borne(chemin_rom, sizeof chemin_rom, chemin);
        // A machine marked as not started is powered on by the isready below. The cached snapshots
        // go too, because they were taken with the former image.
        partie.demarree = 0;
        cache_instantanes.nb = 0;
        commande("isready");
    }

    // Handles one line as the UCI loop does; returns what the module sent.
    std::string commande(const std::string& ligne) {
        // Buffered text is written out before each ftell, so that the two offsets enclose exactly
        // what this command sent.
        std::fflush(sortie_);
        const long debut = std::ftell(sortie_);
        std::vector<char> tampon(ligne.begin(), ligne.end());
        tampon.push_back('\0');
        // A stop from an earlier go must not end this one. It is cleared before the call, since
        // once the go runs another thread may set it.
        if (ligne.rfind("go", 0) == 0) coquille_mm4.arret = 0;
        mm4_commande(tampon.data());
        std::fflush(sortie_);
        const long fin = std::ftell(sortie_);
        std::string s(static_cast<size_t>(fin - debut), '\0');
        std::fseek(sortie_, debut, SEEK_SET);
        const size_t lus = std::fread(s.data(), 1, s.size(), sortie_);
        s.resize(lus);
        // A stream open for both needs a reposition between reading and writing; going to the end
        // also makes the next output follow the last.
        std::fseek(sortie_, 0, SEEK_END);
        return s;
    }

    // A go whose set-up has all the time it needs, under any load: "go infinite",
    // and "stop" a little after the journal holds one more line with `fin`.
    std::string go_apres(const char* fin) {
        // Counted before the thread starts, so a line left by an earlier go does not trigger the
        // stop.
        const size_t avant = compter(mm4_aide::journal(), fin);
        std::thread arret([&] {
            // At most 6000 waits of 20 ms, two minutes: if the line does not come, the stop is
            // still sent and the caller's checks fail instead of hanging.
            for (int i = 0; i < 6000 && compter(mm4_aide::journal(), fin) <= avant; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            coquille_mm4.arret = 1;
        });
        const std::string s = commande("go infinite");
        arret.join();
        return s;
    }

    // Takes the last bestmove. In "bestmove e2e4" the line ends at 13, and 13 - 0 - 9 leaves 4
    // characters. Empty when there is none.
    static std::string meilleur(const std::string& sortie) {
        const size_t p = sortie.rfind("bestmove ");
        if (p == std::string::npos) return "";
        return sortie.substr(p + 9, sortie.find('\n', p) - p - 9);
    }

    // The game record, the machine's own board and its sensors agree.
    static void machine_suit_partie() {
        int8_t cases[64];
        ASSERT_EQ(mm4_lire_echiquier(cases), 1);
        EXPECT_EQ(std::memcmp(cases, partie.position.cases, 64), 0);
        // The sensors tell an occupied square from an empty one but not which piece stands there,
        // so they are compared with presence alone.
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ((mm4_es.capteurs[s >> 3] >> (s & 7)) & 1, partie.position.cases[s] != 0) << s;
    }

    static size_t compter(const std::string& texte, const std::string& motif) {
        size_t n = 0;
        for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
        return n;
    }

    // The rescue move expected from the module, the first entry of the legal list, worked out by
    // parsing and replaying the same position line. The position given must have a legal move.
    static std::string premier_legal(const std::string& position) {
        std::vector<char> t(position.begin(), position.end());
        t.push_back('\0');
        char* mots[couche::MAX_MOTS + 1];
        const int n = coquille::decouper_mots(t.data(), mots, couche::MAX_MOTS + 1);
        static couche::PositionRecue r;
        couche::recevoir_position(mots, n, r);
        regles::Echiquier e;
        couche::rejouer(r, e);
        regles::Coup legaux[regles::MAX_COUPS];
        regles::coups_legaux(e, legaux);
        char texte[6];
        regles::coup_en_texte(legaux[0], texte);
        return texte;
    }

    static inline FILE* sortie_ = nullptr;
};

}  // namespace

TEST_F(Mm4BoutEnBout, PowerOnSetsAnalysisLevelAndKeepsSnapshot) {
    // nb_demarrages runs on over all tests of the process, so the number expected in the journal
    // is relative to it.
    const int32_t avant = nb_demarrages;
    demarrer("mm4_firmware");
    ASSERT_EQ(partie.demarree, 1);
    char attendu[128];
    std::snprintf(attendu, sizeof attendu, "demarrage %d : MM IV v7.10, niveau 9 (analyse), instantane garde",
                  avant + 1);
    std::string j = mm4_aide::journal();
    EXPECT_NE(j.find(attendu), std::string::npos) << j;
    EXPECT_NE(j.find("acceptee (aucune traduction)"), std::string::npos);
    EXPECT_EQ(instantane_demarrage.valide, 1);
    EXPECT_EQ(partie.en_place, 1);
    // 3 s, three presses and 0.2 s of machine time.
    EXPECT_GE(cpu.cycles, 8u + 0xE10000 + 3 * (0x90000 + 0xB4000) + 0xF0000);
    machine_suit_partie();

    struct Cas {
        const char* image;
        const char* journal;
    } const echecs[] = {
        {"mm4_firmware_wrong_level", "niveau 9 non pris (afficheur [LE 9])"},
    };
    for (const Cas& c : echecs) {
        demarrer(c.image);
        // A level that is not taken makes the power-on fail as a whole, and the commands that
        // follow must cope with a machine that is not started.
        EXPECT_EQ(partie.demarree, 0) << c.image;
        j = mm4_aide::journal();
        EXPECT_NE(j.find(c.journal), std::string::npos) << j;
        EXPECT_NE(j.find("afficheur niveau : ["), std::string::npos);
        // Not a ROM that cannot be used: the front end is not told so.
        const std::string s = commande("position startpos");
        EXPECT_EQ(commande("isready").find("pas de ROM utilisable"), std::string::npos);
        const std::string g = commande("go movetime 200");
        EXPECT_EQ(meilleur(g), premier_legal("position startpos")) << g;
        EXPECT_NE(g.find("info string coup de secours (premier coup legal)"), std::string::npos);
    }
}

TEST_F(Mm4BoutEnBout, QuickMovesFullSetUpAndCachedPrefix) {
    // Plies count from 0. Ply 2 has no row, so the machine must find that move itself, and of the
    // two rows for ply 3 the first one that fits wins.
    demarrer("mm4_firmware", {{0, "e2", "e4", 0}, {1, "d7", "d5", 0}, {3, "b8", "c6", 0}, {3, "g8", "f6", 0}});
    // White's first move: the boot route, nothing entered, ENT.
    commande("position startpos");
    std::string s = commande("go movetime 500");
    EXPECT_EQ(meilleur(s), "e2e4") << s;
    EXPECT_NE(s.find("info depth "), std::string::npos) << s;
    std::string j = mm4_aide::journal();
    EXPECT_NE(j.find("partie remise en place (0 coups) en "), std::string::npos) << j;
    EXPECT_NE(j.find("  reflexion : "), std::string::npos);
    machine_suit_partie();

    // The reply goes in alone: no set-up.
    commande("position startpos moves e2e4 e7e5");
    s = commande("go movetime 400");
    EXPECT_EQ(meilleur(s), premier_legal("position startpos moves e2e4 e7e5")) << s;
    // Still one set-up in the journal, the sign that e7e5 was simply played on the running
    // machine.
    EXPECT_EQ(compter(mm4_aide::journal(), "partie remise en place"), 1u);
    EXPECT_EQ(partie.nb_coups, 3);
    machine_suit_partie();

    // Another game, the machine with Black: boot route, the edition mode, slots 0 and 1.
    commande("position startpos moves d2d4");
    s = go_apres("partie remise en place");
    EXPECT_EQ(meilleur(s), "d7d5") << s;
    EXPECT_NE(mm4_aide::journal().find("partie remise en place (1 coups) en "), std::string::npos);
    EXPECT_EQ(cache_instantanes.nb, 2);
    machine_suit_partie();

    // A take-back: the cache's slot 1, two moves entered.
    commande("position startpos moves d2d4 e7e6 g1f3");
    s = go_apres("partie remise en place");
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    EXPECT_NE(mm4_aide::journal().find("partie remise en place (3 coups) en "), std::string::npos);
    // The start and three moves. coups[1] is the second move of the line, the first one not shared
    // with the game before.
    EXPECT_EQ(cache_instantanes.nb, 4);
    EXPECT_STREQ(cache_instantanes.coups[1], "e7e6");
    machine_suit_partie();
}

TEST_F(Mm4BoutEnBout, SpecialMovesBothWays) {
    struct Cas {
        const char* position;
        Entree reponse;
        const char* attendu;
    } const cas[] = {
        // The machine castles, then its opponent does.
        {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", {0xFF, "e1", "g1", 0}, "e1g1"},
        {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", {0xFF, "e8", "c8", 0}, "e8c8"},
        {"position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1 moves e1c1", {0xFF, "e8", "g8", 0},
         "e8g8"},
        // En passant, by the machine, then by its opponent.
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {0xFF, "e5", "d6", 0}, "e5d6"},
        {"position fen 4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1 moves d7d5 e5d6", {0xFF, "e8", "d7", 0}, "e8d7"},
        // Promotion, the machine's (a rook) and its opponent's (a knight).
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {0xFF, "a7", "a8", 4}, "a7a8r"},
        {"position fen 4k3/8/8/8/8/8/p7/4K3 b - - 0 1 moves a2a1n", {0xFF, "e1", "d2", 0}, "e1d2"},
    };
    for (const Cas& c : cas) {
        // Each case powers on afresh with a single row that fits any ply, so the reply does not
        // depend on how plies are counted after a FEN.
        demarrer("mm4_firmware", {c.reponse});
        ASSERT_EQ(partie.demarree, 1);
        commande(c.position);
        const std::string s = go_apres("partie remise en place");
        EXPECT_EQ(meilleur(s), c.attendu) << c.position << "\n" << s << mm4_aide::journal();
        EXPECT_EQ(s.find("coup de secours"), std::string::npos) << c.position;
        EXPECT_NE(mm4_aide::journal().find(", depuis une FEN) en "), std::string::npos);
        machine_suit_partie();
    }
    // The FEN's en-passant square is told, the machine plays on without it.
    EXPECT_NE(mm4_aide::journal().find("> info string la machine ne connait pas la prise en passant de la FEN"),
              std::string::npos);
}

TEST_F(Mm4BoutEnBout, BookMoveAndBlackToMoveFromFen) {
    // This image answers from its book, yet it takes the move from the script; with no search
    // behind it, the reply is reported at depth 0 with a score of 0.
    demarrer("mm4_firmware_book", {{0xFF, "e8", "d8", 0}});
    commande("position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    const std::string s = go_apres("partie remise en place");
    EXPECT_EQ(meilleur(s), "e8d8") << s;
    EXPECT_NE(s.find("info depth 0 score cp 0 time "), std::string::npos) << s;
    const std::string j = mm4_aide::journal();
    EXPECT_NE(j.find("  livre : "), std::string::npos) << j;
    EXPECT_NE(j.find("partie remise en place (0 coups, depuis une FEN) en "), std::string::npos);
    // trait is 1 with White to move, as it is after Black's reply.
    EXPECT_EQ(partie.position.trait, 1);
    machine_suit_partie();
}

TEST_F(Mm4BoutEnBout, NoMoveAfterEntIsRetriedThenRescued) {
    // This image goes on thinking even after ENT, so the module runs its whole fallback: one
    // failed ENT, the game set up again, a second failed ENT, then the first legal move.
    demarrer("mm4_firmware_never");
    commande("position startpos moves e2e4");
    const std::string s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), premier_legal("position startpos moves e2e4")) << s;
    EXPECT_NE(s.find("info string coup de secours (premier coup legal) : la machine n'a pas repondu"),
              std::string::npos);
    const std::string j = mm4_aide::journal();
    EXPECT_EQ(compter(j, "pas de coup apres ENT"), 2u) << j;
    EXPECT_EQ(compter(j, "pas de coup : nouvel essai, partie remise en place"), 1u);
    EXPECT_NE(j.find("COUP DE SECOURS "), std::string::npos);
    EXPECT_EQ(partie.en_place, 0);
}

TEST_F(Mm4BoutEnBout, RefusedQuickMoveFallsThroughToTheFullSetUp) {
    // This image refuses a move played on the running machine but takes moves in edition mode, so
    // the quick route fails and the full set-up succeeds.
    demarrer("mm4_firmware_refuse_move", {{1, "e7", "e5", 0}});
    commande("position startpos moves e2e4");
    const std::string s = go_apres("partie remise en place");
    // The go's own budget, not the 0.2 s retry.
    EXPECT_EQ(meilleur(s), "e7e5") << s;
    const std::string j = mm4_aide::journal();
    EXPECT_NE(j.find("coup e2e4 non pris par la machine"), std::string::npos) << j;
    EXPECT_NE(j.find("partie remise en place (1 coups) en "), std::string::npos);
    EXPECT_EQ(j.find("nouvel essai"), std::string::npos);
    machine_suit_partie();
}

TEST_F(Mm4BoutEnBout, RefusedPositionModeIsTriedTwice) {
    demarrer("mm4_firmware_refuse_pos");
    commande("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // A minute is far more than needed, so both attempts must end on the refused POS mode and not
    // on the clock.
    const std::string s = commande("go movetime 60000");
    EXPECT_EQ(meilleur(s), premier_legal("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")) << s;
    EXPECT_NE(s.find("info string echiquier de la machine different de la partie"), std::string::npos);
    const std::string j = mm4_aide::journal();
    EXPECT_NE(j.find("mode POS refuse [-P0-]"), std::string::npos) << j;
    EXPECT_NE(j.find("remise en place ratee, essai 1 : machine rallumee"), std::string::npos);
    EXPECT_NE(j.find("remise en place ratee, essai 2 : machine rallumee"), std::string::npos);
    EXPECT_NE(j.find("COUP DE SECOURS "), std::string::npos);
}

TEST_F(Mm4BoutEnBout, DeadlineStopsALongSetUpWhichTheNextGoResumes) {
    // Far more moves than a fast host enters in 0.1 s (some 2 ms each); a
    // stalled one may enter none, and the start is in the cache all the same.
    std::string coups;
    // Each round brings the knights home after four half-moves, so 50 rounds and e2e4 make 201
    // moves with e7e5 still a legal reply.
    for (int i = 0; i < 50; ++i) coups += " g1f3 g8f6 f3g1 f6g8";
    const std::string ligne = "position startpos moves" + coups + " e2e4";
    demarrer("mm4_firmware", {{0xFF, "e7", "e5", 0}});
    commande(ligne);
    std::string s = commande("go movetime 100");
    EXPECT_EQ(meilleur(s), premier_legal(ligne)) << s;
    std::string j = mm4_aide::journal();
    EXPECT_NE(j.find("mise en place interrompue (temps ecoule)"), std::string::npos) << j;
    EXPECT_EQ(j.find("nouvel essai"), std::string::npos);
    EXPECT_EQ(partie.en_place, 0);
    const int32_t entres = cache_instantanes.nb;
    // The cache holds the start plus one entry per move entered, 202 for the whole line. A count
    // from 1 to 201 shows that the set-up stopped on the way.
    EXPECT_GE(entres, 1);
    EXPECT_LT(entres, 202);
    // Given the time, the set-up goes on from what the cache holds; "stop" once it is done.
    std::thread arret([] {
        // This text cannot come from the first go, which was cut short, so its mere presence in
        // the journal marks the end of the set-up.
        for (int i = 0; i < 6000 && mm4_aide::journal().find("(201 coups)") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        coquille_mm4.arret = 1;
    });
    s = commande("go infinite");
    arret.join();
    EXPECT_EQ(meilleur(s), "e7e5") << s << mm4_aide::journal();
    EXPECT_NE(mm4_aide::journal().find("partie remise en place (201 coups) en "), std::string::npos);
    EXPECT_EQ(cache_instantanes.nb, 202);
    machine_suit_partie();

    // "stop" during the set-up of another line: the rescue move at once.
    std::string autre = "position startpos moves";
    // The line differs from its first move, so nothing but the start can come from the cache. Its
    // 48 moves take some 0.1 s at 2 ms each, and the stop at 30 ms falls within them.
    for (int i = 0; i < 12; ++i) autre += " b1c3 b8c6 c3b1 c6b8";
    commande(autre);
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        coquille_mm4.arret = 1;
    });
    s = commande("go infinite");
    stop.join();
    EXPECT_EQ(meilleur(s), premier_legal(autre)) << s;
    EXPECT_NE(mm4_aide::journal().find("mise en place interrompue (stop)"), std::string::npos);
    EXPECT_EQ(partie.en_place, 0);
}

TEST_F(Mm4BoutEnBout, IdentityAndAnswersWithoutAMachine) {
    EXPECT_EQ(commande("uci"),
              "id name Mephisto MM IV KJ UCI\n"
              "id author Bram Tellerup / Hegener + Glaser (1987)\n"
              "option name Vitesse type spin default 0 min 0 max 100000\n"
              "uciok\n");
    // No image: the built-in one is missing (unless this build has it), or a file too short.
    const std::string court = std::string(P_tmpdir) + "/mm4_court_" + std::to_string(plateforme::id_processus());
    FILE* f = std::fopen(court.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(std::string(32767, '\xEA').data(), 1, 32767, f);
    std::fclose(f);
    struct Cas {
        std::string chemin, raison;
    } cas[] = {{court, "ROM illisible : " + court}, {"", "ROM illisible : roms/mm4.bin"}};
    for (const Cas& c : cas) {
        // An empty path falls back on the built-in image; where the build has one, this case does
        // not apply.
        if (c.chemin.empty() && mm4_rom) continue;
        coquille::copier_borne(chemin_rom, sizeof chemin_rom, c.chemin.c_str());
        partie.demarree = 0;
        const uint64_t cycles = cpu.cycles;
        EXPECT_EQ(commande("isready"), "info string " + c.raison + "\ninfo string pas de ROM utilisable : " + c.raison +
                                           "\nreadyok\n");
        EXPECT_EQ(cpu.cycles, cycles);  // nothing ran
        commande("position startpos moves e2e4");
        const std::string s = commande("go movetime 200");
        EXPECT_EQ(meilleur(s), premier_legal("position startpos moves e2e4")) << s;
        EXPECT_NE(s.find("info string pas de ROM utilisable : " + c.raison), std::string::npos) << s;
        EXPECT_NE(s.find("info string coup de secours (premier coup legal) : la machine n'a pas repondu"),
                  std::string::npos);
    }
    std::remove(court.c_str());
    // Positions that get no move, with or without a machine (the power-on is tried at each go).
    struct Sans {
        const char* position;
        const char* avis;
    } const sans[] = {
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string position FEN illisible\n"},
        {"position fen 4k3/8/8/8/8/8/8/4K2X w - - moves e1e2", "info string position FEN illisible\n"},
        {"position startpos moves e2e5", ""},
        {"position startpos moves f2f3 e7e5 g2g4 d8h4", ""},
    };
    // An empty board, an unknown piece letter, an illegal move and a checkmate: each must end in
    // bestmove 0000, without a rescue move.
    for (const Sans& c : sans) {
        commande(c.position);
        const std::string g = commande("go movetime 200");
        const std::string fin = std::string(c.avis) + "bestmove 0000\n";
        ASSERT_GE(g.size(), fin.size()) << c.position;
        // Compared from the end, since the failed power-on prints its own lines first.
        EXPECT_EQ(g.substr(g.size() - fin.size()), fin) << c.position;
        EXPECT_EQ(g.find("coup de secours"), std::string::npos) << c.position;
    }
}

TEST_F(Mm4BoutEnBout, PromotionWithoutItsPageIsAQueen) {
    // Piece 3 is asked for, but without the page the module cannot read it and takes a queen.
    demarrer("mm4_firmware_no_promo_page", {{0xFF, "a7", "a8", 3}});
    commande("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    const std::string s = go_apres("partie remise en place");
    EXPECT_EQ(meilleur(s), "a7a8q") << s << mm4_aide::journal();
}
