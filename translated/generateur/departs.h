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

// Chunk of each start, in order: start j goes to chunk j / ceil(N / K).
std::vector<int> decouper(size_t nb_departs, int nb_blocs);

// Extra roots: one address a line, hexadecimal, either alone ("C000",
// "0xC000", "$C000") or as an ld65 label line ("al 00C000 .nom").
std::vector<uint16_t> lire_racines(const std::string& texte);

}  // namespace traducteur
