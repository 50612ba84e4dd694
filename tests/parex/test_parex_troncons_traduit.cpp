// The translation of the image shaped as the real program's stretches
// (seed PAREX_GRAINE_TRONCONS): its starts are the stretches', in the bitmap,
// the chunk table and the switch alike, and a run from power-on stays native
// but for the handler in the gap.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "essais_fichiers.h"
#include "parex_execution.h"
#include "parex_troncons.h"

using namespace parex;

namespace {

std::vector<uint8_t> lire_image() { return essais::lire_octets(PAREX_IMAGE_ESSAI, PAREX_TAILLE_ROM); }

std::vector<uint8_t> vu(0x10000);

}  // namespace

TEST(ParexTroncons, BitmapTableAndSwitchHoldTheStretchesStarts) {
    const parex_troncons::Image im = parex_troncons::image_troncons(PAREX_GRAINE_TRONCONS);
    ASSERT_EQ(lire_image(), im.rom) << PAREX_IMAGE_ESSAI;
    parex_allumer(im.rom.data());
    std::vector<uint16_t> departs;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const bool bit = parex_traduite(static_cast<uint16_t>(a)) != 0;
        ASSERT_EQ(bit, parex_bloc_par_pc[a] != 255) << std::hex << a;
        // With no budget the switch stops at a start's budget test; any
        // other PC goes to the fallback loop.
        cpu.pc = static_cast<uint16_t>(a);
        cpu.cycles = 100;
        parex_tic = 1;
        const uint64_t passages = parex_passages;
        parex_bloc_0(cpu.cycles);
        ASSERT_EQ(parex_passages == passages, bit) << std::hex << a;
        ASSERT_EQ(cpu.pc, a);
        if (bit) departs.push_back(static_cast<uint16_t>(a));
    }
    EXPECT_EQ(departs, im.departs);
    EXPECT_EQ(departs.size(), 6715u);
}

// From power-on: the share of instructions the fallback loop ran (the masked
// steps of the IRQ windows aside) and the share of starts run at least once.
TEST(ParexTroncons, RunFromPowerOnIsNativeAndReachesMostStarts) {
    const parex_troncons::Image im = parex_troncons::image_troncons(PAREX_GRAINE_TRONCONS);
    const uint64_t cycles = PAREX_CYCLES_ESSAI;
    parex_allumer(im.rom.data());
    const uint64_t i0 = parex_instructions;
    parex_secours(cycles, PAREX_NOEUD_ESSAI, [](uint16_t pc) {
        vu[pc] = 1;
        return false;
    });
    const uint64_t toutes = parex_instructions - i0;
    size_t atteints = 0;
    for (uint16_t a : im.departs) atteints += vu[a];

    parex_allumer(im.rom.data());
    const uint64_t i1 = parex_instructions;
    while (cpu.cycles < cycles) parex_executer(cycles);
    const uint64_t interpretees = parex_instructions - i1;

    const double natif = 1.0 - static_cast<double>(interpretees) / static_cast<double>(toutes);
    const double part = static_cast<double>(atteints) / static_cast<double>(im.departs.size());
    std::printf("natif %.4f (%llu interpretees sur %llu), departs atteints %.4f (%zu sur %zu)\n", natif,
                static_cast<unsigned long long>(interpretees), static_cast<unsigned long long>(toutes), part, atteints,
                im.departs.size());
    EXPECT_GE(natif, 0.99);
    EXPECT_GE(part, 0.8);
}
