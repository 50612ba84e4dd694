#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fen_essai.h"
#include "regles.h"

using essai::fen;
using regles::Coup;
using regles::Echiquier;

namespace {

int note(const char* f, const char* texte) {
    const Echiquier e = fen(f);
    Coup c{};
    if (!regles::trouver_coup(e, texte, &c)) {
        ADD_FAILURE() << "not legal: " << texte;
        return 0;
    }
    return regles::note_secours(e, c);
}

std::string secours(const char* f) {
    const Echiquier e = fen(f);
    Coup l[regles::MAX_COUPS];
    const int n = regles::coups_legaux(e, l);
    const int i = regles::coup_de_secours(e, l, n);
    EXPECT_GE(i, 0);
    EXPECT_LT(i, n);
    return essai::texte(l[i]);
}

}  // namespace

TEST(Secours, NotesDesCoups) {
    // Back rank guarded only by the d1 rook.
    const char* rangee = "4r1k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    const char* passant = "7k/8/8/8/2p1K3/8/1P6/8 w - - 0 1";
    struct Cas {
        const char* fen;
        const char* coup;
        int note;
    };
    const Cas cas[] = {
        {rangee, "d1d2", -100000 - 30},   // Re1 mates
        {rangee, "d1e1", -100000 - 30},   // Rxe1 captures and mates: the mate wins
        {rangee, "d1d8", -1000 - 30},     // the e8 rook is pinned: Rxd8 only, no mate
        {rangee, "d1f1", -30},
        {rangee, "h2h3", -30},
        {rangee, "g1f1", -30},
        // King term, from the king's square after the move.
        {"7k/8/8/8/8/4K3/8/8 w - - 0 1", "e3e4", 0},
        {"7k/8/8/8/8/4K3/8/8 w - - 0 1", "e3f3", -10},
        {"7k/8/8/8/8/4K3/8/8 w - - 0 1", "e3e2", -20},
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", "a1b2", -20},
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", "a1b1", -30},
        {"k7/8/8/8/8/8/8/7K b - - 0 1", "a8b7", -20},
        // An en-passant reply is not a capture; a plain pawn capture is.
        {passant, "b2b4", 0},
        {passant, "b2b3", -1000},
        // A move that mates has no replies and keeps 0 before the king term.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", -30},
        // A move that stalemates keeps 0 as well.
        {"7k/8/5K2/6Q1/8/8/8/8 w - - 0 1", "g5g6", -10},
    };
    for (const auto& c : cas) EXPECT_EQ(note(c.fen, c.coup), c.note) << c.fen << " " << c.coup;

    // The en-passant reply does exist after b2b4.
    Echiquier e = fen(passant);
    ASSERT_TRUE(essai::jouer(e, "b2b4"));
    EXPECT_TRUE(essai::contient(essai::textes_legaux(e), "c4b3"));
}

TEST(Secours, PremierStrictementMeilleur) {
    // e3e4 and e3d4 both score 0; e3e4 comes first.
    EXPECT_EQ(secours("7k/8/8/8/8/4K3/8/8 w - - 0 1"), "e3e4");
    // b2b4 (0, the en-passant reply does not count) comes before the king's 0 moves.
    EXPECT_EQ(secours("7k/8/8/8/2p1K3/8/1P6/8 w - - 0 1"), "b2b4");
    // Every move scores -30 here except the losing ones; the first of them wins.
    EXPECT_EQ(secours("4r1k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"), "d1f1");
    // Black's king heads for the centre.
    EXPECT_EQ(secours("k7/8/8/8/8/8/8/7K b - - 0 1"), "a8b7");
}

TEST(Secours, PromotionEcriteAvecSaLettre) {
    // The b2 pawn is black's first piece in square order; b2b1q scores 0 and nothing scores more.
    EXPECT_EQ(secours("8/8/8/3k4/8/7K/1p6/8 b - - 0 1"), "b2b1q");
}

namespace {

// The rule as written, with a full move list for every position: the quick
// tests inside note_secours must give the same notes.
int note_de_reference(const Echiquier& e, const Coup& c) {
    const int signe = e.trait != 0 ? 1 : -1;
    Echiquier p1 = e;
    regles::jouer_coup(p1, c);
    int s = 0;
    Coup reponses[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(p1, reponses);
    for (int i = 0; i < nb; ++i) {
        if (p1.cases[reponses[i].vers] != 0) s = std::min(s, -1000);
        Echiquier p2 = p1;
        regles::jouer_coup(p2, reponses[i]);
        Coup suite[regles::MAX_COUPS];
        if (regles::coups_legaux(p2, suite) == 0) {
            for (int k = 0; k < 64; ++k)
                if (p2.cases[k] == 6 * signe) {
                    if (regles::case_attaquee(p2, k, e.trait != 0 ? 0 : 1)) s = -100000;
                    break;
                }
        }
    }
    for (int k = 0; k < 64; ++k)
        if (p1.cases[k] == 6 * signe) {
            const int f = k & 7, r = k >> 3;
            const int df = f < 4 ? 3 - f : f - 4, dr = r < 4 ? 3 - r : r - 4;
            s -= 10 * std::max(df, dr);
            break;
        }
    return s;
}

}  // namespace

TEST(Secours, NotesAsTheRuleIsWrittenOnManyPositions) {
    const char* depart[] = {
        "1k6/qqqqqqqq/1q6/8/8/1Q6/QQQQQQQQ/1K6 w - -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "6k1/5ppp/8/8/8/8/5PPP/R5K1 b - -",  // back-rank mates on both sides
        "7k/5Q2/6K1/8/8/8/8/8 w - -",         // stalemate in one
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    };
    // Short deterministic walks from each position reach mates, checks and captures.
    uint32_t graine = 12345;
    int compares = 0;
    for (const char* f : depart) {
        Echiquier e = fen(f);
        for (int pas = 0; pas < 12; ++pas) {
            Coup l[regles::MAX_COUPS];
            const int n = regles::coups_legaux(e, l);
            EXPECT_EQ(regles::a_un_coup_legal(e), n > 0 ? 1 : 0) << f << " step " << pas;
            if (n == 0) break;
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(regles::note_secours(e, l[i]), note_de_reference(e, l[i])) << f << " step " << pas
                                                                                     << " move " << essai::texte(l[i]);
                ++compares;
            }
            graine = graine * 1103515245u + 12345u;
            regles::jouer_coup(e, l[(graine >> 16) % static_cast<uint32_t>(n)]);
        }
    }
    EXPECT_GT(compares, 500);
}
