// The Par Excellence's start set on images shaped as the real program's
// stretches, at generator level: the stretches when the image matches their
// table, the closure when it misses it by one instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "departs.h"
#include "parex_troncons.h"

namespace {

using namespace traducteur;

// Dereferences the lookup unchecked, so a description must be registered under this name.
const Description& parex() { return *trouver_description("parex"); }

Espace espace(const std::vector<uint8_t>& rom) { return charger_espace(parex(), rom); }

TEST(ParexTroncons, ShapedImageGivesTheStretchesAndNotTheClosure) {
    for (uint64_t graine : {1u, 2u, 3u}) {
        SCOPED_TRACE(graine);
        const parex_troncons::Image im = parex_troncons::image_troncons(graine);
        const Espace e = espace(im.rom);
        std::string ecart;
        EXPECT_EQ(departs_des_troncons(parex(), e, ecart), im.departs) << ecart;
        // Asserted before front() and back(), which need a non-empty vector.
        ASSERT_EQ(im.departs.size(), 6715u);
        EXPECT_EQ(im.departs.front(), 0x8002);
        EXPECT_EQ(im.departs.back(), 0xFC72);

        // Extra roots do not change the set; the closure alone misses the
        // handlers reached through the jump table and what they call.
        const Choix c = choisir_departs(parex(), e, {0xB000, 0x9000});
        EXPECT_TRUE(c.troncons);
        EXPECT_EQ(c.departs, im.departs);
        const std::vector<uint16_t> f = fermeture(parex(), e, racines(parex(), e, {}));
        // Below 6000 of the 6715 starts, the closure misses more than 715; the lower bound shows
        // that it still follows a good part of the code.
        EXPECT_LT(f.size(), 6000u);
        EXPECT_GT(f.size(), 1000u);
    }
}

// One patch: octets overwrite the image from the CPU address adresse onwards.
struct Retouche {
    const char* nom;
    uint16_t adresse;
    std::vector<uint8_t> octets;
    bool suit;  // the image still matches the table
};

TEST(ParexTroncons, ImageMissingTheTableByOneInstructionFallsBackToTheClosure) {
    const parex_troncons::Image im = parex_troncons::image_troncons(1);
    // Gives the address after w as an operand, low byte first, so a carry reaches the high byte:
    // 0x90FF becomes 00 91.
    auto plus_un = [](uint16_t w) {
        ++w;
        return std::vector<uint8_t>{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    };
    // The operand follows the opcode, low byte first; the ROM's first byte sits at 0x8000, hence
    // the subtraction.
    const uint16_t jmp = static_cast<uint16_t>(im.rom[im.jmp_abs + 1 - 0x8000] | im.rom[im.jmp_abs + 2 - 0x8000] << 8);
    std::vector<uint8_t> jmp_decale = {0x4C};
    for (uint8_t o : plus_un(jmp)) jmp_decale.push_back(o);
    // The length cases keep the byte count and change only the instruction count: the two-byte ADC
    // # becomes two one-byte INC A. Relative targets count from the next instruction: the branch
    // at 0x8009 goes to 0x800B + 2 = 0x800D, and the BBR at 0x800F to 0x8012 - 1 = 0x8011, its own
    // last byte.
    const std::vector<Retouche> cas = {
        {"a data byte outside the stretches", 0x9000, {0x00, 0x02}, true},
        {"a handler's address in the jump table", 0xA000, {0x00, 0x90}, true},
        {"stretch 1 one instruction long (ADC # as two INC A)", 0x8005, {0x1A, 0x1A}, false},
        {"stretch 1 one instruction short (TXA, ASL A as LDA #)", 0x8013, {0xA9, 0x0A}, false},
        {"an undefined opcode", 0x8016, {0x03}, false},
        {"STP", 0x8016, {0xDB}, false},
        {"stretch 1 closed by RTI", 0x8018, {0x40}, false},
        {"stretch 3 closed by JMP (abs,X)", 0xD26F, {0x7C}, false},
        {"stretch 6 closed by JMP (abs)", 0xEE3C, {0x6C}, false},
        {"a branch into an operand", 0x8009, {0x90, 0x02}, false},
        {"a BBR into its own operand", 0x800F, {0x1F, 0x12, 0xFF}, false},
        {"a JSR into an operand", 0x800C, {0x20, 0xA1, 0xC8}, false},
        {"a JSR into a gap", 0x800C, {0x20, 0x00, 0xB0}, false},
        {"a JMP abs into an operand", im.jmp_abs, jmp_decale, false},
        {"a BRA into an operand", im.bra, {0x80, static_cast<uint8_t>(im.rom[im.bra + 1 - 0x8000] + 1)}, false},
    };
    for (const Retouche& r : cas) {
        SCOPED_TRACE(r.nom);
        // A fresh copy for each case, so that patches do not add up and a mismatch comes from this
        // one alone.
        std::vector<uint8_t> rom = im.rom;
        for (size_t k = 0; k < r.octets.size(); ++k) rom[r.adresse + k - 0x8000] = r.octets[k];
        const Espace e = espace(rom);
        // No extra roots here, so the expected closure below starts from the same empty list.
        const Choix c = choisir_departs(parex(), e, {});
        EXPECT_EQ(c.troncons, r.suit) << c.ecart;
        if (r.suit) {
            EXPECT_EQ(c.departs, im.departs);
        } else {
            // A fallback must also give its reason.
            EXPECT_FALSE(c.ecart.empty());
            EXPECT_EQ(c.departs, fermeture(parex(), e, racines(parex(), e, {})));
        }
    }
}

}  // namespace
