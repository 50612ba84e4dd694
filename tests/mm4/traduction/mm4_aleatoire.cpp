// Writes a random 32 KB MM IV program and its instruction starts as extra
// roots, for the translation tests: 3 KB of random translatable
// instructions laid end to end from 0x8000 (then JMP $8000), their operands aimed at RAM, the I/O window, the
// filler and the ROM, branch, jump and call targets on instruction starts;
// the reset vector at 0x8000, the NMI on a handler (INC $10, RTI) and the
// IRQ/BRK vector on 0x8000.
//   mm4_aleatoire GRAINE IMAGE RACINES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "opcodes.h"

using cpu65c02::Mode;
using cpu65c02::Op;
using cpu65c02::OPCODES;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage : mm4_aleatoire GRAINE IMAGE RACINES\n");
        return 2;
    }
    std::mt19937 alea(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
    auto entre = [&](uint32_t n) { return static_cast<uint32_t>(alea() % n); };
    auto adresse = [&]() -> uint16_t {
        const uint32_t choix = entre(10);
        if (choix < 5) return static_cast<uint16_t>(entre(0x2000));
        if (choix < 7) return static_cast<uint16_t>(0x2000 + entre(0x2000));
        if (choix < 8) return static_cast<uint16_t>(0x4000 + entre(0x4000));
        return static_cast<uint16_t>(0x8000 + entre(0x8000));
    };
    std::vector<uint8_t> rom(0x8000, 0x00);
    std::vector<uint16_t> departs;
    const uint16_t gestionnaire = 0xFF00;
    uint32_t a = 0x8000;
    while (a + 3 <= 0x8C00) {
        uint8_t code;
        do code = static_cast<uint8_t>(alea());
        while (OPCODES[code].op == Op::brk || OPCODES[code].op == Op::indefini ||
               ((OPCODES[code].op == Op::rts || OPCODES[code].op == Op::rti) && entre(4) != 0));
        departs.push_back(static_cast<uint16_t>(a));
        rom[a - 0x8000] = code;
        const uint16_t w = adresse();
        if (OPCODES[code].longueur >= 2) rom[a + 1 - 0x8000] = static_cast<uint8_t>(OPCODES[code].longueur == 2 ? alea() : w);
        if (OPCODES[code].longueur == 3) rom[a + 2 - 0x8000] = static_cast<uint8_t>(w >> 8);
        a += OPCODES[code].longueur;
    }
    rom[a - 0x8000] = 0x4C;  // JMP $8000: the last instruction runs on into no BRK
    rom[a + 1 - 0x8000] = 0x00;
    rom[a + 2 - 0x8000] = 0x80;
    departs.push_back(static_cast<uint16_t>(a));
    // Targets on starts: branches near, jumps and calls anywhere.
    for (size_t i = 0; i < departs.size(); ++i) {
        const uint16_t d = departs[i];
        const auto& o = OPCODES[rom[d - 0x8000]];
        if (o.op == Op::branche || o.op == Op::bra || o.op == Op::bbr || o.op == Op::bbs) {
            const long k = static_cast<long>(i) + static_cast<long>(entre(21)) - 10;
            const size_t j = k >= 0 && k < static_cast<long>(departs.size()) ? static_cast<size_t>(k) : i;
            const uint16_t suite = static_cast<uint16_t>(d + o.longueur);
            const int ecart = static_cast<int>(departs[j]) - static_cast<int>(suite);
            rom[d + o.longueur - 1 - 0x8000] = static_cast<uint8_t>(ecart >= -128 && ecart <= 127 ? ecart : 0);
        } else if (o.op == Op::jmp || o.op == Op::jsr) {
            const uint16_t cible = departs[entre(static_cast<uint32_t>(departs.size()))];
            rom[d + 1 - 0x8000] = static_cast<uint8_t>(cible);
            rom[d + 2 - 0x8000] = static_cast<uint8_t>(cible >> 8);
        }
    }
    const uint8_t nmi[] = {0xE6, 0x10, 0x40};
    for (int i = 0; i < 3; ++i) rom[gestionnaire - 0x8000 + i] = nmi[i];
    rom[0x7FFA] = static_cast<uint8_t>(gestionnaire);
    rom[0x7FFB] = static_cast<uint8_t>(gestionnaire >> 8);
    rom[0x7FFC] = 0x00; rom[0x7FFD] = 0x80;
    rom[0x7FFE] = 0x00; rom[0x7FFF] = 0x80;
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(rom.data(), 1, rom.size(), f) != rom.size() || std::fclose(f) != 0) return 1;
    FILE* r = std::fopen(argv[3], "w");
    if (!r) return 1;
    for (uint16_t d : departs) std::fprintf(r, "%04X\n", d);
    return std::fclose(r) == 0 ? 0 : 1;
}
