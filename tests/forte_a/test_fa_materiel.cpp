// Forte A hardware model: bus, LED latches, IRQ timing and entry, run entry,
// panel and board primitives.
#include <gtest/gtest.h>

#include "fa_aide.h"

using namespace forte_a;
using fa_aide::charger;
using fa_aide::poser;

namespace {

struct Port {
    uint8_t colonnes;
    int touche;  // -1 none
    int sq;      // -1 none
    uint16_t adresse;
    uint8_t attendu;
};

}  // namespace

TEST(FaBus, PortsDecodeKeysAndSensorsActiveLow) {
    const Port cas[] = {
        {0x00, 14, -1, 0x1E00, 0xFF}, {0x00, -1, 12, 0x1F00, 0xFF},  // nothing selected
        {0x80, 14, -1, 0x1E00, 0xBF}, {0x7F, 14, -1, 0x1E00, 0xFF},  // key 14: byte 7 bit 0 -> port bit 6
        {0x80, 15, -1, 0x1E00, 0x7F}, {0x01, 0, -1, 0x1E00, 0xBF},   // key 15 on bit 7; key 0 under column 0
        {0x40, -1, 12, 0x1F00, 0xF7},                                  // e2: rank 2 under column bit 6, file e on bit 3
        {0x80, -1, 0, 0x1F00, 0x7F}, {0x01, -1, 63, 0x1F00, 0xFE},    // a1 on bit 7, h8 on bit 0
        {0x81, -1, 0, 0x1F00, 0x7F},                                   // several columns OR together
        {0xFF, 14, 12, 0x1000, 0x00}, {0xFF, 14, 12, 0x1E01, 0x00}, {0xFF, 14, 12, 0x1FFF, 0x00},
    };
    for (const Port& c : cas) {
        std::memset(&fa_es, 0, sizeof fa_es);
        fa_es.registre_colonnes = c.colonnes;
        if (c.touche >= 0) fa_es.touches[c.touche >> 1] |= static_cast<uint8_t>(1 << (c.touche & 1));
        if (c.sq >= 0) fa_es.capteurs[c.sq >> 3] |= static_cast<uint8_t>(1 << (c.sq & 7));
        EXPECT_EQ(fa_lire(c.adresse), c.attendu) << std::hex << c.adresse << " colonnes " << int(c.colonnes);
    }
    // Two ranks pressed under two columns: rank 1 file a, rank 8 file h.
    std::memset(&fa_es, 0, sizeof fa_es);
    fa_es.capteurs[0] = 0x01;
    fa_es.capteurs[7] = 0x80;
    fa_es.registre_colonnes = 0x81;
    EXPECT_EQ(fa_lire(0x1F00), 0x7E);
}

TEST(FaBus, MemoryMapRamIoRom) {
    std::memset(fa_memoire, 0, sizeof fa_memoire);
    std::memset(&fa_es, 0, sizeof fa_es);
    fa_ecrire(0x0000, 1);
    fa_ecrire(0x0FFF, 2);
    fa_ecrire(0x1000, 3);
    fa_ecrire(0x1E01, 4);
    fa_ecrire(0x2000, 5);
    fa_ecrire(0xFFFF, 6);
    EXPECT_EQ(fa_lire(0x0000), 1);
    EXPECT_EQ(fa_lire(0x0FFF), 2);
    EXPECT_EQ(fa_memoire[0x1000], 0);
    EXPECT_EQ(fa_memoire[0x1E01], 0);
    EXPECT_EQ(fa_memoire[0x2000], 0);
    EXPECT_EQ(fa_memoire[0xFFFF], 0);
    fa_memoire[0x8123] = 0x42;  // ROM reads the array
    EXPECT_EQ(fa_lire(0x8123), 0x42);
    // The registers do not land in the array.
    fa_ecrire(0x1E00, 0x12);
    fa_ecrire(0x1F00, 0x34);
    EXPECT_EQ(fa_es.registre_colonnes, 0x12);
    EXPECT_EQ(fa_es.registre_donnees, 0x34);
    EXPECT_EQ(fa_memoire[0x1E00], 0);
    EXPECT_EQ(fa_memoire[0x1F00], 0);
}

TEST(FaBus, LedLatchesOnlyGainBits) {
    std::memset(&fa_es, 0, sizeof fa_es);
    fa_ecrire(0x1E00, 0x01);
    fa_ecrire(0x1F00, 0x70);
    EXPECT_EQ(fa_es.diodes[0], 0x01);
    EXPECT_EQ(fa_es.diodes[1], 0x01);
    EXPECT_EQ(fa_es.diodes[2], 0x01);
    fa_ecrire(0x1F00, 0x00);  // clears nothing
    EXPECT_EQ(fa_es.diodes[1], 0x01);

    std::memset(&fa_es, 0, sizeof fa_es);
    fa_ecrire(0x1E00, 0x40);
    fa_ecrire(0x1F00, 0x10);
    EXPECT_EQ(fa_es.diodes[0], 0x40);
    EXPECT_EQ(fa_es.diodes[1], 0x00);
    EXPECT_EQ(fa_es.diodes[2], 0x00);

    // The column register alone re-applies the rule with the old data register.
    std::memset(&fa_es, 0, sizeof fa_es);
    fa_es.registre_donnees = 0x20;
    fa_ecrire(0x1E00, 0x02);
    EXPECT_EQ(fa_es.diodes[1], 0x02);
    EXPECT_EQ(fa_es.diodes[0], 0x00);
    EXPECT_EQ(fa_es.diodes[2], 0x00);
    // Data bits 0-3 and 7 drive no latch.
    fa_ecrire(0x1F00, 0x8F);
    EXPECT_EQ(fa_es.diodes[0] | fa_es.diodes[2], 0);
}

TEST(FaIrq, WindowStartsAndEntry) {
    EXPECT_EQ(fa_debut_irq(0), 0u);
    EXPECT_EQ(fa_debut_irq(1), 19532u);
    EXPECT_EQ(fa_debut_irq(2), 39063u);
    EXPECT_EQ(fa_debut_irq(3), 58594u);
    EXPECT_EQ(fa_debut_irq(4), 78125u);
    EXPECT_EQ(fa_debut_irq(256), 5000000u);
    EXPECT_EQ(fa_debut_irq(512), 10000000u);

    std::memset(fa_memoire, 0, sizeof fa_memoire);
    fa_memoire[0xFFFE] = 0x34;
    fa_memoire[0xFFFF] = 0x12;
    cpu = cpu65c02::EtatCpu{};
    cpu.s = 0x01;
    cpu.p = 0x3B;
    cpu.pc = 0xABCD;
    cpu.cycles = 100;
    fa_irq();
    EXPECT_EQ(fa_memoire[0x0101], 0xAB);
    EXPECT_EQ(fa_memoire[0x0100], 0xCD);
    EXPECT_EQ(fa_memoire[0x01FF], 0x2B);
    EXPECT_EQ(cpu.s, 0xFE);
    EXPECT_EQ(cpu.p, 0x37);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.cycles, 107u);
}

namespace {

// Idle loop at E000 (JMP E000), IRQ handler at E010 counting into $10/$11.
void machine_oisive() {
    charger(0xE000, {0x4C, 0x00, 0xE0}, 0xE010);
    poser(0xE010, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x40});
}

struct Fenetre {
    uint64_t tic;
    uint64_t cycles;
    uint8_t p;
    int entree;         // the IRQ is entered at the first step
    uint64_t tic_apres;
};

}  // namespace

TEST(FaIrq, LineHeld55Cycles) {
    const Fenetre cas[] = {
        {1, 19532, 0x20, 1, 1},       // first cycle of the window
        {1, 19586, 0x20, 1, 1},       // last cycle of the window
        {1, 19587, 0x20, 0, 2},       // over: the tick moves on, no entry
        {1, 19586, 0x24, 0, 1},       // masked: one instruction instead
        {1, 19531, 0x20, 0, 1},       // not yet due
    };
    for (const Fenetre& c : cas) {
        machine_oisive();
        fa_tic = c.tic;
        cpu.cycles = c.cycles;
        cpu.p = c.p;
        fa_executer(c.cycles + 1);
        EXPECT_EQ(cpu.pc == 0xE010, c.entree == 1) << c.cycles;
        EXPECT_EQ(fa_tic, c.tic_apres) << c.cycles;
    }
}

TEST(FaIrq, CounterProgramSees256TicksPerSecond) {
    // E000: CLI; JMP E001. Handler: 16-bit count, a delay longer than the window, RTI.
    auto charger_compteur = [] {
        charger(0xE000, {0x58, 0x4C, 0x01, 0xE0}, 0xE010);
        poser(0xE010, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0xA2, 0x14, 0xCA, 0xD0, 0xFD, 0x40});
    };
    auto compte = [] { return fa_memoire[0x10] | fa_memoire[0x11] << 8; };

    charger_compteur();
    const uint64_t passages = fa_passages;
    fa_executer(5000000);
    EXPECT_EQ(compte(), 256);
    EXPECT_EQ(fa_tic, 256u);
    EXPECT_GE(cpu.cycles, 5000000u);
    EXPECT_LT(cpu.cycles, 5000000u + 7);
    EXPECT_EQ(fa_passages, passages + 1);  // nothing translated: one passage per call
    fa_executer(10000000);
    EXPECT_EQ(compte(), 512);

    // Chained short runs reach the same state as one long run.
    charger_compteur();
    const uint64_t instructions = fa_instructions;
    fa_executer(5000000);
    const uint64_t n_long = fa_instructions - instructions;
    const cpu65c02::EtatCpu long_run = cpu;
    charger_compteur();
    const uint64_t instructions2 = fa_instructions;
    while (cpu.cycles < 5000000) fa_executer(std::min<uint64_t>(cpu.cycles + 997, 5000000));
    EXPECT_EQ(compte(), 256);
    EXPECT_EQ(cpu.cycles, long_run.cycles);
    EXPECT_EQ(cpu.pc, long_run.pc);
    EXPECT_EQ(fa_instructions - instructions2, n_long);

    // A handler returning inside its window is entered again at once.
    charger(0xE000, {0x58, 0x4C, 0x01, 0xE0}, 0xE010);
    poser(0xE010, {0xE6, 0x10, 0x40});  // INC $10 (5) + RTI (6) + entry (7) = 18 cycles
    fa_executer(60);
    EXPECT_GE(fa_memoire[0x10], 2);

    // Masked throughout: no entry, the ticks still pass.
    charger(0xE000, {0x78, 0x4C, 0x01, 0xE0}, 0xE010);
    poser(0xE010, {0xE6, 0x10, 0x40});
    fa_executer(5000000);
    EXPECT_EQ(fa_memoire[0x10], 0);
    EXPECT_EQ(fa_tic, 256u);
}

TEST(FaExecuter, LimitAndCatchUp) {
    machine_oisive();
    cpu.p = 0x24;
    const uint64_t passages = fa_passages, instructions = fa_instructions;
    const uint64_t avant = cpu.cycles;
    fa_executer(avant);  // already reached: nothing runs, one passage
    EXPECT_EQ(cpu.cycles, avant);
    EXPECT_EQ(fa_instructions, instructions);
    EXPECT_EQ(fa_passages, passages + 1);

    // Three ticks behind: caught up one per step without running instructions.
    machine_oisive();
    cpu.p = 0x24;
    cpu.cycles = fa_debut_irq(3) + 100;
    fa_tic = 0;
    const uint64_t i0 = fa_instructions;
    fa_executer(cpu.cycles + 1);
    EXPECT_EQ(fa_tic, 4u);
    EXPECT_EQ(fa_instructions, i0 + 1);

    // The limit falls while the IRQ is due: the next call enters it.
    machine_oisive();
    cpu.p = 0x20;
    fa_tic = 1;
    cpu.cycles = 19540;
    fa_executer(19540);
    EXPECT_EQ(cpu.pc, 0xE000);
    fa_executer(19541);
    EXPECT_EQ(cpu.pc, 0xE010);
}

// ---- Panel primitives -----------------------------------------------------

namespace {

// Selects column c, then loops on port p: $20 the last read, $21 the last
// read that was not FF, $22/$23 the iterations that saw something held
// (25 cycles each, plus 2 per NOP of padding).
void charger_scrutateur(uint8_t colonne, uint16_t port, int nops) {
    charger(0xE000, {0xA9, colonne, 0x8D, 0x00, 0x1E, 0xAD, static_cast<uint8_t>(port & 0xFF),
                     static_cast<uint8_t>(port >> 8), 0x85, 0x20, 0xC9, 0xFF, 0xF0, 0xF7, 0x85, 0x21, 0xE6,
                     0x22, 0xD0, 0x02, 0xE6, 0x23});
    uint16_t a = 0xE016;
    for (int i = 0; i < nops; ++i) fa_memoire[a++] = 0xEA;
    poser(a, {0x4C, 0x05, 0xE0});
}

int tenue() { return fa_memoire[0x22] | fa_memoire[0x23] << 8; }

}  // namespace

TEST(FaPanneau, KeyPressTiming) {
    charger_scrutateur(0x80, 0x1E00, 0);
    fa_executer(1000);
    const uint64_t avant = cpu.cycles;
    fa_appuyer_touche(14);
    EXPECT_GE(cpu.cycles - avant, FA_TENUE_TOUCHE + FA_RELACHE_TOUCHE);
    EXPECT_LT(cpu.cycles - avant, FA_TENUE_TOUCHE + FA_RELACHE_TOUCHE + 16);
    EXPECT_EQ(fa_memoire[0x21], 0xBF);  // seen held
    EXPECT_EQ(fa_memoire[0x20], 0xFF);  // released at the end
    EXPECT_NEAR(tenue(), 1500000 / 25, 60);  // carries of the count cost a few iterations
    EXPECT_EQ(fa_es.touches[7], 0);

    // One byte holds a pair: pressing key 3 releases a held key 2.
    fa_es.touches[1] = 0x01;
    fa_appuyer_touche(3);
    EXPECT_EQ(fa_es.touches[1], 0);
}

TEST(FaPanneau, SquarePressTiming) {
    charger_scrutateur(0x40, 0x1F00, 5);  // 35-cycle loop
    fa_executer(1000);
    const uint64_t avant = cpu.cycles;
    fa_appuyer_case(12);
    EXPECT_GE(cpu.cycles - avant, FA_TENUE_CASE + FA_RELACHE_CASE);
    EXPECT_LT(cpu.cycles - avant, FA_TENUE_CASE + FA_RELACHE_CASE + 16);
    EXPECT_EQ(fa_memoire[0x21], 0xF7);
    EXPECT_EQ(fa_memoire[0x20], 0xFF);
    EXPECT_NEAR(tenue(), 2000000 / 35, 60);
    // The whole rank is released.
    fa_es.capteurs[1] = 0x01;
    fa_appuyer_case(13);
    EXPECT_EQ(fa_es.capteurs[1], 0);
}

namespace {

// Loops driving the rank latch with $40, the file latch with $41 and the
// side latch with $42, zeroing the columns between data changes.
void charger_diodes(uint8_t rangs, uint8_t colonnes, uint8_t camp) {
    charger(0xE100, {0x9C, 0x00, 0x1E, 0xA9, 0x20, 0x8D, 0x00, 0x1F, 0xA5, 0x40, 0x8D, 0x00, 0x1E,
                     0x9C, 0x00, 0x1E, 0xA9, 0x40, 0x8D, 0x00, 0x1F, 0xA5, 0x41, 0x8D, 0x00, 0x1E,
                     0x9C, 0x00, 0x1E, 0xA9, 0x10, 0x8D, 0x00, 0x1F, 0xA5, 0x42, 0x8D, 0x00, 0x1E,
                     0x4C, 0x00, 0xE1});
    fa_memoire[0x40] = rangs;
    fa_memoire[0x41] = colonnes;
    fa_memoire[0x42] = camp;
}

}  // namespace

TEST(FaPanneau, LedReading) {
    struct {
        uint8_t rangs, colonnes;
        int attendu;
    } const cas[] = {
        {0x40, 0x10, 12}, {0x01, 0x80, 63}, {0x80, 0x01, 0}, {0x40, 0x18, -2},
        {0x40, 0x00, -2}, {0x00, 0x10, -2}, {0x00, 0x00, -1}, {0x41, 0x10, -2},
    };
    for (const auto& c : cas) {
        charger_diodes(c.rangs, c.colonnes, 0x80);
        uint8_t camp = 0;
        const uint64_t avant = cpu.cycles;
        EXPECT_EQ(fa_lire_diode(100, &camp), c.attendu) << int(c.rangs) << " " << int(c.colonnes);
        EXPECT_EQ(camp, 0x80);
        EXPECT_GE(cpu.cycles - avant, 500000u);
        EXPECT_LT(cpu.cycles - avant, 500010u);
    }
    // What was lit before the reading does not count.
    charger_diodes(0, 0, 0);
    fa_es.diodes[1] = 0x40;
    fa_es.diodes[2] = 0x10;
    EXPECT_EQ(fa_lire_diode(1, nullptr), -1);
    // 300 ms is 1,500,000 cycles.
    const uint64_t avant = cpu.cycles;
    fa_lire_diode(300, nullptr);
    EXPECT_GE(cpu.cycles - avant, 1500000u);
}

TEST(FaPanneau, DisplayAndBoardFromRam) {
    std::memset(fa_memoire, 0, sizeof fa_memoire);
    poser(0x0C20, {0x05, 0x0A, 0x85, 0x70, 0x1F, 0x7F, 'e', '2', 0xE5, 0x00});
    char ecran[11];
    fa_lire_ecran(ecran);
    EXPECT_STREQ(ecran, "5 5p??e2e0");

    // The start position in the program's board (row of 16 per rank, rank 8 first).
    const uint8_t arriere[8] = {3, 2, 4, 5, 1, 4, 2, 3};  // R N B Q K B N R in the program's kinds
    for (int f = 0; f < 8; ++f) {
        fa_memoire[0x0370 + f] = static_cast<uint8_t>(0x10 | arriere[f]);
        fa_memoire[0x0360 + f] = 0x10;
        fa_memoire[0x0310 + f] = 0x20;
        fa_memoire[0x0300 + f] = static_cast<uint8_t>(0x20 | arriere[f]);
    }
    fa_memoire[0x0378] = 0x77;  // bytes 8-15 of a row are not the board
    int8_t cases[64];
    ASSERT_EQ(fa_lire_echiquier(cases), 1);
    regles::Echiquier depart;
    regles::position_initiale(depart);
    EXPECT_EQ(std::memcmp(cases, depart.cases, 64), 0);

    // The dump: board text, display and 1,500,000 cycles of LED watching.
    fa_aide::journal_de_test("vidage");
    poser(0xE000, {0x4C, 0x00, 0xE0});
    fa_memoire[0xFFFC] = 0x00;
    fa_memoire[0xFFFD] = 0xE0;
    cpu = cpu65c02::EtatCpu{};
    ProcesseurFa::cpu_reset();
    const uint64_t avant = cpu.cycles;
    fa_vider_etat("essai");
    EXPECT_GE(cpu.cycles - avant, 1500000u);
    EXPECT_NE(fa_aide::journal().find("  ecran essai : [5 5p??e2e0] diode -1 trait 00 echiquier "
                                      "rnbqkbnr/pppppppp/......../......../......../......../PPPPPPPP/RNBQKBNR/"),
              std::string::npos)
        << fa_aide::journal();

    for (uint8_t mauvais : {0x16, 0x30, 0x05}) {
        fa_memoire[0x0340] = mauvais;
        EXPECT_EQ(fa_lire_echiquier(cases), 0) << int(mauvais);
    }
    fa_aide::vider_journal();
    fa_vider_etat("vide");
    EXPECT_NE(fa_aide::journal().find("echiquier \n"), std::string::npos) << fa_aide::journal();
}

// The routing tables agree: a chunk number exactly where the bitmap marks a start.
TEST(FaExecuter, RoutingTablesAgree) {
    int traduites = 0;
    for (int a = 0; a < 65536; ++a) {
        const int marque = fa_traduite(static_cast<uint16_t>(a));
        ASSERT_EQ(fa_bloc_par_pc[a] != 255, marque == 1) << std::hex << a;
        if (marque) {
            ASSERT_LT(fa_bloc_par_pc[a], 8) << std::hex << a;
        }
        traduites += marque;
    }
    // Without a translation nothing is marked and the identity test has no recorded value.
    if (!fa_traduction_presente) {
        EXPECT_EQ(traduites, 0);
    }
}
