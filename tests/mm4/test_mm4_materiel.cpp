// MM IV hardware model: bus and I/O registers, LCD and board readers, the
// run function's NMI timing in its interpreted form, snapshots, keys,
// sensors and the state dump.
#include <gtest/gtest.h>

#include "mm4_aide.h"

using namespace mm4;
using mm4_aide::charger;
using mm4_aide::poser;

namespace {

// The select lines are active low, so a plain zero would select all eight ranks; 0xFF leaves every
// one of them idle.
void es_a_zero() {
    std::memset(&mm4_es, 0, sizeof mm4_es);
    mm4_es.selection = 0xFF;
}

// The buffer holds four characters and a terminator. A null point means the caller does not want
// the dot.
std::string afficheur(int* point = nullptr) {
    char t[5];
    mm4_lire_afficheur(t, point);
    return t;
}

// Writes four codes to the shift register, rightmost digit first, then the strobe.
void trame(std::initializer_list<uint8_t> octets, uint8_t strobe) {
    // Four writes bring the register index back to where it started, so after es_a_zero the first
    // code sits in entry 0, the rightmost digit.
    for (uint8_t o : octets) mm4_ecrire(0x2000, o);
    // The digits are copied only if bit 7 of the strobe differs from the current polarity: 0x80
    // after es_a_zero, 0x00 when polarite was preset to 1.
    mm4_ecrire(0x3407, strobe);
}

}  // namespace

TEST(Mm4Bus, KeyPortReadsTheRowOfLatchBit7) {
    struct Cas {
        uint8_t verrou;
        int touche;
        uint16_t adresse;
        uint8_t attendu;
    };
    // The low three address bits give the column and latch bit 7 the row. Key 13 is row 1, column
    // 5, so it shows at 0x2C05 only with the latch at 0x80. A held key pulls bit 7 low, giving
    // 0x7F, and 0x2C0D or 0x2FFD repeat column 5.
    const Cas cas[] = {
        {0x00, 5, 0x2C05, 0x7F}, {0x00, -1, 0x2C05, 0xFF}, {0x00, 13, 0x2C05, 0xFF},
        {0x80, 13, 0x2C05, 0x7F}, {0x80, 5, 0x2C05, 0xFF}, {0x00, 5, 0x2C0D, 0x7F},
        {0x00, 5, 0x2FFD, 0x7F},  {0x00, 0, 0x2C00, 0x7F}, {0x80, 15, 0x2C07, 0x7F},
        {0x00, 5, 0x2804, 0xFF},  // select register reads 0xFF
    };
    for (const Cas& c : cas) {
        es_a_zero();
        mm4_es.verrou = c.verrou;
        if (c.touche >= 0) mm4_es.touches[c.touche >> 3] = static_cast<uint8_t>(1u << (c.touche & 7));
        EXPECT_EQ(mm4_lire(c.adresse), c.attendu) << std::hex << c.adresse << " touche " << std::dec << c.touche;
    }
}

TEST(Mm4Bus, SensorPortCombinesTheSelectedRanks) {
    es_a_zero();
    // A read is the complement of the OR of the ranks whose select bit is 0. Rank 1 alone gives
    // ~0x03 = 0xFC; with 0x81 on rank 2 and both selected, ~(0x03 | 0x81) = 0x7C.
    mm4_es.capteurs[0] = 0x03;  // a1, b1
    mm4_es.selection = 0xFE;
    EXPECT_EQ(mm4_lire(0x3000), 0xFC);
    EXPECT_EQ(mm4_lire(0x33FF), 0xFC);
    mm4_es.selection = 0xFF;
    EXPECT_EQ(mm4_lire(0x3000), 0xFF);
    mm4_es.capteurs[1] = 0x81;
    mm4_es.selection = 0xFC;
    EXPECT_EQ(mm4_lire(0x3000), 0x7C);
    mm4_es.selection = 0xFD;
    EXPECT_EQ(mm4_lire(0x3000), 0x7E);
}

TEST(Mm4Bus, LedsStickOnTheSelectedLines) {
    es_a_zero();
    mm4_es.selection = 0xFB;
    mm4_ecrire(0x2400, 0x10);
    EXPECT_EQ(mm4_es.led_vues[2], 0x10);  // e3
    mm4_ecrire(0x2800, 0xFE);
    EXPECT_EQ(mm4_es.led_vues[0], 0x10);
    EXPECT_EQ(mm4_es.led_vues[2], 0x10);
    // The data must go to zero before all the lines are selected; in the other order 0x10 would be
    // recorded on all eight.
    mm4_ecrire(0x2400, 0x00);
    mm4_ecrire(0x2800, 0x00);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mm4_es.led_vues[i], i == 0 || i == 2 ? 0x10 : 0) << i;
    EXPECT_EQ(mm4_es.selection, 0x00);
    EXPECT_EQ(mm4_es.donnees_led, 0x00);
}

TEST(Mm4Bus, LatchBitsAndTheLcdStrobe) {
    es_a_zero();
    std::memcpy(mm4_es.decalage, "\x01\x02\x03\x04", 4);
    mm4_ecrire(0x3407, 0x80);
    EXPECT_EQ(std::memcmp(mm4_es.chiffres, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(mm4_es.polarite, 1);
    EXPECT_EQ(mm4_es.verrou, 0x80);
    // Altering the shift register makes an unwanted copy visible in chiffres.
    mm4_es.decalage[0] = 0x55;
    mm4_ecrire(0x3407, 0xFF);  // same level: nothing copied
    EXPECT_EQ(mm4_es.chiffres[0], 0x01);
    // The low three address bits choose the latch bit and bit 7 of the value is its new level:
    // 0x3403 sets bit 3, so 0x80 becomes 0x88.
    mm4_ecrire(0x3403, 0x80);
    EXPECT_EQ(mm4_es.verrou, 0x88);
    mm4_ecrire(0x3403, 0x7F);  // only bit 7 of the value counts
    EXPECT_EQ(mm4_es.verrou, 0x80);
    mm4_ecrire(0x37F9, 0x80);  // the block repeats: bit 1
    EXPECT_EQ(mm4_es.verrou, 0x82);
}

TEST(Mm4Bus, ShiftRegisterWrapsAndFollowsThePolarity) {
    es_a_zero();
    for (uint8_t v : {0x10, 0x11, 0x12, 0x13, 0x14}) mm4_ecrire(0x2000, v);
    EXPECT_EQ(mm4_es.decalage[0], 0x14);  // the fifth write overwrote the oldest
    EXPECT_EQ(mm4_es.decalage[1], 0x11);
    EXPECT_EQ(mm4_es.index_decalage, 1);
    mm4_es.polarite = 1;
    // With polarity 1 the byte is stored inverted, 0x0F as 0xF0, in entry 1, where the five
    // earlier writes left the index.
    mm4_ecrire(0x23FF, 0x0F);
    EXPECT_EQ(mm4_es.decalage[1], 0xF0);
}

TEST(Mm4Bus, MemoryMap) {
    charger(0x8000, {0xEA});
    mm4_ecrire(0x0000, 1);
    mm4_ecrire(0x1FFF, 2);
    mm4_ecrire(0x8000, 3);
    mm4_ecrire(0x5000, 4);
    mm4_ecrire(0x3800, 5);
    EXPECT_EQ(mm4_lire(0x0000), 1);
    EXPECT_EQ(mm4_lire(0x1FFF), 2);
    EXPECT_EQ(mm4_lire(0x8000), 0xEA);
    EXPECT_EQ(mm4_lire(0x5000), 0xFF);
    EXPECT_EQ(mm4_lire(0x3800), 0xFF);
    EXPECT_EQ(mm4_lire(0x2000), 0xFF);
    // Writes to unmapped addresses are dropped, not merely hidden from reads: the backing array is
    // unchanged.
    EXPECT_EQ(mm4_memoire[0x3800], 0);
}

TEST(Mm4Afficheur, PatternsDotsAndUnknownCodes) {
    es_a_zero();
    trame({0x91, 0x88, 0xC7, 0x8C}, 0x80);
    // Starting from -1 proves that the reader writes 0 when there is no dot.
    int point = -1;
    EXPECT_EQ(afficheur(&point), "PLAy");
    EXPECT_EQ(point, 0);
    es_a_zero();
    // The same text under the other polarity: 0x6E is inverted to 0x91 on entry, so the stored
    // digits match the first case, and strobe 0x00 is now the level change.
    mm4_es.polarite = 1;
    trame({0x6E, 0x77, 0x38, 0x73}, 0x00);
    EXPECT_EQ(afficheur(&point), "PLAy");
    EXPECT_EQ(point, 0);
    es_a_zero();
    // 0x11 is 0x91 with bit 7 cleared. Stored codes are active low, so this lights the dot and
    // leaves the letter alone.
    trame({0x11, 0x88, 0xC7, 0x8C}, 0x80);
    EXPECT_EQ(afficheur(&point), "PLAy");
    EXPECT_EQ(point, 1);
    // All segments dark is a blank; a pattern outside the table reads "?".
    es_a_zero();
    trame({0xFF, 0xFF, static_cast<uint8_t>(~0x49), 0xFF}, 0x80);
    EXPECT_EQ(afficheur(), " ?  ");
    // Every character of the table reads back as itself.
    for (int i = 0; i < 26; ++i) {
        // Needed on each turn: the previous strobe left the polarity at 1, which would invert the
        // new codes and make 0x80 no change at all.
        es_a_zero();
        const uint8_t c = static_cast<uint8_t>(~mm4_segments[i]);
        trame({c, c, c, c}, 0x80);
        EXPECT_EQ(afficheur(), std::string(4, mm4_caracteres[i])) << i;
    }
}

TEST(Mm4Echiquier, RamBoardByFileAndRank) {
    std::memset(mm4_memoire, 0, 0x2000);
    int8_t cases[64];
    // 99 is no piece value, so it marks the squares the reader has not written.
    std::memset(cases, 99, sizeof cases);
    EXPECT_EQ(mm4_lire_echiquier(cases), 1);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(cases[s], 0);
    // RAM is indexed by 10 x file + rank, the result by 8 x rank + file, so e1 lands in 4 and d8
    // in 59. Codes 7 to 12 are black and become 6 minus the code: 11 gives -5.
    mm4_memoire[0x0416 + 10 * 4 + 0] = 6;   // e1 white king
    mm4_memoire[0x0416 + 10 * 3 + 7] = 11;  // d8 black queen
    mm4_memoire[0x0416 + 10 * 7 + 6] = 7;   // h7 black pawn
    EXPECT_EQ(mm4_lire_echiquier(cases), 1);
    EXPECT_EQ(cases[4], 6);
    EXPECT_EQ(cases[59], -5);
    EXPECT_EQ(cases[55], -1);
    mm4_memoire[0x0416] = 13;  // a1
    std::memset(cases, 99, sizeof cases);
    EXPECT_EQ(mm4_lire_echiquier(cases), 0);
    // Square 8 is a2, the byte right after a1 in RAM; still 99, it shows that conversion stops at
    // the bad code.
    EXPECT_EQ(cases[8], 99);
    // A bad byte on file b: file a is already converted.
    mm4_memoire[0x0416] = 4;
    mm4_memoire[0x0416 + 10] = 200;
    EXPECT_EQ(mm4_lire_echiquier(cases), 0);
    EXPECT_EQ(cases[0], 4);
    EXPECT_EQ(cases[1], 99);
}

// From the power-on state: an idle JMP $8000, the NMI on INC $10 / RTI.
TEST(Mm4Executer, NmiFixture) {
    charger(0x8000, {0x4C, 0x00, 0x80});
    poser(0xE000, {0xE6, 0x10, 0x40});
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.cycles, 8u);
    EXPECT_EQ(mm4_nmi_suivante, 8192u);
    const uint64_t p0 = mm4_passages, i0 = mm4_instructions;
    mm4_executer(100000);
    // Twelve NMIs fall due by 100000, each costing 7 + 5 + 6 = 18 cycles. From 8, 216 cycles of
    // NMI and 33259 jumps of 3 give 100001, the last jump crossing the limit. Instructions: 33259
    // + 2 x 12 = 33283.
    EXPECT_EQ(cpu.cycles, 100001u);
    EXPECT_EQ(mm4_memoire[0x10], 12);
    EXPECT_EQ(mm4_nmi_suivante, 106496u);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.s, 0xFD);
    if (!mm4_traduction_presente) {
        EXPECT_EQ(mm4_passages - p0, 1u);
        EXPECT_EQ(mm4_instructions - i0, 33283u);
    }
}

TEST(Mm4Executer, LimitAtOrBelowTheCounterRunsNothing) {
    charger(0x8000, {0x4C, 0x00, 0x80});
    poser(0xE000, {0xE6, 0x10, 0x40});
    cpu.cycles = 9000;  // an NMI is due
    const uint64_t p0 = mm4_passages;
    mm4_executer(9000);
    mm4_executer(10);
    // The limit is tested before the NMI, so the overdue one is neither taken nor rescheduled.
    // Each call still counts as a pass in interpreted form.
    EXPECT_EQ(cpu.cycles, 9000u);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(mm4_nmi_suivante, 8192u);
    if (!mm4_traduction_presente) {
        EXPECT_EQ(mm4_passages - p0, 2u);
    }
}

TEST(Mm4Executer, NmiDueAtTheLimitWaitsForTheNextRun) {
    // NOPs at 0x8000: two cycles each, from 8 on the counter stays even.
    charger(0x8000, {0xEA, 0xEA, 0xEA, 0xEA});
    poser(0xE000, {0x40});
    mm4_nmi_suivante = 16;
    // Four NOPs bring the counter from 8 to exactly 16, where the limit ends the run before the
    // NMI due at 16 is looked at.
    mm4_executer(16);
    EXPECT_EQ(cpu.cycles, 16u);
    EXPECT_EQ(cpu.pc, 0x8004);
    EXPECT_EQ(mm4_nmi_suivante, 16u);
    mm4_executer(17);
    // The NMI came first and pushed 0x8004, then the RTI ran.
    EXPECT_EQ(mm4_memoire[0x01FD], 0x80);
    EXPECT_EQ(mm4_memoire[0x01FC], 0x04);
    EXPECT_EQ(mm4_memoire[0x01FB], 0x24);
    // The entry alone costs 7 cycles and takes the counter to 23, past the limit of 17. The run
    // therefore stops at the handler's first address with three bytes on the stack.
    EXPECT_EQ(cpu.cycles, 16u + 7);
    EXPECT_EQ(cpu.pc, 0xE000);
    EXPECT_EQ(cpu.s, 0xFA);
    EXPECT_EQ(mm4_nmi_suivante, 16u + 8192);
}

TEST(Mm4Executer, LongInstructionOvershootsAndNmiRunsLateOnSchedule) {
    // INC $1000,X (7 cycles) at 0x8000, then an idle loop.
    charger(0x8000, {0xFE, 0x00, 0x10, 0x4C, 0x03, 0x80});
    poser(0xE000, {0x40});
    cpu.cycles = 99;
    mm4_nmi_suivante = 1000000;
    mm4_executer(100);
    // An instruction begun below the limit is completed: 99 + 7 = 106.
    EXPECT_EQ(cpu.cycles, 106u);
    EXPECT_EQ(mm4_memoire[0x1000], 1);
    // One cycle before the NMI's due cycle: the NMI follows 6 cycles late.
    charger(0x8000, {0xFE, 0x00, 0x10, 0x4C, 0x03, 0x80});
    poser(0xE000, {0x40});
    cpu.cycles = 8191;
    // INC ends at 8198, one short of the limit, which leaves room for the NMI entry.
    mm4_executer(8191 + 7 + 1);
    EXPECT_EQ(cpu.cycles, 8191u + 7 + 7);  // the NMI entry, its RTI still to come
    EXPECT_EQ(cpu.pc, 0xE000);
    // The next NMI is counted from the due cycle 8192, not from the late entry at 8198, so delays
    // do not accumulate.
    EXPECT_EQ(mm4_nmi_suivante, 2u * 8192);
}

TEST(Mm4Executer, CounterFarPastTheDueCycleTakesNmisBackToBack) {
    charger(0x8000, {0x4C, 0x00, 0x80});
    poser(0xE000, {0xE6, 0x10, 0x40});
    cpu.cycles = 3 * 8192 + 100;
    // NMIs due at 8192, 16384 and 24576 are all overdue. The limit allows exactly three services
    // of 18 cycles, so a single jump between them would spoil the count.
    mm4_executer(3 * 8192 + 100 + 3 * 18);
    EXPECT_EQ(mm4_memoire[0x10], 3);
    EXPECT_EQ(mm4_nmi_suivante, 4u * 8192);
}

TEST(Mm4Touches, PressHoldsTheKeyThenReleasesItsRow) {
    // Latch bit 7 to 1 (row 1), then count the samples that see key 13 held.
    charger(0x8000, {0xA9, 0x80, 0x8D, 0x07, 0x34,  // LDA #$80, STA $3407
                     0xAD, 0x05, 0x2C,              // LDA $2C05
                     0x30, 0x02,                    // BMI +2
                     0xE6, 0x10,                    // INC $10
                     0x4C, 0x05, 0x80});
    poser(0xE000, {0x40});
    mm4_es.touches[0] = 0x01;  // key 0 held throughout
    mm4_es.touches[1] = 0x01;  // key 8, released with key 13
    const uint64_t c0 = cpu.cycles;
    mm4_appuyer_touche(13);
    EXPECT_GT(mm4_memoire[0x10], 0);
    // Release clears the whole row byte, key 8 included, and leaves the other row alone.
    EXPECT_EQ(mm4_es.touches[1], 0);
    EXPECT_EQ(mm4_es.touches[0], 0x01);
    const uint8_t vus = mm4_memoire[0x10];
    mm4_appuyer_touche(15);
    EXPECT_EQ(mm4_memoire[0x10], vus);  // key 15 is column 7, not 5
    EXPECT_GE(cpu.cycles - c0, 2u * (0x90000 + 0xB4000));
}

TEST(Mm4Capteurs, PoserPiecesMarksTheOccupiedSquares) {
    regles::Echiquier e;
    regles::position_initiale(e);
    // Stale bits in every rank show that the function overwrites the sensors instead of adding to
    // them.
    std::memset(mm4_es.capteurs, 0x5A, sizeof mm4_es.capteurs);
    mm4_poser_pieces(e);
    const uint8_t attendu[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(mm4_es.capteurs, attendu, 8), 0);
    std::memset(e.cases, 0, sizeof e.cases);
    // Square 12 is e2, rank index 1 and file 4, hence 0x10. A negative, black piece occupies its
    // square like any other.
    e.cases[12] = -3;
    mm4_poser_pieces(e);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mm4_es.capteurs[i], i == 1 ? 0x10 : 0) << i;
}

TEST(Mm4Instantane, RestoreGivesBackTheMachineButNotLedsOrKeys) {
    charger(0x8000, {0x4C, 0x00, 0x80});
    poser(0xE000, {0xE6, 0x10, 0x40});
    // Running first moves the registers, the RAM and the NMI schedule away from their power-on
    // values, so a restore that merely reset them would fail.
    mm4_executer(50000);
    mm4_es.capteurs[3] = 0x42;
    mm4_es.selection = 0xEF;
    mm4_es.donnees_led = 0x21;
    mm4_es.verrou = 0x83;
    std::memcpy(mm4_es.chiffres, "\x11\x22\x33\x44", 4);
    std::memcpy(mm4_es.decalage, "\x55\x66\x77\x88", 4);
    mm4_es.index_decalage = 2;
    mm4_es.polarite = 1;
    mm4_memoire[0x1FFF] = 0x99;
    static Instantane inst;
    inst.valide = 0;
    garder_instantane(inst);
    EXPECT_EQ(inst.valide, 1);
    const EntreesSorties es0 = mm4_es;
    const cpu65c02::EtatCpu cpu0 = cpu;
    const uint64_t nmi0 = mm4_nmi_suivante;

    // The machine is now driven away from the snapshot, with LEDs and keys set to values the
    // restore has to clear.
    mm4_executer(90000);
    mm4_es = EntreesSorties{};
    mm4_es.led_vues[4] = 0xFF;
    mm4_es.touches[0] = mm4_es.touches[1] = 0xFF;
    mm4_memoire[0x1FFF] = 0;
    mm4_memoire[0x0010] = 0;
    mm4_memoire[0x5000] = 0x12;  // not part of a snapshot
    const uint64_t p0 = mm4_passages, i0 = mm4_instructions;
    restaurer_instantane(inst);
    EXPECT_EQ(inst.valide, 1);
    EXPECT_EQ(std::memcmp(mm4_memoire, inst.ram, sizeof inst.ram), 0);
    EXPECT_EQ(mm4_memoire[0x1FFF], 0x99);
    EXPECT_EQ(mm4_memoire[0x5000], 0x12);
    EXPECT_EQ(mm4_memoire[0x8000], 0x4C);
    EXPECT_EQ(std::memcmp(&cpu, &cpu0, sizeof cpu), 0);
    EXPECT_EQ(mm4_nmi_suivante, nmi0);
    // The pass and instruction counters are not rewound with the cycle counter.
    EXPECT_EQ(mm4_passages, p0);
    EXPECT_EQ(mm4_instructions, i0);
    EntreesSorties attendu = es0;
    std::memset(attendu.led_vues, 0, sizeof attendu.led_vues);
    attendu.touches[0] = attendu.touches[1] = 0;
    EXPECT_EQ(std::memcmp(&mm4_es, &attendu, sizeof attendu), 0);
}

TEST(Mm4Vidage, StateDumpLine) {
    const char* chemin = mm4_aide::journal_de_test("vidage");
    std::memset(mm4_memoire, 0, 0x2000);
    static const uint8_t rang1[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
        mm4_memoire[0x0416 + 10 * f + 0] = rang1[f];
        mm4_memoire[0x0416 + 10 * f + 1] = 1;
        mm4_memoire[0x0416 + 10 * f + 6] = 7;
        // Adding 6 turns a white piece code into the black one.
        mm4_memoire[0x0416 + 10 * f + 7] = static_cast<uint8_t>(rang1[f] + 6);
    }
    es_a_zero();
    // The strobe in trame adds bit 7 to this 0x02, which gives the 82 in the dumped line.
    mm4_es.verrou = 0x02;
    trame({0x91, 0x88, 0xC7, 0x8C}, 0x80);
    mm4_vider_etat("demarrage");
    // Offset 33 is file d, rank 4. Code 13 makes the board unreadable, so the second dump ends
    // with an empty board field.
    mm4_memoire[0x0416 + 33] = 13;
    es_a_zero();
    mm4_es.verrou = 0x02;
    trame({0x11, 0x88, 0xC7, 0x8C}, 0x80);
    mm4_vider_etat("attente");
    const std::string j = mm4_aide::lire_fichier(chemin);
    EXPECT_NE(j.find("  afficheur demarrage : [PLAy] diodes d'etat 82 echiquier "
                     "rnbqkbnr/pppppppp/......../......../......../......../PPPPPPPP/RNBQKBNR/\n"),
              std::string::npos)
        << j;
    EXPECT_NE(j.find("  afficheur attente : [PLAy] (point) diodes d'etat 82 echiquier \n"), std::string::npos) << j;
    std::remove(chemin);
}
