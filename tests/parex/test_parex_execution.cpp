// The Par Excellence run function as the interpreter runs it: the level IRQ
// window, masked steps, tick advances, limits, the node hook and the counters.
#include <gtest/gtest.h>

#include <random>

#include "parex_aide.h"

using namespace parex;
using parex_aide::image_vide;
using parex_aide::poser;

namespace {

// LDX #FF ; TXS ; CLI ; BRA * with the handler INC $00 ; RTI.
std::vector<uint8_t> image_niveau() {
    std::vector<uint8_t> im = image_vide(0xE000, 0xE010);
    poser(im, 0xE000, {0xA2, 0xFF, 0x9A, 0x58, 0x80, 0xFE});
    poser(im, 0xE010, {0xE6, 0x00, 0x40});
    return im;
}

// The main loop calls the hook routine (INC $10 / $11, a 16-bit count of
// its runs) with I clear; the handler calls it too, inside its window.
std::vector<uint8_t> image_noeuds() {
    std::vector<uint8_t> im = image_vide(0xE000, 0xE020);
    poser(im, 0xE000, {0xA2, 0xFF, 0x9A, 0x58,   // LDX #FF ; TXS ; CLI
                       0x20, 0xA0, 0xC8,         // E004 JSR C8A0
                       0xEA, 0x80, 0xFA});       // NOP ; BRA E004
    poser(im, 0xE020, {0x20, 0xA0, 0xC8, 0x40});  // JSR C8A0 ; RTI
    poser(im, 0xC8A0, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x60});
    return im;
}

uint64_t compte_ram() { return parex_memoire[0x10] | parex_memoire[0x11] << 8; }

}  // namespace

TEST(ParexExecution, LevelIrqFixture) {
    const std::vector<uint8_t> im = image_niveau();
    parex_allumer(im.data());
    parex_executer(10000);
    EXPECT_EQ(cpu.cycles, 10002u);
    EXPECT_EQ(parex_memoire[0], 5);
    EXPECT_EQ(parex_tic, 2u);
    parex_executer(100000);
    EXPECT_EQ(cpu.cycles, 100002u);
    EXPECT_EQ(parex_memoire[0], 55);
    EXPECT_EQ(parex_tic, 12u);
    EXPECT_EQ(cpu.pc, 0xE004);
    EXPECT_EQ(cpu.s, 0xFF);
}

TEST(ParexExecution, MaskedWindowAdvancesTheTickWithoutIrq) {
    std::vector<uint8_t> im = image_vide(0xE000, 0xE010);
    poser(im, 0xE000, {0x80, 0xFE});  // BRA *, I set by the reset
    poser(im, 0xE010, {0xE6, 0x00, 0x40});
    parex_allumer(im.data());
    parex_executer(8409);
    EXPECT_EQ(parex_tic, 1u);
    parex_executer(8420);
    EXPECT_EQ(parex_tic, 2u);
    EXPECT_EQ(cpu.s, 0xFD);
    EXPECT_EQ(parex_memoire[0], 0);
    EXPECT_EQ(cpu.pc, 0xE000);
}

TEST(ParexExecution, LimitAndCounters) {
    const std::vector<uint8_t> im = image_niveau();
    parex_allumer(im.data());
    parex_executer(5000);
    // A limit at or below the count runs nothing but still enters the loop once.
    const cpu65c02::EtatCpu avant = cpu;
    const uint64_t passages = parex_passages, instructions = parex_instructions, tic = parex_tic;
    parex_executer(avant.cycles);
    parex_executer(avant.cycles - 100);
    EXPECT_EQ(std::memcmp(&cpu, &avant, sizeof cpu), 0);
    EXPECT_EQ(parex_passages, passages + 2);
    EXPECT_EQ(parex_instructions, instructions);
    EXPECT_EQ(parex_tic, tic);
    // Every run stops at the first boundary at or past its limit.
    for (uint64_t limite = cpu.cycles + 1; limite < 30000; limite += 997) {
        parex_executer(limite);
        ASSERT_GE(cpu.cycles, limite);
        ASSERT_LE(cpu.cycles, limite + 6);
    }
    // Instructions are counted; IRQ entries and tick advances are not.
    parex_allumer(im.data());
    const uint64_t i0 = parex_instructions;
    parex_executer(8334);
    EXPECT_EQ(parex_instructions - i0, 3 + (8334 - 6 + 2) / 3);
}

TEST(ParexExecution, StateFarBehindCatchesUpOneWindowPerPass) {
    const std::vector<uint8_t> im = image_niveau();
    parex_allumer(im.data());
    parex_executer(100);  // past the CLI
    // Placed at window 12's start with the tick still at 1: the passed
    // windows give no IRQ, the open one does.
    cpu.cycles = parex_fenetre_debut(12);
    parex_executer(parex_fenetre_fin(12) + 10);
    EXPECT_EQ(parex_tic, 13u);
    EXPECT_GE(parex_memoire[0], 3);
    EXPECT_LE(parex_memoire[0], 5);
}

TEST(ParexExecution, NodeHookCountsEveryExecution) {
    const std::vector<uint8_t> im = image_noeuds();
    parex_allumer(im.data());
    uint64_t n0 = parex_noeuds;
    parex_executer(300000);
    EXPECT_EQ(parex_noeuds - n0, compte_ram());
    EXPECT_GT(compte_ram(), 10000u);
    // The same stretch cut at random limits counts the same.
    const uint64_t un_coup = parex_noeuds - n0;
    const cpu65c02::EtatCpu fin = cpu;
    parex_allumer(im.data());
    n0 = parex_noeuds;
    std::mt19937 alea(11);
    while (cpu.cycles < 300000) {
        parex_executer(std::min<uint64_t>(cpu.cycles + 1 + alea() % 200, 300000));
        // Low byte only: a cut may fall between the INC of $10 and its carry.
        ASSERT_EQ((parex_noeuds - n0) & 0xFF, parex_memoire[0x10]);
    }
    EXPECT_EQ(parex_noeuds - n0, un_coup);
    EXPECT_EQ(cpu.cycles, fin.cycles);
    EXPECT_EQ(cpu.pc, fin.pc);
}

// The run function against the loop taken literally, on random images from
// random states, with the limits cut at random.
TEST(ParexExecution, MatchesOneStepPerPassOnRandomImages) {
    std::mt19937 alea(2026);
    for (int k = 0; k < 12; ++k) {
        std::vector<uint8_t> im(PAREX_TAILLE_ROM);
        for (auto& o : im) o = static_cast<uint8_t>(alea());
        parex_allumer(im.data());
        for (int i = 0; i < 0x2000; ++i) parex_memoire[i] = static_cast<uint8_t>(alea());
        cpu.p = static_cast<uint8_t>(alea() | 0x30);
        cpu.pc = static_cast<uint16_t>(alea());
        cpu.cycles = alea() % 20000;
        parex_tic = 1 + alea() % 3;
        parex_case_pressee = static_cast<int32_t>(alea() % 65) - 1;
        parex_boutons = static_cast<uint8_t>(alea());
        const std::vector<uint8_t> ram(parex_memoire, parex_memoire + 0x2000);
        const cpu65c02::EtatCpu depart = cpu;
        const uint64_t tic = parex_tic, fin = depart.cycles + 200000;
        const uint8_t verrou = parex_verrou;

        struct Fin { cpu65c02::EtatCpu cpu; std::vector<uint8_t> ram; uint64_t tic, noeuds, verrou; };
        auto derouler = [&](bool reference) {
            std::memcpy(parex_memoire, ram.data(), ram.size());
            cpu = depart;
            parex_tic = tic;
            parex_verrou = verrou;
            const uint64_t n0 = parex_noeuds;
            std::mt19937 coupes(k);
            while (cpu.cycles < fin) {
                const uint64_t limite = std::min<uint64_t>(cpu.cycles + 1 + coupes() % 30000, fin);
                if (reference) parex_aide::executer_reference(limite);
                else parex_executer(limite);
            }
            return Fin{cpu, std::vector<uint8_t>(parex_memoire, parex_memoire + 0x2000), parex_tic,
                       parex_noeuds - n0, parex_verrou};
        };
        const Fin a = derouler(false), b = derouler(true);
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu), 0);
        EXPECT_EQ(a.ram, b.ram);
        EXPECT_EQ(a.tic, b.tic);
        EXPECT_EQ(a.noeuds, b.noeuds);
        EXPECT_EQ(a.verrou, b.verrou);
    }
}
