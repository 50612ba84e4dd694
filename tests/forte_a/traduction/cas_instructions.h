// The instruction test image: every opcode in each of its addressing forms,
// with operands chosen to reach every memory class and window of the Forte A
// (RAM, the I/O page, ROM, windows across them, wraps), branches and jumps
// to translated, other and untranslated targets, a few small programs for
// the chunk frame, and the routines the exhaustive ADC/SBC test runs. The
// image tool writes it, the tests read the same list.
#pragma once

#include <cstdint>
#include <vector>

#include "opcodes.h"

namespace fa_essai {

struct Cas {
    uint16_t adresse;
    uint8_t octets[3];
};

// Small programs at fixed addresses.
constexpr uint16_t BOUCLE_SUR_ELLE = 0xF000;   // BRA *
constexpr uint16_t BOUCLE_CLI = 0xF010;        // CLI, NOPs, BRA back
constexpr uint16_t BOUCLE_SEI = 0xF020;        // SEI, NOPs, BRA back
constexpr uint16_t BOUCLE_APPEL = 0xF030;      // INC, JSR, BRA back (the reset target)
constexpr uint16_t ROUTINE_IRQ = 0xF050;       // PHA, INC, PLA, RTI
constexpr uint16_t ADC_ZP = 0xF100;            // ADC $10
constexpr uint16_t SBC_ZP = 0xF108;            // SBC $10
constexpr uint16_t DONNEES_ROM = 0xE000;       // ROM bytes the operands read

inline std::vector<Cas> cas_instructions() {
    using cpu65c02::Mode;
    using cpu65c02::Op;
    std::vector<Cas> cas;
    uint16_t curseur = 0x2000;
    auto ajouter = [&](uint8_t op, uint8_t b1, uint8_t b2) {
        cas.push_back(Cas{curseur, {op, b1, b2}});
        curseur = static_cast<uint16_t>(curseur + 7);  // every low byte comes round, branches at page ends too
    };
    for (unsigned op = 0; op < 256; ++op) {
        const auto& o = cpu65c02::OPCODES[op];
        const uint8_t c = static_cast<uint8_t>(op);
        std::vector<uint16_t> operandes;
        switch (o.mode) {
        case Mode::implicite: operandes = {0}; break;
        case Mode::immediat: operandes = {0x00, 0x7F, 0x80, 0xFF, 0x3C}; break;
        case Mode::zp: operandes = {0x10, 0xFF}; break;
        case Mode::zp_x: case Mode::zp_y: operandes = {0x10, 0xF0}; break;
        case Mode::ind_zp_x: case Mode::ind_zp_y: case Mode::ind_zp: operandes = {0x20, 0xFF}; break;
        case Mode::abs:
            if (o.op == Op::jsr || o.op == Op::jmp) operandes = {0x2000, 0x2003, 0x0300, 0x1E00, 0xE001};
            else operandes = {0x0234, 0x0FFF, 0x1000, 0x1C00, 0x1E00, 0x1F00, 0xE005, 0xFFFF};
            break;
        case Mode::abs_x: case Mode::abs_y:
            operandes = {0x0200, 0x02F0, 0x0FF0, 0x1E00, 0x1FF0, 0xE000, 0xE0F8, 0xFFF0};
            break;
        case Mode::ind_abs: operandes = {0x0230, 0x02FF, 0x1E00, DONNEES_ROM + 0x10, 0xFFFF}; break;
        case Mode::ind_abs_x: operandes = {0x0230, 0x0FF8, 0x1DFF, DONNEES_ROM + 0x20, 0xFFF0}; break;
        case Mode::relatif: operandes = {0x00, 0x03, 0x7F, 0x80, 0xFE, 0xEE}; break;
        case Mode::zp_relatif: operandes = {0x1000, 0x1080, 0x10FD, 0xFF05}; break;  // zp, displacement
        }
        for (uint16_t v : operandes) {
            if (o.mode == Mode::zp_relatif) ajouter(c, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
            else ajouter(c, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8));
        }
    }
    return cas;
}

// The image: cases padded with NOPs, ROM data, the programs, the vectors.
inline std::vector<uint8_t> image_instructions() {
    std::vector<uint8_t> m(65536, 0xEA);
    for (const Cas& c : cas_instructions())
        for (int i = 0; i < 3; ++i) m[static_cast<uint16_t>(c.adresse + i)] = c.octets[i];
    uint32_t x = 12345;
    for (uint32_t a = DONNEES_ROM; a < DONNEES_ROM + 0x1000; ++a) {
        x = x * 1103515245u + 12345u;
        m[a] = static_cast<uint8_t>(x >> 16);
    }
    auto poser = [&](uint16_t a, std::initializer_list<uint8_t> o) {
        for (uint8_t b : o) m[a++] = b;
    };
    poser(BOUCLE_SUR_ELLE, {0x80, 0xFE});
    poser(BOUCLE_CLI, {0x58, 0xEA, 0xEA, 0xEA, 0xEA, 0x80, 0xF9});
    poser(BOUCLE_SEI, {0x78, 0xEA, 0xEA, 0x80, 0xFB});
    poser(BOUCLE_APPEL, {0xE6, 0x10, 0x20, 0x40, 0xF0, 0x80, 0xF9});
    poser(0xF040, {0xA5, 0x10, 0x69, 0x01, 0x85, 0x11, 0x60});
    poser(ROUTINE_IRQ, {0x48, 0xE6, 0x12, 0x68, 0x40});
    poser(ADC_ZP, {0x65, 0x10, 0x80, 0xFE});
    poser(SBC_ZP, {0xE5, 0x10, 0x80, 0xFE});
    poser(0xFFFA, {0x50, 0xF0, BOUCLE_APPEL & 0xFF, BOUCLE_APPEL >> 8, ROUTINE_IRQ & 0xFF, ROUTINE_IRQ >> 8});
    return m;
}

}  // namespace fa_essai
