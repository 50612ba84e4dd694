/*
 * Checks moves written as text, text looked up among the legal moves, and moves recorded in a
 * game. A square is rank * 8 + file counted from 0, so e2 is 1 * 8 + 4 = 12 and e4 is 28;
 * promotion codes 2 to 5 give n, b, r and q, and 0 means none. Buffers and outputs are filled with
 * a known pattern before most calls, which shows what a call wrote and what it left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fen_essai.h"
#include "regles.h"

using essai::fen;
using regles::Coup;
using regles::Echiquier;

TEST(CoupEnTexte, LettresEtOctetsDeFin) {
    struct Cas {
        Coup coup;
        // Four characters for the squares, one for a promotion letter and one for the final zero.
        const char texte[6];
    };
    const Cas cas[] = {
        {{12, 28, 0}, "e2e4"},   {{0, 63, 0}, "a1h8"},   {{52, 60, 5}, "e7e8q"}, {{52, 60, 4}, "e7e8r"},
        {{52, 60, 3}, "e7e8b"},  {{52, 60, 2}, "e7e8n"}, {{12, 4, 2}, "e2e1n"},
        // Codes beyond the letter table write no letter.
        {{52, 60, 7}, "e7e8"},   {{52, 60, 200}, "e7e8"}, {{52, 60, 255}, "e7e8"},
    };
    for (const auto& c : cas) {
        char slot[6];
        std::memset(slot, 'X', sizeof slot);
        regles::coup_en_texte(c.coup, slot);
        EXPECT_STREQ(slot, c.texte);
        // The string comparison stops at the first zero, which is slot[4] for a four-letter text,
        // so the last byte needs its own check.
        EXPECT_EQ(slot[5], '\0');
        if (std::strlen(c.texte) == 4) {
            EXPECT_EQ(slot[4], '\0');
        }
    }
}

TEST(TrouverCoup, TexteExactSeulement) {
    struct Cas {
        const char* fen;
        const char* texte;
        int trouve;
        Coup attendu;
    };
    const char* depart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // The b7 pawn (49) can push to b8 (57) or take on a8 (56). Both promote, so the text without a
    // letter matches no move.
    const char* promo = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    const Cas cas[] = {
        {depart, "e2e4", 1, {12, 28, 0}},
        {depart, "b1c3", 1, {1, 18, 0}},
        {depart, "E2E4", 0, {}},
        {depart, "e2e4 ", 0, {}},
        {depart, " e2e4", 0, {}},
        {depart, "e2e", 0, {}},
        {depart, "e2e5", 0, {}},
        {depart, "e1g1", 0, {}},
        {depart, "e2e4q", 0, {}},
        {depart, "0000", 0, {}},
        {depart, "", 0, {}},
        {promo, "b7b8q", 1, {49, 57, 5}},
        {promo, "b7a8n", 1, {49, 56, 2}},
        {promo, "b7b8", 0, {}},
        {promo, "b7b8Q", 0, {}},
        {promo, "b7b8k", 0, {}},
        {promo, "b7b8p", 0, {}},
        {promo, "b7a8nx", 0, {}},
        {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", "0000", 0, {}},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "h8g8", 0, {}},   // no legal move at all
    };
    for (const auto& c : cas) {
        // These values are no real move, since squares end at 63. When the text is not found they
        // must still be there afterwards.
        Coup sortie{77, 78, 79};
        EXPECT_EQ(regles::trouver_coup(fen(c.fen), c.texte, &sortie), c.trouve) << c.texte;
        const Coup attendu = c.trouve ? c.attendu : Coup{77, 78, 79};
        EXPECT_EQ(sortie.de, attendu.de) << c.texte;
        EXPECT_EQ(sortie.vers, attendu.vers) << c.texte;
        EXPECT_EQ(sortie.promotion, attendu.promotion) << c.texte;
    }
}

TEST(NoterCoup, AjouteEtJoue) {
    auto partie = std::make_unique<regles::Partie>();
    std::memset(partie.get(), 0x33, sizeof *partie);
    partie->nb_coups = 0;
    regles::position_initiale(partie->position);

    EXPECT_EQ(regles::noter_coup(*partie, Coup{12, 28, 0}), 1);
    EXPECT_EQ(partie->nb_coups, 1);
    // Compares all six bytes: after the 0x33 fill, the zeros behind the text can only come from
    // noter_coup.
    EXPECT_EQ(std::memcmp(partie->coups[0], "e2e4\0\0", 6), 0);
    EXPECT_EQ(partie->position.trait, 0);
    EXPECT_EQ(partie->position.en_passant, 20);
    EXPECT_EQ(partie->position.cases[28], 1);

    // The position is swapped in mid-game, yet the next text goes to index 1, because the slot
    // follows nb_coups alone.
    partie->position = fen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(regles::noter_coup(*partie, Coup{49, 57, 5}), 1);
    EXPECT_EQ(partie->nb_coups, 2);
    EXPECT_EQ(std::memcmp(partie->coups[1], "b7b8q\0", 6), 0);
    EXPECT_EQ(partie->position.cases[57], 5);
}

TEST(NoterCoup, RefuseAuDelaDe1200) {
    auto partie = std::make_unique<regles::Partie>();
    std::memset(partie.get(), 0, sizeof *partie);
    regles::position_initiale(partie->position);

    // Setting the count directly brings the game to its last free slot without playing the moves
    // before it.
    partie->nb_coups = regles::MAX_COUPS_PARTIE - 1;
    EXPECT_EQ(regles::noter_coup(*partie, Coup{12, 28, 0}), 1);
    EXPECT_EQ(partie->nb_coups, regles::MAX_COUPS_PARTIE);
    EXPECT_STREQ(partie->coups[regles::MAX_COUPS_PARTIE - 1], "e2e4");

    for (int n : {regles::MAX_COUPS_PARTIE, regles::MAX_COUPS_PARTIE + 5, -1}) {
        partie->nb_coups = n;
        auto avant = std::make_unique<regles::Partie>(*partie);
        // e7e5 is a legal reply to the e2e4 just played, so only the count can cause the refusal.
        // Neither the list, the count nor the position may change.
        EXPECT_EQ(regles::noter_coup(*partie, Coup{52, 36, 0}), 0) << n;
        EXPECT_EQ(std::memcmp(avant.get(), partie.get(), sizeof *partie), 0) << n;
    }
}
