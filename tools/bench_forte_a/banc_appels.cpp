// Built with the machine's namespace renamed: the same machine header and
// run-time pieces as the module's, a distinct machine.
#include "banc_appels.h"

#include <cstdio>
#include <cstring>

#include "banc_mesure.h"
#include "fa_machine.h"

namespace banc_appels {

namespace {

using namespace forte_a;

// CPU state just after reset, restored by each courir().
cpu65c02::EtatCpu allumage;
uint8_t image_lue[65536];


}  // namespace

// Fails on fewer than 65536 bytes; anything beyond them is ignored.
bool preparer(const char* chemin) {
    FILE* f = std::fopen(chemin, "rb");
    if (!f) return false;
    const bool ok = std::fread(image_lue, 1, sizeof image_lue, f) == sizeof image_lue;
    std::fclose(f);
    if (!ok) return false;
    // Clears everything below 0x2000, so that runs start from zeroed RAM.
    std::memset(image_lue, 0, 0x2000);
    // Must precede cpu_reset(), since a 65C02 takes its start address from the vector at 0xFFFC.
    std::memcpy(fa_memoire, image_lue, sizeof image_lue);
    cpu = {};
    ProcesseurFa::cpu_reset();
    allumage = cpu;
    return true;
}

uint64_t courir(bool traduit, uint64_t cycles, uint64_t tranche) {
    std::memcpy(fa_memoire, image_lue, sizeof image_lue);
    cpu = allumage;
    fa_tic = 0;
    const uint64_t fin = cpu.cycles + cycles;
    while (cpu.cycles < fin) {
        // The last slice is cut at fin: 250000 cycles in slices of 100000 end at 100000, 200000
        // and 250000 past the start.
        const uint64_t limite = cpu.cycles + tranche < fin ? cpu.cycles + tranche : fin;
        if (traduit) fa_executer(limite);
        else fa_interpreter_jusqua(limite);
    }
    return banc::empreinte(fa_memoire, 0x1000,
                           {cpu.a, cpu.x, cpu.y, cpu.s, cpu.p, cpu.pc, cpu.cycles, fa_tic});
}

}  // namespace banc_appels
