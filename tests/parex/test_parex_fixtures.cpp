// The fixtures run as translated code: the level IRQ and the node hook give
// the interpreter's numbers, with the masked steps and the inline IRQ entry
// counted by neither interpreter counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "parex_execution.h"

using namespace parex;

namespace {

void allumer() {
    std::vector<uint8_t> im(PAREX_TAILLE_ROM);
    FILE* f = std::fopen(PAREX_IMAGE_ESSAI, "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(im.data(), 1, im.size(), f), im.size());
    std::fclose(f);
    parex_allumer(im.data());
}

}  // namespace

#ifdef PAREX_FIXTURE_niveau

TEST(ParexFixtureTraduite, LevelIrq) {
    allumer();
    ASSERT_TRUE(parex_traduite(0xE000) && parex_traduite(0xE004) && parex_traduite(0xE010));
    const uint64_t passages = parex_passages, instructions = parex_instructions;
    parex_executer(10000);
    EXPECT_EQ(cpu.cycles, 10002u);
    EXPECT_EQ(parex_memoire[0], 5);
    EXPECT_EQ(parex_tic, 2u);
    parex_executer(100000);
    EXPECT_EQ(cpu.cycles, 100002u);
    EXPECT_EQ(parex_memoire[0], 55);
    EXPECT_EQ(parex_tic, 12u);
    EXPECT_EQ(parex_passages, passages);
    EXPECT_EQ(parex_instructions, instructions);
    // A limit already reached at a translated PC changes nothing at all.
    const cpu65c02::EtatCpu avant = cpu;
    parex_executer(cpu.cycles);
    EXPECT_EQ(std::memcmp(&cpu, &avant, sizeof cpu), 0);
    EXPECT_EQ(parex_passages, passages);
}

TEST(ParexFixtureTraduite, MaskedWindowStepsUncounted) {
    allumer();
    parex_executer(100);
    cpu.p |= 0x04;  // I set over the next window: no IRQ, the tick still advances
    const uint64_t instructions = parex_instructions;
    parex_executer(parex_fenetre_fin(1) + 3);
    EXPECT_EQ(parex_tic, 2u);
    EXPECT_EQ(parex_memoire[0], 0);
    EXPECT_EQ(cpu.s, 0xFF);
    EXPECT_EQ(parex_instructions, instructions);
    EXPECT_EQ(cpu.pc, 0xE004);
}

#endif

#ifdef PAREX_FIXTURE_noeuds

TEST(ParexFixtureTraduite, NodeHookAtItsThreeSites) {
    allumer();
    ASSERT_TRUE(parex_traduite(0xC8A0));
    const uint64_t n0 = parex_noeuds;
    std::mt19937 alea(3);
    while (cpu.cycles < 500000) {
        parex_executer(std::min<uint64_t>(cpu.cycles + 1 + alea() % 300, 500000));
        // Low byte only: a cut may fall between the INC of $10 and its carry.
        ASSERT_EQ((parex_noeuds - n0) & 0xFF, parex_memoire[0x10]);
    }
    parex_executer(cpu.cycles + 10);
    EXPECT_EQ(parex_noeuds - n0, parex_memoire[0x10] | parex_memoire[0x11] << 8);
    EXPECT_GT(parex_noeuds - n0, 15000u);
}

#endif

#ifdef PAREX_FIXTURE_sauts

// The pointer of JMP (abs) and JMP (abs,X) is read by its address's class:
// the mirror reaches the RAM, the I/O range the input port.
TEST(ParexFixtureTraduite, IndirectJumpPointersByMemoryClass) {
    allumer();
    ASSERT_TRUE(parex_traduite(0xE01C) && parex_traduite(0xE102) && parex_traduite(0xE202));
    parex_executer(40);
    EXPECT_EQ(cpu.pc, 0xE100);
    parex_executer(48);
    EXPECT_EQ(cpu.pc, 0xE200);
    parex_verrou = 0x00;  // selector 0, nothing pressed: the port reads 7F
    parex_executer(56);
    EXPECT_EQ(cpu.pc, 0x7F00);
    EXPECT_EQ(cpu.cycles, 56u);
}

#endif
