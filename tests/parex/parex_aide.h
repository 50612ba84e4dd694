// Test helpers: tiny 65C02 programs on the Par Excellence, powered on as the
// boot does, and a literal one-step-per-pass fallback run as the reference.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "parex_execution.h"

namespace parex_aide {

// A 32 KB image (index 0 = 0x8000) with the reset and IRQ vectors set.
inline std::vector<uint8_t> image_vide(uint16_t reset, uint16_t irq) {
    std::vector<uint8_t> im(parex::PAREX_TAILLE_ROM, 0xEA);
    im[0x7FFC] = static_cast<uint8_t>(reset & 0xFF);
    im[0x7FFD] = static_cast<uint8_t>(reset >> 8);
    im[0x7FFE] = static_cast<uint8_t>(irq & 0xFF);
    im[0x7FFF] = static_cast<uint8_t>(irq >> 8);
    return im;
}

inline void poser(std::vector<uint8_t>& im, uint16_t adresse, std::initializer_list<uint8_t> octets) {
    for (uint8_t o : octets) im[static_cast<uint16_t>(adresse++ - 0x8000)] = o;
}

// The fallback loop taken literally: one interpreter call, IRQ entry or
// tick advance per pass, nothing translated.
inline void executer_reference(uint64_t limite, uint16_t noeud = 0xC8A0) {
    using namespace parex;
    ++parex_passages;
    for (;;) {
        if (cpu.cycles >= limite) return;
        const uint64_t t = parex_tic;
        if (cpu.cycles < parex_fenetre_debut(t) || (cpu.cycles < parex_fenetre_fin(t) && (cpu.p & 0x04))) {
            if (cpu.pc == noeud) ++parex_noeuds;
            ProcesseurParex::cpu_interpreter();
            ++parex_instructions;
        } else if (cpu.cycles < parex_fenetre_fin(t)) {
            parex_irq();
        } else {
            ++parex_tic;
        }
    }
}

}  // namespace parex_aide
