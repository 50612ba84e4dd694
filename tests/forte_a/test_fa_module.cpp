// Forte A module logic that needs no ROM: search information, budget,
// received position, snapshots and their cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fa_aide.h"

using namespace forte_a;

namespace {

// Splits a command the way the UCI loop does; the words point into the returned buffer.
struct Ligne {
    std::vector<char> texte;
    std::vector<char*> mots;
    explicit Ligne(const std::string& s) : texte(s.begin(), s.end()) {
        texte.push_back('\0');
        mots.resize(1299);
        mots.resize(static_cast<size_t>(coquille::decouper_mots(texte.data(), mots.data(), 1299)));
    }
    int n() const { return static_cast<int>(mots.size()); }
};

void position(const std::string& s) {
    Ligne l(s);
    fa_traiter_position(l.mots.data(), l.n());
}

double budget(const std::string& mots, int blanc = 1) {
    Ligne l(mots);
    return fa_budget(l.mots.data(), l.n(), blanc);
}

}  // namespace

TEST(FaRecherche, ScoreWords) {
    struct {
        uint16_t w;
        int valide;
        int cp;
    } const cas[] = {
        {0x7FFE, 1, -1}, {0x7FFF, 1, 0}, {0x8000, 1, 0},    {0x8001, 1, 0},   {0x8002, 1, 1},
        {0x8080, 1, 50}, {0x7F80, 1, -50}, {0x31E1, 1, -7812}, {0xCE1F, 1, 7812}, {0x31E0, 0, 0},
        {0xCE20, 0, 0},  {0x0101, 0, 0},  {0x8180, 1, 150},
    };
    for (const auto& c : cas) {
        int32_t cp = 12345;
        EXPECT_EQ(fa_convertir_score(static_cast<uint8_t>(c.w >> 8), static_cast<uint8_t>(c.w), &cp), c.valide)
            << std::hex << c.w;
        if (c.valide) {
            EXPECT_EQ(cp, c.cp) << std::hex << c.w;
        }
    }
}

TEST(FaRecherche, DepthScoreAndVariationFromRam) {
    regles::Echiquier depart;
    regles::position_initiale(depart);
    auto preparer = [](uint8_t profondeur, uint16_t score, std::initializer_list<uint8_t> pv) {
        std::memset(fa_memoire, 0, sizeof fa_memoire);
        fa_memoire[0x09EB] = profondeur;
        fa_memoire[0x09AD] = static_cast<uint8_t>(score >> 8);
        fa_memoire[0x09AE] = static_cast<uint8_t>(score);
        fa_aide::poser(0x0725, pv);
    };
    InfoRecherche info;
    // e2e4 e7e5 then a pair with bit 3 set: two moves.
    preparer(5, 0x8080, {0x64, 0x44, 0x14, 0x34, 0x08, 0x00, 0x76, 0x55});
    ASSERT_EQ(fa_lire_recherche(depart, info), 1);
    EXPECT_EQ(info.profondeur, 5);
    EXPECT_EQ(info.score_cp, 50);
    EXPECT_EQ(info.score_valide, 1);
    ASSERT_EQ(info.nb_pv, 2);
    EXPECT_STREQ(info.pv[0], "e2e4");
    EXPECT_STREQ(info.pv[1], "e7e5");
    // A pair of zeros ends the variation.
    preparer(5, 0x8080, {0x64, 0x44, 0x00, 0x00, 0x14, 0x34});
    ASSERT_EQ(fa_lire_recherche(depart, info), 1);
    EXPECT_EQ(info.nb_pv, 1);
    // An illegal first move, a depth outside 1..40, or no score: nothing to send.
    preparer(5, 0x8080, {0x64, 0x34});
    EXPECT_EQ(fa_lire_recherche(depart, info), 0);
    preparer(0, 0x8080, {0x64, 0x44});
    EXPECT_EQ(fa_lire_recherche(depart, info), 0);
    preparer(41, 0x8080, {0x64, 0x44});
    EXPECT_EQ(fa_lire_recherche(depart, info), 0);
    preparer(3, 0x0101, {0x64, 0x44});
    EXPECT_EQ(fa_lire_recherche(depart, info), 0);
    preparer(3, 0xCE20, {0x64, 0x44});
    EXPECT_EQ(fa_lire_recherche(depart, info), 0);
    // Ten moves at most (knights back and forth).
    preparer(9, 0x8000, {0x76, 0x55, 0x06, 0x25, 0x55, 0x76, 0x25, 0x06, 0x76, 0x55,
                         0x06, 0x25, 0x55, 0x76, 0x25, 0x06, 0x76, 0x55, 0x06, 0x25, 0x55, 0x76});
    ASSERT_EQ(fa_lire_recherche(depart, info), 1);
    EXPECT_EQ(info.nb_pv, 10);
    EXPECT_STREQ(info.pv[9], "g8f6");

    // A promotion in the variation is read as a queen.
    regles::Echiquier e{};
    e.cases[48] = 1;    // white pawn a7
    e.cases[4] = 6;     // white king e1
    e.cases[63] = -6;   // black king h8
    e.trait = 1;
    e.en_passant = -1;
    preparer(1, 0x8400, {0x10, 0x00});
    ASSERT_EQ(fa_lire_recherche(e, info), 1);
    EXPECT_STREQ(info.pv[0], "a7a8q");
    EXPECT_EQ(info.score_cp, 400);
}

TEST(FaBudget, GoWords) {
    struct {
        const char* mots;
        int blanc;
        double attendu;
    } const cas[] = {
        {"", 1, 5},
        {"infinite", 1, 86400},
        {"depth", 1, 5},
        {"depth 7", 1, 5},
        {"movetime 1000", 1, 0.9},
        {"movetime 100", 1, 0.05},
        {"movetime -5 infinite", 1, 86400},
        {"movetime 2000 infinite", 1, 1.9},
        {"infinite movetime 2000", 1, 86400},   // pairs are positional: no movetime pair
        {"wtime 60000 btime 60000 winc 1000 binc 1000", 1, 2.7},
        {"wtime 60000 btime 60000 winc 1000 binc 1000 movestogo 0", 1, 2.7},
        {"wtime 60000 btime 60000 winc 1000 binc 1000 movestogo 10", 1, 6.7},
        {"wtime 60000 btime 30000", 0, 0.9},
        {"wtime 1000 btime 1000", 1, 0.05},
        {"wtime -1 btime 5000", 1, 5},
        {"wtime x movetime 500", 1, 0.4},
        {"movetime 500 movetime 700", 1, 0.6},
        {"wtime 10000 winc 100000", 1, 3.9},   // the 0.4 T cap
        {"movetime 1.5", 1, 5},                 // not a whole number
    };
    for (const auto& c : cas) EXPECT_NEAR(budget(c.mots, c.blanc), c.attendu, 1e-9) << c.mots;
}

TEST(FaPosition, StartFenMovesAndLimits) {
    const std::string depart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    position("position startpos moves e2e4 e7e5");
    EXPECT_EQ(position_par_fen, 0);
    EXPECT_STREQ(fen_recue, "");
    ASSERT_EQ(nb_coups_recus, 2);
    EXPECT_STREQ(coups_recus[1], "e7e5");

    position("position fen " + depart + " w KQkq - 0 1 moves e2e4");
    EXPECT_EQ(position_par_fen, 0);
    EXPECT_STREQ(fen_recue, "");
    EXPECT_EQ(nb_coups_recus, 1);

    position("position fen " + depart + " b KQkq - 0 1");
    EXPECT_EQ(position_par_fen, 1);
    EXPECT_EQ(fen_recue, depart + " b KQkq -");
    EXPECT_EQ(position_fen.trait, 0);
    EXPECT_EQ(nb_coups_recus, 0);

    const std::string apres_e5 = "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR";
    position("position fen " + apres_e5 + " w Kq e6");
    EXPECT_EQ(fen_recue, apres_e5 + " w Kq e6");
    EXPECT_EQ(position_fen.roques, 1 | 8);
    EXPECT_EQ(position_fen.en_passant, 44);
    // An en-passant square no double step left is dropped, as the front end drops it.
    position("position fen " + depart + " w Kq e3");
    EXPECT_EQ(fen_recue, depart + " w Kq e3");
    EXPECT_EQ(position_fen.en_passant, -1);

    position("position");
    EXPECT_EQ(position_par_fen, 0);
    EXPECT_EQ(nb_coups_recus, 0);

    // A word longer than a move text is no move, not a cut one.
    position("position startpos moves e2e4 e7e5qx");
    ASSERT_EQ(nb_coups_recus, 2);
    EXPECT_STREQ(coups_recus[1], "-");
    EXPECT_STREQ(recue.refus, "");
    // More moves than a game record holds: the line is refused, as the front end refuses it.
    std::string longue = "position startpos moves";
    for (int i = 0; i < 1200; ++i) longue += " g1f3";
    position(longue);
    EXPECT_EQ(nb_coups_recus, 0);
    EXPECT_STREQ(recue.refus, "position refusee : plus de 1199 coups");
    // "moves" last: no move.
    position("position startpos moves");
    EXPECT_EQ(nb_coups_recus, 0);
}

TEST(FaPosition, UnreadableFens) {
    const char* cas[] = {
        "position fen",
        "position fen moves e2e4",
        "position fen 8/8/8/8/8/8/8/8 w - -",                      // no kings
        "position fen 4k3/8/8/8/8/8/8/4K2X w - -",                 // bad letter
        "position fen 4k3/8/8/8/8/8/8/4K3p w - -",                 // beyond file h
        "position fen 4k3/8/8/8/8/8/8/4K3/p w - -",                // below rank 1
        "position fen 4k3/8/8/8/8/8/8/9 w - -",                    // 9 is no digit of a FEN
        "position fen 4k3/8/8/8/8/8/8/4K3 w -",                    // fine, for contrast below
    };
    for (const char* c : cas) {
        std::strcpy(fen_recue, "ancienne");
        position(c);
        EXPECT_EQ(position_par_fen, 1) << c;
        const bool lisible = std::string(c).find("4K3 w -") != std::string::npos;
        EXPECT_EQ(fen_recue[0] != '\0', lisible) << c;
    }
}

TEST(FaPosition, KeyLongerThanItsFieldIsRefused) {
    const int sq_e8 = 60;
    // Placement, side and en passant take 20 + 1 + 1 + 3 blanks; the castling
    // field pads the key to exactly 99, then 100 characters.
    const std::string base = "4k3/8/8/8/8/8/8/4K2R";
    const size_t reste99 = 99 - (base.size() + 1 + 1 + 1 + 1 + 1);
    const std::string roques99(reste99, 'K');
    position("position fen " + base + " w " + roques99 + " -");
    EXPECT_EQ(std::strlen(fen_recue), 99u);
    EXPECT_EQ(position_fen.roques, 1);
    position("position fen " + base + " w " + roques99 + "K -");
    EXPECT_EQ(position_par_fen, 1);
    EXPECT_STREQ(fen_recue, "");  // unreadable, not cut to the 99 of its neighbour
    // One long field alone.
    position("position fen " + base + std::string(120, '8') + " w - -");
    EXPECT_STREQ(fen_recue, "");
    // A field of 99 characters is read; one of 100 makes the FEN unreadable.
    const std::string champ99 = base + std::string(99 - base.size(), '8');
    position("position fen " + champ99);
    EXPECT_EQ(position_par_fen, 1);
    EXPECT_EQ(fen_recue, champ99);
    EXPECT_EQ(position_fen.cases[sq_e8], -6);
    position("position fen " + champ99 + "8");
    EXPECT_EQ(position_par_fen, 1);
    EXPECT_STREQ(fen_recue, "");
    EXPECT_STREQ(recue.refus, "position refusee : champ FEN de plus de 99 caracteres");
}

TEST(FaOption, Vitesse) {
    fa_aide::journal_de_test("option");
    auto option = [](const std::string& s) {
        Ligne l(s);
        fa_traiter_option(l.mots.data(), l.n());
    };
    vitesse = 7;
    option("setoption name Vitesse value 2.5");
    EXPECT_DOUBLE_EQ(vitesse, 2.5);
    option("setoption name Vitesse value 0");
    EXPECT_DOUBLE_EQ(vitesse, 0);
    option("setoption name Vitesse");
    option("setoption name Vitesse value");
    option("setoption name Autre value 3");
    // The last "value" decides, and it needs a word after it.
    option("setoption name Vitesse value 3 value");
    EXPECT_DOUBLE_EQ(vitesse, 0);
    option("setoption name Vitesse value 3 value 4");
    EXPECT_DOUBLE_EQ(vitesse, 4);
    option("setoption name Vitesse value 0");
    EXPECT_DOUBLE_EQ(vitesse, 0);
    const std::string j = fa_aide::journal();
    EXPECT_NE(j.find("vitesse : 2.5"), std::string::npos);
    EXPECT_NE(j.find("vitesse : maximum"), std::string::npos);
}

TEST(FaInstantane, SaveRestoreClearsPanelState) {
    for (int i = 0; i < 4096; ++i) fa_memoire[i] = static_cast<uint8_t>(i * 7);
    fa_memoire[0x3000] = 0x11;
    cpu = cpu65c02::EtatCpu{1, 2, 3, 4, 5, 0x1234, 987654321};
    fa_tic = 77;
    fa_es.registre_colonnes = 0x21;
    fa_es.registre_donnees = 0x43;
    Instantane inst{};
    garder_instantane(inst);
    EXPECT_EQ(inst.valide, 1);

    std::memset(fa_memoire, 0xEE, 4096);
    fa_memoire[0x3000] = 0x22;
    cpu = cpu65c02::EtatCpu{};
    fa_tic = 0;
    std::memset(&fa_es, 0x5A, sizeof fa_es);
    restaurer_instantane(inst);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(fa_memoire[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(fa_memoire[0x3000], 0x22);  // ROM side untouched
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.cycles, 987654321u);
    EXPECT_EQ(cpu.a, 1);
    EXPECT_EQ(fa_tic, 77u);
    EXPECT_EQ(fa_es.registre_colonnes, 0x21);
    EXPECT_EQ(fa_es.registre_donnees, 0x43);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fa_es.touches[i], 0);
        EXPECT_EQ(fa_es.capteurs[i], 0);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fa_es.diodes[i], 0);
}

TEST(FaInstantane, CachePrefixes) {
    CacheInstantanes& c = cache_instantanes;
    auto ligne_recue = [](std::initializer_list<const char*> coups) {
        nb_coups_recus = 0;
        for (const char* t : coups) coquille::copier_borne(coups_recus[nb_coups_recus++], 6, t);
    };
    // Records the line e2e4 e7e5 g1f3 from the start position: slots 0..3.
    fen_recue[0] = '\0';
    fa_memoire[0] = 0;
    cache_noter_depart();
    ASSERT_NE(c.emplacements, nullptr);
    EXPECT_EQ(c.nb, 1);
    const char* ligne[] = {"e2e4", "e7e5", "g1f3"};
    for (int d = 0; d < 3; ++d) {
        fa_memoire[0] = static_cast<uint8_t>(d + 1);
        cache_noter_coup(d, ligne[d]);
    }
    EXPECT_EQ(c.nb, 4);
    EXPECT_EQ(c.emplacements[2].ram[0], 2);  // slot k: after k moves

    struct {
        std::initializer_list<const char*> coups;
        int attendu;
    } const cas[] = {
        {{"e2e4", "e7e5", "g1f3", "b8c6"}, 3},  // extends the line
        {{"e2e4", "e7e5", "g1f3"}, 3},
        {{"e2e4"}, 1},                          // take-back
        {{"d2d4", "d7d5"}, 0},                  // nothing shared
        {{}, 0},
        {{"e2e4", "c7c5", "g1f3"}, 1},
    };
    for (const auto& k : cas) {
        ligne_recue(k.coups);
        EXPECT_EQ(cache_prefixe(), k.attendu);
    }
    // Another FEN key makes the cache unusable.
    ligne_recue({"e2e4"});
    coquille::copier_borne(fen_recue, sizeof fen_recue, "4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(cache_prefixe(), -1);
    fen_recue[0] = '\0';
    // With one slot the prefix is 0; with none (still allocated) nothing is restored.
    c.nb = 1;
    EXPECT_EQ(cache_prefixe(), 0);
    c.nb = 0;
    EXPECT_EQ(cache_prefixe(), -1);
    // Beyond the 1,200th move nothing is written.
    c.nb = 5;
    cache_noter_coup(1200, "a2a3");
    EXPECT_EQ(c.nb, 5);
    cache_noter_coup(1199, "a2a3");
    EXPECT_EQ(c.nb, 1201);
    c.nb = 0;
}

namespace {

// A program that lights the LEDs of the given rank and file bits for ever
// (0, 0: none), as the ROM's IRQ does for the square it shows.
void allumer(uint8_t rangs, uint8_t colonnes) {
    // Column, data, data 0 for the rank, then the same for the file.
    fa_aide::charger(0xC000, {0xA9, rangs, 0x8D, 0x00, 0x1E, 0xA9, 0x20, 0x8D, 0x00, 0x1F, 0x9C, 0x00, 0x1F,
                              0xA9, colonnes, 0x8D, 0x00, 0x1E, 0xA9, 0x40, 0x8D, 0x00, 0x1F, 0x9C, 0x00, 0x1F,
                              0x4C, 0x00, 0xC0});
}

uint8_t rang_de(const char* c) { return static_cast<uint8_t>(1 << (7 - (c[1] - '1'))); }
uint8_t colonne_de(const char* c) { return static_cast<uint8_t>(1 << (c[0] - 'a')); }

}  // namespace

// The machine's move: its from-square LED and the move on the display, in the
// half of the display that belongs to the side to move, legal in the game.
TEST(FaLecture, MachineMoveFromLedAndDisplay) {
    const char* depart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const char* apres_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
    struct Cas {
        const char* nom;
        const char* fen;
        uint8_t rangs, colonnes;
        const char* ecran;  // 10 characters
        const char* coup;   // null: no move read
    } const cas[] = {
        {"white, chars 2-5", depart, rang_de("e2"), colonne_de("e2"), "  e2e4    ", "e2e4"},
        {"white reads only chars 2-5", depart, rang_de("e2"), colonne_de("e2"), "      e2e4", nullptr},
        {"black, chars 6-9", apres_e4, rang_de("e7"), colonne_de("e7"), "  a2a4e7e5", "e7e5"},
        {"black reads only chars 6-9", apres_e4, rang_de("e7"), colonne_de("e7"), "  e7e5    ", nullptr},
        {"LED on another square", depart, rang_de("d2"), colonne_de("d2"), "  e2e4    ", nullptr},
        {"no LED", depart, 0, 0, "  e2e4    ", nullptr},
        {"two LEDs", depart, static_cast<uint8_t>(rang_de("e2") | rang_de("e3")), colonne_de("e2"), "  e2e4    ",
         nullptr},
        {"illegal move", depart, rang_de("e2"), colonne_de("e2"), "  e2e5    ", nullptr},
        {"no move text", depart, rang_de("e2"), colonne_de("e2"), "  x2e4    ", nullptr},
        {"promotion taken as a queen", "4k3/P7/8/8/8/8/8/4K3 w - -", rang_de("a7"), colonne_de("a7"), "  a7a8    ",
         "a7a8q"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        allumer(c.rangs, c.colonnes);
        for (int i = 0; i < 10; ++i) fa_memoire[0x0C20 + i] = static_cast<uint8_t>(c.ecran[i]);
        Ligne l(std::string("position fen ") + c.fen);
        couche::LignePosition lp;
        char raison[160];
        ASSERT_EQ(couche::lire_ligne_position(l.mots.data(), l.n(), lp, raison, sizeof raison), 1);
        partie.position = lp.depart;
        const uint64_t avant = cpu.cycles;
        regles::Coup coup{};
        const int r = fa_lire_coup_machine(coup);
        EXPECT_EQ(r, c.coup ? 1 : 0);
        if (c.coup && r) {
            char t[6];
            regles::coup_en_texte(coup, t);
            EXPECT_STREQ(t, c.coup);
        }
        // The LED watch takes 100 ms of machine time whatever the outcome.
        EXPECT_GE(cpu.cycles - avant, 500000u);
    }
}
