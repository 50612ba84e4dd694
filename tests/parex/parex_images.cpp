// Writes the Par Excellence fixture images (32 KB at 0x8000).
//   parex_images niveau IMAGE                     the level-IRQ fixture
//   parex_images noeuds IMAGE                     the node-hook fixture
//   parex_images sauts IMAGE                      indirect jumps through the mirror and I/O
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "essais_fichiers.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Image im;
    if (mode == "niveau" && argc == 3) {
        // LDX #FF ; TXS ; CLI ; BRA * and the handler INC $00 ; RTI.
        im.poser(0xE000, {0xA2, 0xFF, 0x9A, 0x58, 0x80, 0xFE});
        im.poser(0xE010, {0xE6, 0x00, 0x40});
        im.vecteur(0xFFFC, 0xE000);
        im.vecteur(0xFFFE, 0xE010);
        return essais::ecrire_fichier(argv[2], im.m.data(), im.m.size()) ? 0 : 1;
    }
    if (mode == "noeuds" && argc == 3) {
        // The main loop calls the hook routine (INC $10 / $11 counts its
        // runs) with I clear; the handler calls it too, inside its window.
        im.poser(0xE000, {0xA2, 0xFF, 0x9A, 0x58, 0x20, 0xA0, 0xC8, 0xEA, 0x80, 0xFA});
        im.poser(0xE020, {0x20, 0xA0, 0xC8, 0x40});
        im.poser(0xC8A0, {0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x60});
        im.vecteur(0xFFFC, 0xE000);
        im.vecteur(0xFFFE, 0xE020);
        return essais::ecrire_fichier(argv[2], im.m.data(), im.m.size()) ? 0 : 1;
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
        return essais::ecrire_fichier(argv[2], im.m.data(), im.m.size()) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: parex_images niveau IMAGE | noeuds IMAGE | sauts IMAGE\n");
    return 2;
}
