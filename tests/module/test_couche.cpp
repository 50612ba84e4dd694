// The machine-module layer: the position line read alike by the front end and
// the modules, and the pure pieces of the thinking loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "couche.h"
#include "hote.h"

namespace hote {
// Runs tables of text lines and numbers through the host and the machine-module layer and compares
// what comes back. The position tests split a line into words as a module would, let the layer
// read and replay it, and hold the result against the host's own reader or against expected
// fields. The remaining tests call single functions for the throttle sleep, the time budget, the
// number reader and the ROM identity check. The machine table defined here gives the host code its
// three entries, with null pointers in their last three fields.
CanalMachine canaux[NB_MACHINES] = {
    {"Novag Constellation Forte A", "Forte A", "FA_JOURNAL", nullptr, nullptr, nullptr},
    {"Mephisto MM IV (v7.10)", "MM IV", "MM4_JOURNAL", nullptr, nullptr, nullptr},
    {"Fidelity Par Excellence", "Par Excellence", "PAREX_JOURNAL", nullptr, nullptr, nullptr},
};
}  // namespace hote

namespace {

// The module's view of a line: split as its loop splits it, read, replayed.
// 1 with the position it would play from, 0 when it would not play.
int vue_module(const std::string& ligne, regles::Echiquier& e) {
    // Kept from call to call, so the reader has to clear the refusal, the FEN and the moves of the
    // line before; anything left over would make a later line of the table disagree with the host.
    static couche::PositionRecue r;
    std::vector<char> texte(ligne.begin(), ligne.end());
    texte.push_back('\0');
    // The words are pointers into texte, so texte has to outlive the reading below. The extra slot
    // leaves room for one word beyond MAX_MOTS, which lets a line over the limit differ from one
    // exactly at it.
    static char* mots[couche::MAX_MOTS + 1];
    const int n = coquille::decouper_mots(texte.data(), mots, couche::MAX_MOTS + 1);
    couche::recevoir_position(mots, n, r);
    if (r.refus[0]) return 0;
    if (!couche::rejouer(r, e)) return 0;
    regles::Coup legaux[regles::MAX_COUPS];
    // A position that replays correctly but leaves no legal move, mate or stalemate, also counts
    // as not playable.
    return regles::coups_legaux(e, legaux) > 0;
}

std::string repeter(const char* debut, const char* mot, int fois) {
    std::string s = debut;
    for (int i = 0; i < fois; ++i) s += mot;
    return s;
}

}  // namespace

TEST(CouchePosition, FrontEndAndModuleReadEveryLineAlike) {
    // The long lines are built to sit on each side of a limit: 299 rounds of four moves plus three
    // make 1,199, plus four make 1,200. Likewise 2 words, 324 times 4 and one more make 1,299
    // words, and the second extra word makes 1,300.
    const std::string lignes[] = {
        "position startpos",
        "position startpos moves e2e4 e7e5",
        "position",
        // No position word: the start position, and the moves are not read.
        "position moves e2e4",
        "position\tstartpos\tmoves\te2e4",
        // The en-passant square no double step left, and rights without their rook.
        "position fen 4k2K/4p3/3n4/3Pp3/8/8/8/8 w - e6 0 1",
        "position fen 4k2K/4p3/3n4/3Pp3/8/8/8/8 w - e6 0 1 moves d5e6",
        "position fen 4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1 moves e1c1",
        "position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1 moves e5d6",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b",
        // Positions no game reaches: two kings, a pawn on rank 1, the side not to move in check.
        "position fen 4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
        "position fen 4k3/8/8/8/8/8/8/P3K3 w - - 0 1",
        "position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
        "position fen",
        "position fen moves e2e4",
        "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra words moves e1e2",
        // A word longer than a move text.
        "position startpos moves e2e4q",
        "position startpos moves e2e4 e7e5qx",
        // Limits: 1,199 moves and 1,299 words fit, one more does not.
        repeter("position startpos moves", " g1f3 g8f6 f3g1 f6g8", 299) + " g1f3 g8f6 f3g1",
        repeter("position startpos moves", " g1f3 g8f6 f3g1 f6g8", 299) + " g1f3 g8f6 f3g1 f6g8",
        repeter("position startpos", " a b c d", 324) + " x",
        repeter("position startpos", " a b c d", 324) + " x y",
        // A field of 99 characters, one of 100, a key of more than 99.
        "position fen 4k3/8/8/8/8/8/8/4K3" + std::string(79, '8') + " w",
        "position fen 4k3/8/8/8/8/8/8/4K3" + std::string(80, '8') + " w",
        "position fen 4k3/8/8/8/8/8/8/4K3 w " + std::string(74, 'K') + " -",
        "position fen 4k3/8/8/8/8/8/8/4K3 w " + std::string(75, 'K') + " -",
    };
    static hote::PositionGo p;
    for (const std::string& l : lignes) {
        char raison[160];
        const int hote_ok = hote::lire_position(l.c_str(), &p, raison, sizeof raison);
        regles::Echiquier e{};
        const int module_ok = vue_module(l, e);
        const std::string nom = l.substr(0, 80);
        // Both sides have to give exactly 0 or 1 here. A line refused by both is agreement, and
        // the boards are then not compared because there is no position to play from.
        ASSERT_EQ(module_ok, hote_ok) << nom;
        if (!hote_ok) continue;
        EXPECT_EQ(std::memcmp(e.cases, p.echiquier.cases, 64), 0) << nom;
        EXPECT_EQ(e.trait, p.echiquier.trait) << nom;
        EXPECT_EQ(e.roques, p.echiquier.roques) << nom;
        EXPECT_EQ(e.en_passant, p.echiquier.en_passant) << nom;
    }
}

TEST(CouchePosition, KeyAndReasons) {
    // The key holds at most the first four FEN fields, without the move counters, and a FEN with
    // fewer fields gives a shorter key. The start position written as a FEN is treated as
    // startpos: no key and fen_donnee 0. An unreadable FEN keeps fen_donnee at 1 but has an empty
    // key and a reason.
    struct Cas {
        const char* ligne;
        const char* cle;
        int fen_donnee;
        int nb_coups;
        const char* refus;
    } const cas[] = {
        {"position startpos moves e2e4", "", 0, 1, ""},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", 0, 0, ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3 b - e3 0 1", "4k3/8/8/8/8/8/8/4K3 b - e3", 1, 0, ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w", "4k3/8/8/8/8/8/8/4K3 w", 1, 0, ""},
        {"position fen 8/8/8/8/8/8/8/8 w - -", "", 1, 0, "position FEN illisible"},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves", "4k3/8/8/8/8/8/8/4K3 w - -", 1, 0, ""},
    };
    static couche::PositionRecue r;
    for (const Cas& c : cas) {
        // The + 1 copies the terminating zero too; the splitter needs a writable copy because the
        // table's text is constant.
        std::vector<char> texte(c.ligne, c.ligne + std::strlen(c.ligne) + 1);
        char* mots[couche::MAX_MOTS + 1];
        const int n = coquille::decouper_mots(texte.data(), mots, couche::MAX_MOTS + 1);
        couche::recevoir_position(mots, n, r);
        EXPECT_STREQ(r.fen, c.cle) << c.ligne;
        EXPECT_EQ(r.fen_donnee, c.fen_donnee) << c.ligne;
        EXPECT_EQ(r.nb_coups, c.nb_coups) << c.ligne;
        EXPECT_STREQ(r.refus, c.refus) << c.ligne;
    }
}

TEST(CoucheReflexion, ThrottleSleepsTheLeadWithinTheDeadline) {
    // The lead is machine seconds divided by speed, less real seconds, cut to the time left. At
    // speed 2, 1.0 / 2 - 0.2 = 0.3 s gives 300 ms; a lead of 10 s with 0.25 s left gives 250 ms.
    struct Cas {
        double vitesse, machine, reel, reste;
        int ms;
    } const cas[] = {
        {0, 10, 0, 5, 0},            // unthrottled
        {-1, 10, 0, 5, 0},
        {1, 1.0, 0.999, 5, 0},       // 1 ms ahead: not worth a sleep
        {1, 1.0, 0.5, 5, 500},
        {2, 1.0, 0.2, 5, 300},       // two machine seconds per real second
        {1, 10.0, 0.0, 0.25, 250},   // never past the deadline
        {1, 10.0, 0.0, -1, 0},       // deadline gone
        {1e-9, 1.0, 0.0, 1e30, 1000000000},  // a tiny speed: bounded, no overflow
    };
    for (const Cas& c : cas)
        EXPECT_EQ(couche::sommeil_frein(c.vitesse, c.machine, c.reel, c.reste), c.ms)
            << c.vitesse << " " << c.machine << " " << c.reel << " " << c.reste;
}

TEST(CoucheBudget, GoWords) {
    // The expected values show a margin of 0.1 s and a floor of 0.05 s: movetime 3000 gives 2.9,
    // movetime 50 gives 0.05. A clock alone is divided by 30, so 60 s gives 2 - 0.1 = 1.9.
    // 4294968296 is 2^32 + 1000, which would shrink to one second if read in 32 bits. A malformed
    // number leaves the default of 5 s.
    struct Cas {
        const char* mots;
        int blanc;
        double attendu;
    } const cas[] = {
        {"", 1, 5},
        {"infinite", 1, 86400},
        {"depth 5", 1, 5},
        {"movetime 50", 1, 0.05},
        {"movetime 3000 infinite", 1, 2.9},
        {"wtime 60000 btime 60000", 1, 1.9},
        {"wtime 10000 winc 2000 movestogo 1", 1, 3.9},
        // Beyond 32 bits, and beyond 64 bits (held at the ends of 64 bits).
        {"movetime 4294968296", 1, 4294968.196},
        {"movetime 99999999999999999999 wtime 60000", 1, 9223372036854775.807 - 0.1},
        {"movetime -99999999999999999999 wtime 60000", 1, 1.9},
        {"wtime 99999999999999999999", 1, 9223372036854775.807 / 30 - 0.1},
        {"btime -99999999999999999999", 0, 0.05},
        {"movetime 12x", 1, 5},
        {"movetime 1.5", 1, 5},
    };
    for (const Cas& c : cas) {
        std::vector<char> texte(c.mots, c.mots + std::strlen(c.mots) + 1);
        char* mots[64];
        const int n = coquille::decouper_mots(texte.data(), mots, 64);
        // The tolerance grows with the expected value, since doubles near 9.2e15 are 2 apart and
        // cannot hold the 0.1 s margin.
        EXPECT_NEAR(couche::calculer_budget(mots, n, c.blanc), c.attendu, 1e-9 * std::max(1.0, c.attendu)) << c.mots;
    }
}

TEST(CoucheBudget, GoParameterIsTheWholeWordHeldWithin64Bits) {
    struct Cas {
        const char* texte;
        int ok;
        long long valeur;
    } const cas[] = {
        {"120", 1, 120},
        {"+7", 1, 7},
        {"-3", 1, -3},
        {"9223372036854775807", 1, LLONG_MAX},
        {"9223372036854775808", 1, LLONG_MAX},
        {"99999999999999999999", 1, LLONG_MAX},
        {"-99999999999999999999", 1, LLONG_MIN},
        {"", 0, 42},
        {"-", 0, 42},
        {"12x", 0, 42},
        {"1.5", 0, 42},
        {"1e3", 0, 42},
    };
    for (const Cas& c : cas) {
        // The 42 is a marker: after a refused word it must still be there, which proves that a
        // failed reading leaves the output alone.
        long long v = 42;
        EXPECT_EQ(couche::entier_decimal(c.texte, &v), c.ok) << c.texte;
        EXPECT_EQ(v, c.valeur) << c.texte;
    }
}

TEST(CoucheRom, IdentityTestAgainstTheTranslatedImage) {
    static coquille::Coquille c;
    // A temporary file stands in for the program's output, so the message can be read back at the
    // end.
    FILE* sortie = std::tmpfile();
    c.flux_sortie = sortie;
    char chemin[coquille::TAILLE_CHEMIN] = "";
    char sans_rom[couche::TAILLE_SANS_ROM] = "";
    couche::Machine m{};
    m.coquille = &c;
    m.chemin_rom = chemin;
    m.sans_rom = sans_rom;
    m.variable_rom = "MM4_ROM";
    // Equal hashes accept the ROM and leave the reason empty; the next call differs by one and
    // must be refused with a reason.
    EXPECT_EQ(couche::verifier_rom(m, 0x1234, 1, 0x1234, "mm4.bin attendu : MM IV v7.10"), 1);
    EXPECT_STREQ(sans_rom, "");
    EXPECT_EQ(couche::verifier_rom(m, 0x1235, 1, 0x1234, "mm4.bin attendu : MM IV v7.10"), 0);
    EXPECT_STREQ(sans_rom, "ROM differente de celle qui a ete traduite : image integree");
    // Without a translation any image runs.
    sans_rom[0] = '\0';
    EXPECT_EQ(couche::verifier_rom(m, 0x1235, 0, 0x1234, "x"), 1);
    // The stream was last written to, so it has to be flushed and repositioned before it is read.
    std::fflush(sortie);
    std::rewind(sortie);
    char ligne[256] = "";
    ASSERT_NE(std::fgets(ligne, sizeof ligne, sortie), nullptr);
    EXPECT_STREQ(ligne, "info string ROM differente de celle qui a ete traduite (mm4.bin attendu : MM IV v7.10)\n");
    // End of file after one line shows that the two accepted calls printed nothing.
    EXPECT_EQ(std::fgets(ligne, sizeof ligne, sortie), nullptr);
    std::fclose(sortie);
}
