// Writes the Par Excellence test images (32 KB at 0x8000) and their roots.
//   parex_images aleatoire GRAINE OCTETS IMAGE RACINES   random instructions
//       over OCTETS bytes from 0xC000, random data elsewhere, and their roots
//   parex_images niveau IMAGE                     the level-IRQ fixture
//   parex_images noeuds IMAGE                     the node-hook fixture
//   parex_images sauts IMAGE                      indirect jumps through the mirror and I/O
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "opcodes.h"

namespace {

bool ecrire(const std::string& chemin, const void* octets, size_t n) {
    FILE* f = std::fopen(chemin.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(octets, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

struct Image {
    std::vector<uint8_t> m = std::vector<uint8_t>(0x8000, 0xEA);
    void poser(uint16_t a, std::initializer_list<uint8_t> octets) {
        for (uint8_t o : octets) m[static_cast<uint16_t>(a++ - 0x8000)] = o;
    }
    void vecteur(uint16_t v, uint16_t cible) {
        m[v - 0x8000] = static_cast<uint8_t>(cible);
        m[v - 0x8000 + 1] = static_cast<uint8_t>(cible >> 8);
    }
};

// Random translatable instructions from 0xC000 on, their operands chosen to
// reach every memory class (RAM, mirror, I/O, ROM) and the page edges; the
// vectors and one start in eight as roots, 0xC8A0 among the starts.
bool aleatoire(uint64_t graine, uint32_t octets, const std::string& image, const std::string& fichier_racines) {
    using cpu65c02::Mode;
    using cpu65c02::Op;
    using cpu65c02::OPCODES;
    uint64_t x = graine * 0x9E3779B97F4A7C15ULL + 1;
    auto tirer = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    Image im;
    for (auto& o : im.m) o = static_cast<uint8_t>(tirer());
    auto adresse = [&]() -> uint16_t {
        switch (tirer() % 8) {
        case 0: case 1: return static_cast<uint16_t>(tirer() % 0x2000);
        case 2: return static_cast<uint16_t>(0x2000 + tirer() % 0x2000);
        case 3: return static_cast<uint16_t>(0x4000 + tirer() % 0x4000);
        case 4: return static_cast<uint16_t>((tirer() % 0x100) << 8 | 0xFF);  // page edges
        default: return static_cast<uint16_t>(0x8000 + tirer() % 0x8000);
        }
    };
    std::vector<uint16_t> departs;
    const uint32_t fin = 0xC000 + octets;
    uint32_t a = 0xC000;
    while (a + 3 <= fin && a + 3 <= 0xFFF0) {
        if (a < 0xC8A0 && a + 3 > 0xC8A0) {  // keep 0xC8A0 a start
            while (a < 0xC8A0) im.m[a++ - 0x8000] = 0xEA;
            continue;
        }
        uint8_t op;
        do op = static_cast<uint8_t>(tirer());
        while (OPCODES[op].op == Op::brk || OPCODES[op].op == Op::indefini);
        if (a == 0xC8A0) op = 0xE8;  // INX: the node routine runs on
        departs.push_back(static_cast<uint16_t>(a));
        im.m[a - 0x8000] = op;
        const auto& o = OPCODES[op];
        if (o.longueur == 3) {
            uint16_t w = adresse();
            if (o.op == Op::jmp || o.op == Op::jsr)
                w = o.op == Op::jsr && tirer() % 4 == 0 ? 0xC8A0 : static_cast<uint16_t>(0xC000 + tirer() % octets);
            im.m[a + 1 - 0x8000] = static_cast<uint8_t>(w);
            im.m[a + 2 - 0x8000] = static_cast<uint8_t>(w >> 8);
        } else if (o.longueur == 2 && o.mode == Mode::relatif && tirer() % 2) {
            im.m[a + 1 - 0x8000] = static_cast<uint8_t>(tirer() % 16);  // mostly short hops forward
        }
        a += o.longueur;
    }
    std::string racines;
    for (size_t k = 0; k < departs.size(); ++k)
        if (k % 8 == 0 || departs[k] == 0xC8A0) {
            char t[16];
            std::snprintf(t, sizeof t, "%04X\n", departs[k]);
            racines += t;
        }
    for (uint16_t v = 0xFFFA; v != 0; v = static_cast<uint16_t>(v + 2))
        im.vecteur(v, departs[tirer() % departs.size()]);
    return ecrire(image, im.m.data(), im.m.size()) && ecrire(fichier_racines, racines.data(), racines.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Image im;
    if (mode == "aleatoire" && argc == 6) {
        const uint32_t octets = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        if (octets < 0x400 || octets > 0x3FF0) return 2;
        return aleatoire(std::strtoull(argv[2], nullptr, 10), octets, argv[4], argv[5]) ? 0 : 1;
    }
    if (mode == "niveau" && argc == 3) {
        // LDX #FF ; TXS ; CLI ; BRA * and the handler INC $00 ; RTI.
        im.poser(0xE000, {0xA2, 0xFF, 0x9A, 0x58, 0x80, 0xFE});
        im.poser(0xE010, {0xE6, 0x00, 0x40});
        im.vecteur(0xFFFC, 0xE000);
        im.vecteur(0xFFFE, 0xE010);
        return ecrire(argv[2], im.m.data(), im.m.size()) ? 0 : 1;
    }
    if (mode == "noeuds" && argc == 3) {
        // The main loop calls the hook routine (INC $10 / $11 counts its
        // runs) with I clear; the handler calls it too, inside its window.
        im.poser(0xE000, {0xA2, 0xFF, 0x9A, 0x58, 0x20, 0xA0, 0xC8, 0xEA, 0x80, 0xFA});
        im.poser(0xE020, {0x20, 0xA0, 0xC8, 0x40});
        im.poser(0xC8A0, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x60});
        im.vecteur(0xFFFC, 0xE000);
        im.vecteur(0xFFFE, 0xE020);
        return ecrire(argv[2], im.m.data(), im.m.size()) ? 0 : 1;
    }
    if (mode == "sauts" && argc == 3) {
        // Indirect jumps whose pointers lie in the mirror and the I/O range.
        im.poser(0xE000, {0xA2, 0xFF, 0x9A,                     // LDX #FF ; TXS
                          0xA9, 0x00, 0x8D, 0x45, 0x03,         // $0345 = 00
                          0xA9, 0xE1, 0x8D, 0x46, 0x03,         // $0346 = E1
                          0xA9, 0x00, 0x8D, 0x02, 0x04,         // $0402 = 00
                          0xA9, 0xE2, 0x8D, 0x03, 0x04,         // $0403 = E2
                          0xA9, 0x00, 0x8D, 0xFF, 0x1F,         // $1FFF = 00
                          0x6C, 0x45, 0x23});                   // JMP ($2345): E100
        im.poser(0xE100, {0xA2, 0x04, 0x7C, 0xFE, 0x23});       // LDX #4 ; JMP ($23FE,X): E200
        im.poser(0xE200, {0xA2, 0x01, 0x7C, 0xFE, 0x3F});       // LDX #1 ; JMP ($3FFE,X): $1FFF, $4000
        im.poser(0xE300, {0x40});
        im.vecteur(0xFFFC, 0xE000);
        im.vecteur(0xFFFE, 0xE300);
        return ecrire(argv[2], im.m.data(), im.m.size()) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: parex_images aleatoire GRAINE OCTETS IMAGE RACINES | niveau IMAGE | noeuds IMAGE | sauts IMAGE\n");
    return 2;
}
