// The hand-written part of the Par Excellence run function: the interpreter
// fallback loop and the masked step, shared by the empty translation and the
// generated one. Both work on cpu, which must be current when they start.
#pragma once

#include "parex_machine.h"

namespace parex {

// Fallback loop from a PC that is not a translated start. Interprets with
// the IRQ window rule until the PC reaches a start (returns 1: the caller
// reloads and dispatches) or the limit (returns 0, cpu current).
// traduite(pc) must be inlinable; noeud is the node hook's address.
template <class Traduite>
PAREX_CHAUD int parex_secours(uint64_t limite, uint16_t noeud, Traduite traduite) {
    ++parex_passages;
    for (;;) {
        if (cpu.cycles >= limite) return 0;
        const uint64_t t = parex_tic;
        const uint64_t debut = parex_fenetre_debut(t);
        if (cpu.cycles < debut) {
            if (cpu.pc == noeud) {
                ++parex_noeuds;
                ProcesseurParex::cpu_interpreter();
                ++parex_instructions;
            } else {
                // The stretch up to the window runs in one go: every boundary
                // still meets the limit, the hook and the bitmap.
                parex_instructions += ProcesseurParex::cpu_executer_jusqua(
                    debut < limite ? debut : limite,
                    [noeud, &traduite](uint16_t pc) { return pc == noeud || traduite(pc); });
            }
        } else if (cpu.cycles < parex_fenetre_fin(t)) {
            if (cpu.p & 0x04) {
                if (cpu.pc == noeud) ++parex_noeuds;
                ProcesseurParex::cpu_interpreter();
                ++parex_instructions;
            } else {
                parex_irq();
            }
        } else {
            parex_tic = t + 1;
        }
        if (traduite(cpu.pc)) return 1;
    }
}

// What a generated translation calls, with its node hook address noeud.
// The fallback loop over the build's bitmap:
template <uint16_t noeud>
[[gnu::noinline]] int parex_repli(uint64_t limite) {
    return parex_secours(limite, noeud,
                         [](uint16_t pc) { return ((parex_traduites[pc >> 3] >> (pc & 7)) & 1) != 0; });
}

// One instruction interpreted inside an open window with I set, cpu written
// back by the caller; counted by neither parex_passages nor parex_instructions.
template <uint16_t noeud>
[[gnu::noinline, gnu::cold]] void parex_pas_masque() {
    if (cpu.pc == noeud) ++parex_noeuds;
    ProcesseurParex::cpu_interpreter();
}

// The hook in the translated instruction at noeud: no write-back around it,
// so bus calls keep seeing the count of the last reload.
PAREX_CHAUD void parex_compter_noeud() { ++parex_noeuds; }

// min(limite, start of the current tick's window).
PAREX_CHAUD uint64_t parex_budget(uint64_t limite) {
    const uint64_t debut = parex_fenetre_debut(parex_tic);
    return debut < limite ? debut : limite;
}

}  // namespace parex
