// The run-time pieces that the Forte A translation calls: the interpreter
// fallback and the single masked step. Every translation, the empty one
// included, links them.
#include "fa_machine.h"

namespace forte_a {

void fa_pas_interprete() { ProcesseurFa::cpu_interpreter(); }

int fa_repli(uint64_t limite) {
    ++fa_passages;
    const auto traduite = [](uint16_t pc) { return (fa_traduites[pc >> 3] >> (pc & 7)) & 1; };
    for (;;) {
        if (cpu.cycles >= limite) return 0;
        const uint64_t d = fa_debut_irq(fa_tic);
        if (cpu.cycles < d) {
            // Up to the window or the limit, stopping at the first translated
            // start; with nothing translated there is nothing to look for.
            const uint64_t fin = d < limite ? d : limite;
            fa_instructions += fa_traduction_presente ? ProcesseurFa::cpu_executer_jusqua(fin, traduite)
                                                      : ProcesseurFa::cpu_executer(fin);
        } else if (cpu.cycles >= d + FA_DUREE_IRQ) {
            ++fa_tic;
        } else if (cpu.p & 0x04) {
            ProcesseurFa::cpu_interpreter();
            ++fa_instructions;
        } else {
            fa_irq();
        }
        if (traduite(cpu.pc)) return 1;
    }
}

}  // namespace forte_a
