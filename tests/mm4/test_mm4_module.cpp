// MM IV module logic without the stand-in firmware: the search information in
// RAM, and the thinking loop on a fixture whose display never settles.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "mm4.h"
#include "mm4_aide.h"

using namespace mm4;

namespace {

// RAM search cells: the two depth cells, the score, the variation pairs.
void cellules(uint8_t a, uint8_t b, int16_t score, std::initializer_list<uint8_t> pv) {
    std::memset(mm4_memoire, 0, 0x2000);
    mm4_memoire[0x000A] = a;
    mm4_memoire[0x000B] = b;
    mm4_memoire[0x0062] = static_cast<uint8_t>(score & 0xFF);
    mm4_memoire[0x0063] = static_cast<uint8_t>((score >> 8) & 0xFF);
    uint16_t k = 0x0120;
    for (uint8_t o : pv) mm4_memoire[k++] = o;
}

// Square code of the ROM program: 1 + 10 x file + rank.
constexpr uint8_t c(const char* t) { return static_cast<uint8_t>(1 + 10 * (t[0] - 'a') + (t[1] - '1')); }

// An image in the address space as the power-on leaves it, without its key dance.
void charger_image(const char* chemin) {
    const std::string rom = mm4_aide::lire_fichier(chemin);
    ASSERT_EQ(rom.size(), 32768u) << chemin;
    mm4_aide::charger(0x8000, {});
    std::memcpy(mm4_memoire + 0x8000, rom.data(), rom.size());
    cpu = cpu65c02::EtatCpu{};
    ProcesseurMm4::cpu_reset();
    cpu.cycles = 8;
    mm4_nmi_suivante = MM4_PERIODE_NMI;
    regles::position_initiale(partie.position);
    partie.nb_coups = 0;
    partie.en_place = 1;
    mm4_courir(MM4_0_4_S);
    mm4_lire_cellules(cellules_depart);
}

}  // namespace

TEST(Mm4Infos, DepthScoreAndVariationFromRam) {
    regles::Echiquier depart;
    regles::position_initiale(depart);
    struct Cas {
        uint8_t a, b;
        int16_t score;
        std::initializer_list<uint8_t> pv;
        int lu, profondeur, score_valide, score_cp, nb_pv;
        const char* dernier;
    } const cas[] = {
        {3, 5, -128, {c("e2"), c("e4"), c("e7"), c("e5")}, 1, 5, 1, -50, 2, "e7e5"},
        {3, 5, 640, {c("e2"), c("e4")}, 1, 5, 1, 250, 1, "e2e4"},
        {3, 5, 20000, {c("e2"), c("e4")}, 1, 5, 0, 0, 1, "e2e4"},          // no score, still a line
        {3, 5, -19999, {c("e2"), c("e4")}, 1, 5, 1, -7812, 1, "e2e4"},
        {3, 5, 1, {c("e2"), c("e4")}, 1, 5, 1, 0, 1, "e2e4"},              // 0.39 rounds to 0
        {3, 5, 2, {c("e2"), c("e4")}, 1, 5, 1, 1, 1, "e2e4"},              // 0.78 rounds to 1
        {3, 5, 0, {12, 14}, 1, 5, 1, 0, 1, "b2b4"},
        {3, 5, 0, {c("e2"), c("e4"), 79, c("e5")}, 1, 5, 1, 0, 1, "e2e4"},  // rank 9 ends it
        {3, 5, 0, {c("e2"), c("e5")}, 0, 5, 1, 0, 0, ""},                    // not legal
        {0, 5, 0, {c("e2"), c("e4")}, 0, 0, 0, 0, 0, ""},                    // cell 0x0A out of range
        {3, 61, 0, {c("e2"), c("e4")}, 0, 0, 0, 0, 0, ""},
        // Depth 1 reads two moves at most, depth 12 eight.
        {3, 1, 0, {c("g1"), c("f3"), c("g8"), c("f6"), c("f3"), c("g1")}, 1, 1, 1, 0, 2, "g8f6"},
        {3, 12, 0, {c("g1"), c("f3"), c("g8"), c("f6"), c("f3"), c("g1"), c("f6"), c("g8"),
                    c("g1"), c("f3"), c("g8"), c("f6"), c("f3"), c("g1"), c("f6"), c("g8"),
                    c("g1"), c("f3")}, 1, 12, 1, 0, 8, "f6g8"},
    };
    for (const Cas& k : cas) {
        cellules(k.a, k.b, k.score, k.pv);
        InfosRecherche info;
        EXPECT_EQ(mm4_lire_infos(depart, info), k.lu) << k.score << " " << int(k.b);
        EXPECT_EQ(info.nb_pv, k.nb_pv) << k.score;
        if (!k.lu) continue;
        EXPECT_EQ(info.profondeur, k.profondeur);
        EXPECT_EQ(info.score_valide, k.score_valide) << k.score;
        EXPECT_EQ(info.score_cp, k.score_cp) << k.score;
        EXPECT_STREQ(info.pv[info.nb_pv - 1], k.dernier);
    }
    // A pawn reaching the last rank is read as a queen's promotion.
    regles::Echiquier e{};
    e.cases[48] = 1;
    e.cases[4] = 6;
    e.cases[63] = -6;
    e.trait = 1;
    e.en_passant = -1;
    cellules(1, 1, 0, {c("a7"), c("a8")});
    InfosRecherche info;
    ASSERT_EQ(mm4_lire_infos(e, info), 1);
    EXPECT_STREQ(info.pv[0], "a7a8q");
}

class Mm4Reflexion : public ::testing::Test {
protected:
    void SetUp() override {
        mm4_aide::journal_de_test("reflexion");
        if (!sortie_) sortie_ = std::tmpfile();
        coquille_mm4.flux_sortie = sortie_;
        coquille_mm4.arret = 0;
        vitesse = 0;
        charger_image(MM4_FIXTURES_DIR "/mm4_afficheur_changeant.bin");
    }
    void TearDown() override {
        vitesse = 0;
        coquille_mm4.arret = 0;
    }
    static inline FILE* sortie_ = nullptr;
};

// The display shows a legal move at every turn, never the same one 0.2 s
// later: the deadline, ENT and the time-out must still come.
TEST_F(Mm4Reflexion, DisplayThatNeverSettlesStillEndsTheGo) {
    regles::Coup coup{};
    EXPECT_EQ(mm4_reflechir(0.3, 0, coup), 0);
    const std::string j = mm4_aide::journal();
    EXPECT_NE(j.find("pas de coup apres ENT"), std::string::npos) << j;
    EXPECT_NE(j.find("afficheur attente : ["), std::string::npos);
    EXPECT_EQ(partie.en_place, 0);
    // ENT came at the deadline, then more than 10 machine seconds passed.
    EXPECT_GT(static_cast<double>(cpu.cycles) / MM4_HZ, 10.0);
}

// A tiny speed factor must neither sleep past the deadline nor hide "stop".
TEST_F(Mm4Reflexion, ThrottleIsBoundedByDeadlineAndStop) {
    vitesse = 1e-6;
    regles::Coup coup{};
    auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(mm4_reflechir(0.3, 0, coup), 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    EXPECT_LT(s, 120.0);  // unbounded, the first sleep alone lasts for days

    charger_image(MM4_FIXTURES_DIR "/mm4_afficheur_changeant.bin");
    std::thread arret([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        coquille_mm4.arret = 1;
    });
    debut = std::chrono::steady_clock::now();
    EXPECT_EQ(mm4_reflechir(86400, 0, coup), 0);
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    arret.join();
    EXPECT_LT(s, 120.0);
}
