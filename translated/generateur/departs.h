// Instruction starts: roots, closure over static control flow, chunk cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "description.h"

namespace traducteur {

// The machine's address space as the image fills it; octet[a] is meaningful
// only where the image has a byte (present[a]).
struct Espace {
    std::vector<uint8_t> octet = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> present = std::vector<uint8_t>(0x10000, 0);
};

Espace charger_espace(const Description& d, const std::vector<uint8_t>& image);
Classe classe_de(const Description& d, uint32_t adresse);
uint16_t mot(const Espace& e, uint16_t adresse);

// Roots: the targets of the description's vectors and table words, then the
// extra ones.
std::vector<uint16_t> racines(const Description& d, const Espace& e, const std::vector<uint16_t>& supplement);

// Sorted starts reached from the roots. An address is a start when its whole
// instruction lies in the translatable range, ROM bytes of the image, and its
// opcode is translated (BRK and the undefined opcodes are not).
std::vector<uint16_t> fermeture(const Description& d, const Espace& e, const std::vector<uint16_t>& racines);

// The instruction starts of the description's stretches, ascending, when the
// image matches them: each stretch decodes to its count of instructions
// ending on its last byte, the last of its kind, every instruction one that
// is translated, every direct target (JSR, JMP abs, BRA, branches, BBR/BBS)
// a start of the stretches. Otherwise none, and ecart says the first miss.
std::vector<uint16_t> departs_des_troncons(const Description& d, const Espace& e, std::string& ecart);

// The start set the generator uses: the stretches when the image matches
// them, else the closure from the roots and the extra ones.
struct Choix {
    std::vector<uint16_t> departs;
    bool troncons = false;
    std::string ecart;  // why the stretches were not used, when the description has some
};
Choix choisir_departs(const Description& d, const Espace& e, const std::vector<uint16_t>& supplement);

// Chunk of each start, in order: start j goes to chunk j / ceil(N / K).
std::vector<int> decouper(size_t nb_departs, int nb_blocs);

// Extra roots: one address a line, hexadecimal, either alone ("C000",
// "0xC000", "$C000") or as an ld65 label line ("al 00C000 .nom").
std::vector<uint16_t> lire_racines(const std::string& texte);

}  // namespace traducteur
