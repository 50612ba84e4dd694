// Built with the machine's namespace renamed: the same machine header and
// run-time pieces as the module's, a distinct machine.
#include "banc_appels.h"

#include <cstdio>
#include <cstring>

#include "fa_machine.h"

namespace banc_appels {

namespace {

using namespace forte_a;

cpu65c02::EtatCpu allumage;
uint8_t image_lue[65536];


}  // namespace

bool preparer(const char* chemin) {
    FILE* f = std::fopen(chemin, "rb");
    if (!f) return false;
    const bool ok = std::fread(image_lue, 1, sizeof image_lue, f) == sizeof image_lue;
    std::fclose(f);
    if (!ok) return false;
    std::memset(image_lue, 0, 0x2000);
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
        const uint64_t limite = cpu.cycles + tranche < fin ? cpu.cycles + tranche : fin;
        if (traduit) fa_executer(limite);
        else fa_interpreter_jusqua(limite);
    }
    uint64_t h = 0xcbf29ce484222325ULL;
    const auto melanger = [&](uint64_t v) {
        h ^= v;
        h *= 0x100000001b3ULL;
    };
    for (uint32_t a = 0; a < 0x1000; ++a) melanger(fa_memoire[a]);
    for (uint64_t v : {uint64_t{cpu.a}, uint64_t{cpu.x}, uint64_t{cpu.y}, uint64_t{cpu.s}, uint64_t{cpu.p},
                       uint64_t{cpu.pc}, cpu.cycles, fa_tic})
        melanger(v);
    return h;
}

}  // namespace banc_appels
