// Par Excellence hardware model: bus and latch, LED on-time, IRQ windows and
// entry, snapshots, power-on and the press primitives.
#include <gtest/gtest.h>

#include "empreinte_rom.h"
#include "parex_aide.h"

using namespace parex;

namespace {

void liberer() {
    parex_verrou = 0;
    parex_boutons = 0;
    parex_case_pressee = -1;
    std::memset(parex_diodes_cumul, 0, sizeof parex_diodes_cumul);
    parex_diodes_horodatage = 0;
}

struct Lecture {
    uint8_t verrou;
    uint8_t boutons;
    int32_t sq;
    uint16_t adresse;
    uint8_t attendu;
};

}  // namespace

TEST(ParexBus, InputPortBySelector) {
    const Lecture cas[] = {
        // c6 (42: rank index 5, file c) under selector 2
        {0x02, 0, 42, 0x4005, 0x7F}, {0x02, 0, 42, 0x6005, 0x7F}, {0x02, 0, 42, 0x7FFD, 0x7F},
        {0x02, 0, 42, 0x4004, 0xFF}, {0x03, 0, 42, 0x4005, 0xFF},
        // selector 0: bit 7 of the latch reads back when nothing is seen
        {0x00, 0, -1, 0x4003, 0x7F}, {0x80, 0, -1, 0x4003, 0xFF}, {0x80, 0, 0, 0x4000, 0x7F},
        {0x80, 0, 8, 0x4000, 0xFF},
        // button row: bit r of the buttons, whatever square is held
        {0x08, 0x21, 42, 0x4000, 0x7F}, {0x08, 0x21, 42, 0x4005, 0x7F}, {0x08, 0x21, 42, 0x4001, 0xFF},
        {0x88, 0x80, -1, 0x7FFF, 0x7F},
        // selectors 9-15 read nothing
        {0x09, 0xFF, 42, 0x4005, 0xFF}, {0x0F, 0xFF, 0, 0x4000, 0xFF},
        // the latch's enable bits do not change the selector
        {0x32, 0, 42, 0x4005, 0x7F},
    };
    for (const Lecture& c : cas) {
        liberer();
        parex_verrou = c.verrou;
        parex_boutons = c.boutons;
        parex_case_pressee = c.sq;
        EXPECT_EQ(parex_lire(c.adresse), c.attendu)
            << std::hex << "verrou " << int(c.verrou) << " adresse " << c.adresse;
    }
}

TEST(ParexBus, RamMirrorRomAndLatchBits) {
    std::memset(parex_memoire, 0, sizeof parex_memoire);
    liberer();
    parex_memoire[0x9000] = 0x42;
    parex_ecrire(0x2345, 0x11);
    EXPECT_EQ(parex_memoire[0x0345], 0x11);
    EXPECT_EQ(parex_memoire[0x2345], 0);
    EXPECT_EQ(parex_lire(0x0345), 0x11);
    EXPECT_EQ(parex_lire(0x2345), 0x11);
    EXPECT_EQ(parex_lire(0x3FFF), parex_memoire[0x1FFF]);
    parex_ecrire(0x9000, 0x99);
    EXPECT_EQ(parex_lire(0x9000), 0x42);
    // Only data bit 0 counts, bit (address & 7) of the latch.
    parex_ecrire(0x4007, 0x01);
    parex_ecrire(0x4003, 0xFF);
    EXPECT_EQ(parex_verrou, 0x88);
    parex_ecrire(0x7FFB, 0xFE);
    EXPECT_EQ(parex_verrou, 0x80);
    for (uint32_t a = 0x4000; a < 0x8000; ++a) ASSERT_EQ(parex_memoire[a], 0) << std::hex << a;
}

TEST(ParexDiodes, LatchWritesCreditTheStretchToLitLeds) {
    liberer();
    cpu = cpu65c02::EtatCpu{};
    // Selector 5, rank LEDs on (bit 4 low), file LEDs off (bit 5 high).
    parex_verrou = 0x25;
    parex_diodes_horodatage = 1000;
    cpu.cycles = 4000;
    parex_ecrire(0x4006, 0);
    EXPECT_EQ(parex_diodes_cumul[5], 3000u);
    EXPECT_EQ(parex_diodes_cumul[13], 0u);
    EXPECT_EQ(parex_diodes_horodatage, 4000u);
    // Both enables low: both LEDs of the pair gain.
    parex_verrou = 0x05;
    cpu.cycles = 4500;
    parex_ecrire(0x4006, 0);
    EXPECT_EQ(parex_diodes_cumul[5], 3500u);
    EXPECT_EQ(parex_diodes_cumul[13], 500u);
    // The button row lights nothing but still moves the stamp.
    parex_verrou = 0x08;
    cpu.cycles = 9000;
    parex_ecrire(0x4006, 0);
    uint64_t total = 0;
    for (uint64_t c : parex_diodes_cumul) total += c;
    EXPECT_EQ(total, 4000u);
    EXPECT_EQ(parex_diodes_horodatage, 9000u);
    // The stamp is the count held in cpu: with it unchanged, nothing more is credited.
    parex_verrou = 0x00;
    parex_ecrire(0x4001, 0);
    parex_ecrire(0x4001, 0);
    EXPECT_EQ(parex_diodes_cumul[0], 0u);
    EXPECT_EQ(parex_diodes_cumul[8], 0u);
}

TEST(ParexIrq, WindowsOfTheFirstTicks) {
    struct Cas { uint64_t t, debut, fin; };
    const Cas cas[] = {{1, 8334, 8410}, {2, 16667, 16743}, {3, 25000, 25077}, {600, 5000000, 5000077},
                       {601, 5008334, 5008410}};
    for (const Cas& c : cas) {
        EXPECT_EQ(parex_fenetre_debut(c.t), c.debut) << c.t;
        EXPECT_EQ(parex_fenetre_fin(c.t), c.fin) << c.t;
    }
    for (uint64_t t = 1; t < 2000; ++t) {
        ASSERT_EQ(parex_fenetre_fin(t) - parex_fenetre_debut(t), t % 3 == 0 ? 77u : 76u) << t;
        ASSERT_EQ(parex_fenetre_debut(t + 1) - parex_fenetre_fin(t), 8257u) << t;
    }
}

TEST(ParexIrq, EntryPushesAndVector) {
    std::memset(parex_memoire, 0, sizeof parex_memoire);
    parex_memoire[0xFFFE] = 0x90;
    parex_memoire[0xFFFF] = 0xDF;
    struct Cas { uint8_t s, p; uint16_t hi, lo, st; uint8_t s_apres, p_pousse, p_apres; };
    const Cas cas[] = {
        {0x00, 0x3B, 0x0100, 0x01FF, 0x01FE, 0xFD, 0x2B, 0x37},
        {0x01, 0x30, 0x0101, 0x0100, 0x01FF, 0xFE, 0x20, 0x34},
        {0xFD, 0xFF, 0x01FD, 0x01FC, 0x01FB, 0xFA, 0xEF, 0xF7},
    };
    for (const Cas& c : cas) {
        cpu = cpu65c02::EtatCpu{};
        cpu.s = c.s;
        cpu.p = c.p;
        cpu.pc = 0xC8A0;
        cpu.cycles = 1000;
        parex_irq();
        EXPECT_EQ(parex_memoire[c.hi], 0xC8);
        EXPECT_EQ(parex_memoire[c.lo], 0xA0);
        EXPECT_EQ(parex_memoire[c.st], c.p_pousse);
        EXPECT_EQ(cpu.s, c.s_apres);
        EXPECT_EQ(cpu.p, c.p_apres);
        EXPECT_EQ(cpu.pc, 0xDF90);
        EXPECT_EQ(cpu.cycles, 1007u);
    }
}

TEST(ParexMachine, PowerOnHashAndSnapshots) {
    std::vector<uint8_t> im = parex_aide::image_vide(0xEC80, 0xDF90);
    im[0] = 0x5A;
    std::memset(parex_memoire, 0x77, sizeof parex_memoire);
    parex_verrou = 0x3F;
    parex_boutons = 0x21;
    parex_case_pressee = 9;
    parex_diodes_cumul[3] = 5;
    parex_diodes_horodatage = 77;
    cpu.a = 9;
    cpu.cycles = 1234;
    parex_tic = 40;
    parex_allumer(im.data());
    EXPECT_EQ(parex_memoire[0x0000], 0);
    EXPECT_EQ(parex_memoire[0x4000], 0);
    EXPECT_EQ(parex_memoire[0x8000], 0x5A);
    EXPECT_EQ(cpu.pc, 0xEC80);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(cpu.p, 0x34);
    EXPECT_EQ(cpu.a, 0);
    EXPECT_EQ(cpu.cycles, 0u);
    EXPECT_EQ(parex_tic, 1u);
    EXPECT_EQ(parex_verrou, 0);
    EXPECT_EQ(parex_boutons, 0);
    EXPECT_EQ(parex_case_pressee, -1);
    EXPECT_EQ(parex_diodes_cumul[3], 0u);
    EXPECT_EQ(parex_diodes_horodatage, 0u);
    EXPECT_EQ(parex_empreinte_rom(), empreinte_rom::fnv1a(im.data(), im.size()));
    im[0x1234] ^= 1;
    EXPECT_NE(parex_empreinte_rom(), empreinte_rom::fnv1a(im.data(), im.size()));

    // Saved with a button and a square held; the restore releases both and
    // clears the LED record, but keeps the node and interpreter counters.
    static Instantane inst;
    parex_memoire[0x1FFF] = 0x44;
    cpu.a = 0x12;
    cpu.cycles = 5000;
    parex_tic = 3;
    parex_verrou = 0x15;
    parex_boutons = 0x20;
    garder_instantane(inst);
    EXPECT_EQ(inst.valide, 1);
    EXPECT_EQ(inst.boutons, 0x20);
    parex_memoire[0x1FFF] = 0;
    parex_memoire[0x2000] = 0x66;  // outside the RAM: not part of a snapshot
    cpu.a = 0;
    cpu.cycles = 9000;
    parex_tic = 8;
    parex_verrou = 0;
    parex_case_pressee = 12;
    parex_diodes_cumul[0] = 3;
    const uint64_t noeuds = parex_noeuds;
    restaurer_instantane(inst);
    EXPECT_EQ(parex_memoire[0x1FFF], 0x44);
    EXPECT_EQ(parex_memoire[0x2000], 0x66);
    EXPECT_EQ(cpu.a, 0x12);
    EXPECT_EQ(cpu.cycles, 5000u);
    EXPECT_EQ(parex_tic, 3u);
    EXPECT_EQ(parex_verrou, 0x15);
    EXPECT_EQ(parex_boutons, 0);
    EXPECT_EQ(parex_case_pressee, -1);
    EXPECT_EQ(parex_diodes_cumul[0], 0u);
    EXPECT_EQ(parex_diodes_horodatage, 5000u);
    EXPECT_EQ(parex_noeuds, noeuds);
}

// A program that copies the square port and the button port into RAM and
// latches at $12 / $13 that it saw them pressed: each press is seen while it
// is held, then released.
TEST(ParexMachine, PressesHoldThenRelease) {
    std::vector<uint8_t> im = parex_aide::image_vide(0xE000, 0xE000);
    parex_aide::poser(im, 0xE000, {
        0xA9, 0x01, 0x8D, 0x01, 0x40,  // E000 LDA #1 ; STA $4001 (selector 2, file c)
        0xAD, 0x05, 0x40, 0x85, 0x10,  // E005 LDA $4005 ; STA $10
        0x30, 0x02, 0x85, 0x12,        // E00A BMI +2 ; STA $12
        0xA9, 0x01, 0x8D, 0x03, 0x40,  // E00E LDA #1 ; STA $4003 (selector 10)
        0x9C, 0x01, 0x40,              // E013 STZ $4001 (selector 8, buttons)
        0xAD, 0x05, 0x40, 0x85, 0x11,  // E016 LDA $4005 ; STA $11
        0x30, 0x02, 0x85, 0x13,        // E01B BMI +2 ; STA $13
        0x9C, 0x03, 0x40,              // E01F STZ $4003 (selector 0)
        0x4C, 0x00, 0xE0,              // E022 JMP E000
    });
    parex_allumer(im.data());
    parex_executer(10000);
    EXPECT_EQ(parex_memoire[0x10], 0xFF);
    EXPECT_EQ(parex_memoire[0x11], 0xFF);
    EXPECT_EQ(parex_memoire[0x12], 0x00);
    const uint64_t depart = cpu.cycles;
    parex_appuyer_case(42);  // c6, rank index 5
    EXPECT_EQ(parex_case_pressee, -1);
    EXPECT_EQ(parex_memoire[0x12], 0x7F);
    EXPECT_EQ(parex_memoire[0x10], 0xFF);
    EXPECT_EQ(parex_memoire[0x13], 0x00);
    EXPECT_GE(cpu.cycles, depart + PAREX_TENUE + PAREX_RELACHE);
    EXPECT_LE(cpu.cycles, depart + PAREX_TENUE + PAREX_RELACHE + 12);
    parex_appuyer_bouton(PAREX_DAME);  // bit 5, read at $4005
    EXPECT_EQ(parex_boutons, 0);
    EXPECT_EQ(parex_memoire[0x13], 0x7F);
    EXPECT_EQ(parex_memoire[0x11], 0xFF);
}
