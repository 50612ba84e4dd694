#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fen_essai.h"
#include "regles.h"

using essai::fen;
using essai::perft;
using essai::textes_legaux;
using regles::Coup;
using regles::Echiquier;

namespace {


struct CasPerft {
    const char* nom;
    const char* fen;
    std::vector<uint64_t> noeuds;  // depth 1, 2, ...
};

const CasPerft cas_perft[] = {
    {"depart", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281}},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
    {"finale_tours", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467}},
    {"promotions_miroir", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", {6, 264, 9467}},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890}},
};

}  // namespace

TEST(Generation, PerftDesPositionsDeReference) {
    for (const auto& c : cas_perft) {
        const Echiquier e = fen(c.fen);
        for (size_t d = 0; d < c.noeuds.size(); ++d)
            EXPECT_EQ(perft(e, static_cast<int>(d + 1)), c.noeuds[d]) << c.nom << " depth " << d + 1;
    }
}

TEST(Generation, OrdreDeLaPositionInitiale) {
    Echiquier e;
    std::memset(&e, 0x55, sizeof e);
    regles::position_initiale(e);
    const Echiquier attendue = fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(std::memcmp(&e, &attendue, sizeof e), 0);
    const std::vector<std::string> attendu = {"b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3",
                                              "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                              "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
    EXPECT_EQ(textes_legaux(e), attendu);
}

TEST(Generation, RoquesSuiventLesPasDuRoi) {
    const auto v = textes_legaux(fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    ASSERT_EQ(v.size(), 26u);
    // Rook a1 moves come first (square 0), then the king on square 4.
    size_t i = 0;
    while (i < v.size() && v[i].compare(0, 2, "e1") != 0) ++i;
    const std::vector<std::string> roi(v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(i) + 7);
    EXPECT_EQ(roi, (std::vector<std::string>{"e1f1", "e1d1", "e1e2", "e1f2", "e1d2", "e1g1", "e1c1"}));
}

TEST(Generation, PromotionsDameTourFouCavalierPoussesDAbord) {
    const auto v = textes_legaux(fen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    const std::vector<std::string> attendu = {"e1f1",  "e1d1",  "e1e2",  "e1f2",  "e1d2",  "b7b8q", "b7b8r",
                                              "b7b8b", "b7b8n", "b7a8q", "b7a8r", "b7a8b", "b7a8n"};
    EXPECT_EQ(v, attendu);
}

TEST(Generation, ConditionsDuRoque) {
    struct Cas {
        const char* fen;
        bool petit;
        bool grand;
    };
    const Cas cas[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},               // no rights
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", true, false},
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", false, true},
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},              // b1 attacked: allowed
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},              // d1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},             // c1 attacked (landing square)
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},              // f1 attacked
        {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},             // g1 attacked (landing square)
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},            // in check
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},            // b1 and g1 occupied
        {"4k3/8/8/8/8/8/8/R3K1nR w KQ - 0 1", false, true},              // g1 holds an enemy piece
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", false, false},                // rights but no rooks
        {"4k3/8/8/8/8/8/8/r3K2r w KQ - 0 1", false, false},              // enemy rooks on the corners
        {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", false, false},              // king off its home square
    };
    for (const auto& c : cas) {
        const auto v = textes_legaux(fen(c.fen));
        EXPECT_EQ(essai::contient(v, "e1g1"), c.petit) << c.fen;
        EXPECT_EQ(essai::contient(v, "e1c1"), c.grand) << c.fen;
    }
    // Black castles the same way from e8; an attacked b8 does not matter.
    const auto noir = textes_legaux(fen("r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1"));
    EXPECT_TRUE(essai::contient(noir, "e8g8"));
    EXPECT_TRUE(essai::contient(noir, "e8c8"));
    const auto noir2 = textes_legaux(fen("r3k2r/8/8/8/8/8/8/3RKR2 b kq - 0 1"));
    EXPECT_FALSE(essai::contient(noir2, "e8g8"));
    EXPECT_FALSE(essai::contient(noir2, "e8c8"));
}

TEST(JouerCoup, RoqueEtDroits) {
    struct Cas {
        const char* fen;
        const char* coup;
        int roques;
    };
    const Cas cas[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 10},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", 13},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", 10},
    };
    for (const auto& c : cas) {
        Echiquier e = fen(c.fen);
        ASSERT_TRUE(essai::jouer(e, c.coup)) << c.coup;
        EXPECT_EQ(e.roques, c.roques) << c.fen << " " << c.coup;
    }
    Echiquier e = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(essai::jouer(e, "e1g1"));
    EXPECT_EQ(e.cases[6], 6);
    EXPECT_EQ(e.cases[5], 4);
    EXPECT_EQ(e.cases[7], 0);
    EXPECT_EQ(e.cases[4], 0);
    ASSERT_TRUE(essai::jouer(e, "e8c8"));
    EXPECT_EQ(e.cases[58], -6);
    EXPECT_EQ(e.cases[59], -4);
    EXPECT_EQ(e.cases[56], 0);
    EXPECT_EQ(e.trait, 1);
    EXPECT_EQ(e.en_passant, -1);
}

TEST(JouerCoup, DoublePasEtPriseEnPassant) {
    Echiquier e;
    regles::position_initiale(e);
    ASSERT_TRUE(essai::jouer(e, "e2e4"));
    EXPECT_EQ(e.en_passant, 20);
    EXPECT_EQ(e.trait, 0);
    ASSERT_TRUE(essai::jouer(e, "a7a6"));
    EXPECT_EQ(e.en_passant, -1);
    ASSERT_TRUE(essai::jouer(e, "e4e5"));
    ASSERT_TRUE(essai::jouer(e, "d7d5"));
    EXPECT_EQ(e.en_passant, 43);
    ASSERT_TRUE(essai::jouer(e, "e5d6"));
    EXPECT_EQ(e.cases[43], 1);
    EXPECT_EQ(e.cases[35], 0);  // the black pawn taken en passant
    EXPECT_EQ(e.cases[36], 0);

    // Exposing the own king along the rank is not allowed.
    const auto v = textes_legaux(fen("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1"));
    EXPECT_FALSE(essai::contient(v, "e5d6"));
    EXPECT_TRUE(essai::contient(textes_legaux(fen("8/8/8/K2pP3/8/8/8/7k w - d6 0 1")), "e5d6"));
}

// A FEN may name an en-passant square with no pawn to take behind it.
TEST(EnPassant, CaseSansPionAPrendreNeDonneRien) {
    struct Cas {
        const char* fen;
        const char* coup;  // the capture onto the en-passant square that must not exist
    };
    const Cas cas[] = {
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", "e5d6"},      // own pawn behind
        {"4k3/8/8/3NP3/8/8/8/4K3 w - d6 0 1", "e5d6"},      // own knight behind
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", "e5d6"},       // nothing behind
        {"4k3/8/8/3nP3/8/8/8/4K3 w - d6 0 1", "e5d6"},      // a black piece, not a pawn
        {"4k3/8/8/8/8/8/3pP3/4K3 w - d3 0 1", "e2d3"},      // black pawn behind, wrong rank
        {"4k3/8/8/8/3pp3/8/8/4K3 b - e3 0 1", "d4e3"},      // black: own pawn behind
        {"4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1", "d4e3"},       // black: nothing behind
    };
    for (const auto& c : cas) {
        const Echiquier e = fen(c.fen);
        EXPECT_FALSE(essai::contient(textes_legaux(e), c.coup)) << c.fen;
        Echiquier sans = e;
        sans.en_passant = -1;
        EXPECT_EQ(perft(e, 3), perft(sans, 3)) << c.fen;

        // Played anyway, the move never takes a piece off its side square.
        Echiquier joue = e;
        const Coup coup{static_cast<uint8_t>((c.coup[1] - '1') * 8 + c.coup[0] - 'a'),
                        static_cast<uint8_t>((c.coup[3] - '1') * 8 + c.coup[2] - 'a'), 0};
        const int derriere = coup.vers - (e.trait ? 8 : -8);
        const int8_t avant = e.cases[derriere];
        regles::jouer_coup(joue, coup);
        EXPECT_EQ(joue.cases[derriere], avant) << c.fen;
    }

    // An occupied en-passant square is taken as an ordinary capture only.
    Echiquier e = fen("4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1");
    ASSERT_TRUE(essai::jouer(e, "e5d6"));
    EXPECT_EQ(e.cases[43], 1);
    EXPECT_EQ(e.cases[35], -1);

    // A value outside the board is harmless.
    for (int ep : {-7, 64, 99, 1000000}) {
        Echiquier x = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
        x.en_passant = ep;
        EXPECT_EQ(textes_legaux(x).size(), 6u) << ep;
    }
}

TEST(Generation, CapaciteBornee) {
    // 279 legal moves by the rules; the caller's array holds 256.
    const Echiquier e = fen("BQQQQQQk/Q5QQ/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1");
    Coup l[regles::MAX_COUPS + 8];
    std::memset(l, 0xA5, sizeof l);
    ASSERT_EQ(regles::coups_legaux(e, l), regles::MAX_COUPS);
    for (int i = regles::MAX_COUPS; i < regles::MAX_COUPS + 8; ++i) {
        EXPECT_EQ(l[i].de, 0xA5);
        EXPECT_EQ(l[i].vers, 0xA5);
    }
    std::set<int> vus;
    for (int i = 0; i < regles::MAX_COUPS; ++i) vus.insert(l[i].de * 4096 + l[i].vers * 8 + l[i].promotion);
    EXPECT_EQ(vus.size(), static_cast<size_t>(regles::MAX_COUPS));
    // The kept moves are the first in generation order: the a1 king comes first.
    EXPECT_EQ(essai::texte(l[0]).substr(0, 2), "a1");

    // Hundreds of pseudo-legal moves, few legal ones: none of them is lost.
    const auto echec = textes_legaux(fen("BQQQQQQk/Q5QQ/Q6Q/Q6Q/Q6Q/Qn5Q/Q6Q/KQQQQQQQ w - - 0 1"));
    EXPECT_EQ(echec, (std::vector<std::string>{"a1b2", "b1b3", "d1b3", "a2b3", "a3b3", "h3b3", "a4b3", "b8b3",
                                               "g8b3"}));
}

TEST(Generation, CasLimites) {
    EXPECT_EQ(textes_legaux(fen("4k3/8/8/8/8/8/4P3/8 w - - 0 1")).size(), 0u);        // no white king
    EXPECT_EQ(textes_legaux(fen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")).size(), 0u);      // stalemate
    EXPECT_EQ(textes_legaux(fen("R6k/8/6K1/8/8/8/8/8 b - - 0 1")).size(), 0u);       // mate
    // Two white kings: only the lower-numbered one is tested for attack.
    const auto deux = textes_legaux(fen("4k3/8/8/8/8/8/r7/4K2K w - - 0 1"));
    EXPECT_TRUE(essai::contient(deux, "e1e2"));  // e2 is attacked, but h1 is now the first king
    EXPECT_TRUE(essai::contient(deux, "h1h2"));
    EXPECT_TRUE(essai::contient(deux, "h1g2"));  // g2 is attacked, but e1 is the king tested
    const auto deux_echec = textes_legaux(fen("4k3/8/8/8/8/8/7r/K6K w - - 0 1"));
    EXPECT_TRUE(essai::contient(deux_echec, "a1b1"));
    EXPECT_FALSE(essai::contient(deux_echec, "a1a2"));
}

TEST(CaseAttaquee, MotifsDesPieces) {
    struct Cas {
        const char* fen;
        const char* case_visee;
        int camp;
        int attendu;
    };
    const Cas cas[] = {
        {"8/8/8/8/4P3/8/8/8 w - - 0 1", "d5", 1, 1},
        {"8/8/8/8/4P3/8/8/8 w - - 0 1", "f5", 1, 1},
        {"8/8/8/8/4P3/8/8/8 w - - 0 1", "d3", 1, 0},
        {"8/8/8/8/4P3/8/8/8 w - - 0 1", "e5", 1, 0},
        {"8/8/8/4p3/8/8/8/8 w - - 0 1", "d4", 0, 1},
        {"8/8/8/4p3/8/8/8/8 w - - 0 1", "d6", 0, 0},
        {"8/8/8/8/8/8/8/P7 w - - 0 1", "h2", 1, 0},        // no wrap-around the board edge
        {"8/8/8/8/8/8/8/N7 w - - 0 1", "b3", 1, 1},
        {"8/8/8/8/8/8/8/N7 w - - 0 1", "b2", 1, 0},
        {"8/8/8/8/8/8/8/R3p3 w - - 0 1", "e1", 1, 1},
        {"8/8/8/8/8/8/8/R3p3 w - - 0 1", "f1", 1, 0},      // blocked by the piece on e1
        {"8/8/8/8/8/8/8/R7 w - - 0 1", "b2", 1, 0},        // rook does not go diagonally
        {"8/8/8/8/8/8/8/B7 w - - 0 1", "h8", 1, 1},
        {"8/8/8/8/8/8/8/B7 w - - 0 1", "a2", 1, 0},
        {"8/8/8/8/8/8/8/Q7 w - - 0 1", "h8", 1, 1},
        {"8/8/8/8/8/8/8/Q7 w - - 0 1", "a8", 1, 1},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "b2", 1, 1},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "c3", 1, 0},        // king reaches one step only
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "b2", 0, 0},        // wrong side
    };
    for (const auto& c : cas) {
        const int s = (c.case_visee[1] - '1') * 8 + c.case_visee[0] - 'a';
        EXPECT_EQ(regles::case_attaquee(fen(c.fen), s, c.camp), c.attendu) << c.fen << " " << c.case_visee;
    }
}
