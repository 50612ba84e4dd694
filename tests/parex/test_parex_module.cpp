// The Par Excellence module's pieces on their own: LED measure and classes,
// the square of a lit pair, score words, the search report read from RAM,
// the throttle's arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "parex.h"

using namespace parex;

namespace {

// A machine that only loops with the IRQ masked; on-time is credited by hand.
void machine_muette() {
    std::vector<uint8_t> im(PAREX_TAILLE_ROM, 0xEA);
    const uint8_t code[] = {0x78, 0x4C, 0x01, 0x80};  // SEI; JMP $8001
    std::memcpy(im.data(), code, sizeof code);
    im[0x7FFC] = 0x00;
    im[0x7FFD] = 0x80;
    parex_allumer(im.data());
}

struct Scenario {
    int appels;
    int arret_apres;                  // answer 1 at this call, 0 never
    std::vector<std::vector<int>> pm;  // per window, per-mille wanted for LED 0 and LED 8
};
Scenario scenario;

// Credits LED 0 and LED 8 at the last slice of each 8-slice window, so that
// the window's per-mille is exactly the one wanted.
int32_t rappel_de_test() {
    ++scenario.appels;
    if (scenario.arret_apres && scenario.appels == scenario.arret_apres) return 1;
    if (scenario.appels % 8 == 0) {
        const auto& v = scenario.pm[static_cast<size_t>(scenario.appels / 8 - 1)];
        const uint64_t d = cpu.cycles - parex_diodes_horodatage;
        parex_diodes_cumul[0] = (static_cast<uint64_t>(v[0]) * d + 999) / 1000;
        parex_diodes_cumul[8] = (static_cast<uint64_t>(v[1]) * d + 999) / 1000;
    }
    return 0;
}

TEST(ParexMesure, PerMilleClassesOverTheWindows) {
    machine_muette();
    parex_rappel = rappel_de_test;
    const struct {
        int w1_rang, w1_col, w2_rang, w2_col;
        uint32_t attendu;
    } cas[] = {
        {500, 0, 0, 0, 0x00010000u},      // half of one window, none of the other: blinking
        {80, 81, 80, 81, 0x00010100u},    // 80 in every window is not steady; 81 is
        {6, 5, 6, 5, 0x00010000u},        // largest 6 blinks, 5 is off
        {990, 990, 990, 85, 0x00000101u}, // steady both
    };
    for (const auto& c : cas) {
        scenario = Scenario{0, 0, {{c.w1_rang, c.w1_col}, {c.w2_rang, c.w2_col}}};
        const uint64_t avant = cpu.cycles;
        EXPECT_EQ(parex_mesurer_diodes(2, 200), c.attendu) << c.w1_rang << " " << c.w1_col;
        EXPECT_EQ(parex_mesure_interrompue, 0);
        EXPECT_EQ(scenario.appels, 16);  // 8 slices of 25 ms per 200 ms window
        EXPECT_GE(cpu.cycles - avant, 16 * 125000u);
        EXPECT_LT(cpu.cycles - avant, 16 * 125000u + 16 * 8);
    }
    // The callback ends the measure at once.
    scenario = Scenario{0, 3, {}};
    const uint64_t avant = cpu.cycles;
    EXPECT_EQ(parex_mesurer_diodes(2, 200), 0u);
    EXPECT_EQ(parex_mesure_interrompue, 1);
    EXPECT_EQ(scenario.appels, 3);
    EXPECT_LT(cpu.cycles - avant, 3 * 125000u + 8);
    // 250 ms windows are 10 slices.
    scenario = Scenario{0, 0, {{0, 0}, {0, 0}}};
    parex_mesurer_diodes(1, 250);
    EXPECT_EQ(scenario.appels, 10);
    // Without a callback: one run per window.
    parex_rappel = nullptr;
    const uint64_t a = cpu.cycles;
    parex_mesurer_diodes(2, 200);
    EXPECT_GE(cpu.cycles - a, 2000000u);
    EXPECT_LT(cpu.cycles - a, 2000000u + 16);
}

TEST(ParexMesure, SquareOfOneRankAndOneFile) {
    const struct {
        uint8_t r, f;
        int sq;
    } cas[] = {{0x08, 0x04, 26}, {0x01, 0x01, 0}, {0x80, 0x80, 63}, {0x18, 0x04, -1}, {0x08, 0x00, -1},
               {0x00, 0x04, -1}, {0x08, 0x06, -1}};
    for (const auto& c : cas) EXPECT_EQ(parex_case_des_diodes(c.r, c.f), c.sq) << int(c.r) << " " << int(c.f);
}

TEST(ParexRapport, ScoreWords) {
    const struct {
        unsigned mot;
        int valide, cp;
    } cas[] = {{0x8000, 1, 0},    {0x8080, 1, 50},     {0x7F80, 1, -50}, {0x8001, 1, 0}, {0x8002, 1, 1},
               {0x7FFE, 1, -1},   {0x31E1, 1, -7812},  {0xCE1F, 1, 7812}, {0x31E0, 0, 0}, {0xCE20, 0, 0}};
    for (const auto& c : cas) {
        int32_t cp = 12345;
        EXPECT_EQ(parex_convertir_score(c.mot, &cp), c.valide) << std::hex << c.mot;
        if (c.valide) {
            EXPECT_EQ(cp, c.cp) << std::hex << c.mot;
        }
    }
}

void poser_variante(std::initializer_list<std::pair<uint8_t, uint8_t>> coups) {
    std::memset(parex_memoire + 0x06A0, 0xFF, 20);
    std::memset(parex_memoire + 0x0715, 0xFF, 20);
    int i = 0;
    for (auto [de, vers] : coups) {
        parex_memoire[0x06A0 + i] = de;
        parex_memoire[0x0715 + i] = vers;
        ++i;
    }
}

TEST(ParexRapport, VariationDepthAndScoreFromRam) {
    regles::Echiquier e;
    regles::position_initiale(e);
    std::memset(parex_memoire, 0, 0x2000);
    parex_memoire[0x00BD] = 7;
    parex_memoire[0x0360] = 0x80;
    parex_memoire[0x0340] = 0x80;
    // e2e4 e7e5, then the end marker.
    poser_variante({{0x14, 0x34}, {0x64, 0x44}, {0xFF, 0x00}, {0x06, 0x25}});
    RapportRecherche r;
    ASSERT_EQ(parex_lire_rapport(e, r), 1);
    EXPECT_EQ(r.profondeur, 7);
    EXPECT_EQ(r.score_valide, 1);
    EXPECT_EQ(r.score_cp, 50);
    ASSERT_EQ(r.nb_pv, 2);
    EXPECT_STREQ(r.pv[0], "e2e4");
    EXPECT_STREQ(r.pv[1], "e7e5");

    // An illegal pair ends it; a square with bit 3 set ends it.
    poser_variante({{0x14, 0x34}, {0x14, 0x34}, {0x06, 0x25}});
    ASSERT_EQ(parex_lire_rapport(e, r), 1);
    EXPECT_EQ(r.nb_pv, 1);
    poser_variante({{0x14, 0x34}, {0x6C, 0x44}});
    ASSERT_EQ(parex_lire_rapport(e, r), 1);
    EXPECT_EQ(r.nb_pv, 1);

    // First word out of range: the second one counts; both out: no score.
    parex_memoire[0x0360] = 0x31;
    parex_memoire[0x0340] = 0xE0;
    parex_memoire[0x00DC] = 0x7F;
    parex_memoire[0x00DD] = 0x80;
    ASSERT_EQ(parex_lire_rapport(e, r), 1);
    EXPECT_EQ(r.score_valide, 1);
    EXPECT_EQ(r.score_cp, -50);
    parex_memoire[0x00DC] = 0xCE;
    parex_memoire[0x00DD] = 0x20;
    ASSERT_EQ(parex_lire_rapport(e, r), 1);
    EXPECT_EQ(r.score_valide, 0);

    // No report: depth 0 or 41, or no move in the variation.
    for (uint8_t p : {0, 41}) {
        parex_memoire[0x00BD] = p;
        EXPECT_EQ(parex_lire_rapport(e, r), 0) << int(p);
    }
    parex_memoire[0x00BD] = 3;
    poser_variante({{0x14, 0x35}});
    EXPECT_EQ(parex_lire_rapport(e, r), 0);

    // A pawn to the last rank without a piece reads as a queen.
    const char* champs[] = {"8/P5k1/8/8/8/8/6K1/8", "w", "-", "-"};
    regles::Echiquier p;
    ASSERT_TRUE(regles::lire_champs_fen(champs, 4, p));
    poser_variante({{0x60, 0x70}});
    ASSERT_EQ(parex_lire_rapport(p, r), 1);
    EXPECT_STREQ(r.pv[0], "a7a8q");
}

// The throttle's sleep, from the machine's lead over the speed factor.
TEST(ParexRythme, ThrottleSleepsTheLeadAboveTwoMilliseconds) {
    // References at machine 10 s and real 100 s; now machine 14 s.
    EXPECT_EQ(couche::sommeil_frein(2, 14 - 10, 101 - 100, 1e9), 1000);
    EXPECT_EQ(couche::sommeil_frein(2, 14 - 10, 101.999 - 100, 1e9), 0);
    EXPECT_EQ(couche::sommeil_frein(0, 14 - 10, 0, 1e9), 0);
    // Never past the go's deadline, however small the factor.
    EXPECT_EQ(couche::sommeil_frein(0.001, 4, 0, 0.25), 250);
}

// The three modules' loops run at once on their own threads: one module's
// words must never be another's.
TEST(ParexCouche, ModulesReadTheirCommandLinesApart) {
    static couche::PositionRecue autre;
    couche::Machine seconde = machine_parex;
    seconde.recue = &autre;
    std::atomic<int> fautes{0};
    auto boucle = [&fautes](couche::Machine* m, const char* ligne, int coups) {
        for (int i = 0; i < 20000; ++i) {
            char copie[128];
            std::snprintf(copie, sizeof copie, "%s", ligne);
            couche::commande(*m, copie);
            if (m->recue->nb_coups != coups) ++fautes;
        }
    };
    std::thread a(boucle, &machine_parex, "position startpos moves e2e4", 1);
    std::thread b(boucle, &seconde, "position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5", 7);
    a.join();
    b.join();
    EXPECT_EQ(fautes, 0);
}

}  // namespace
