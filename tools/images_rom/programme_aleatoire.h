// Well-formed random 65C02 programs for the three machines' ROM images, from
// a seed: defined opcodes only, every direct target on an instruction start,
// counted loops, a tree of subroutines, JMP (abs) and JMP (abs,X) through
// RAM and ROM pointers, accesses into and across the I/O range, an
// interrupt handler that the main code lets in at times. What differs
// between the machines is data (Machine).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace images_rom {

struct Machine {
    std::string nom;
    uint32_t taille_image;        // bytes of the file
    uint32_t adresse_image;       // address of its first byte
    uint32_t rom_debut;           // mapped ROM, up to 0xFFFF; the code starts here
    uint32_t ram_fin;             // RAM from 0x0000
    uint32_t miroir_debut = 0, miroir_fin = 0;  // RAM mirror (address & ram_fin), none when 0
    uint32_t es_debut, es_fin;    // I/O range
    std::vector<uint16_t> ports;  // I/O addresses the hardware decodes
    uint32_t vide_debut = 0, vide_fin = 0;  // constant filler below the ROM, none when 0
    bool nmi = false;             // the interrupt: periodic NMI, else the IRQ window
    uint16_t noeud = 0;           // a subroutine placed at this address, called often
    std::vector<uint16_t> mots;   // words that must hold an instruction start
};

// forte_a, mm4, parex; null for another name.
const Machine* trouver_machine(const std::string& nom);

struct Programme {
    std::vector<uint8_t> image;     // the whole file
    std::vector<uint16_t> racines;  // every instruction start but those left to the interpreter
    uint32_t instructions = 0;      // instructions laid out
};

// About instructions instructions from the ROM's start; throws
// std::runtime_error when they do not fit.
Programme generer(const Machine& m, uint64_t graine, uint32_t instructions);

// One hexadecimal address a line.
std::string texte_racines(const std::vector<uint16_t>& racines);

}  // namespace images_rom
