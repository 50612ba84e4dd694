// Emulated cycles per host second of the Forte A, in one run: the stand-in
// firmware thinking and the calls program (subroutines calling across the
// translation's chunks), each on the interpreter alone and on its own
// translation, a few rounds each, then the ratios of the calls program to
// the stand-in.
//   bench_fa_appels [CYCLES [TOURS [SEULE]]]   (default 10^9 cycles, 3 rounds)
// SEULE runs one measure alone (fi, ft, ai or at), e.g. under callgrind.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banc_appels.h"
#include "banc_mesure.h"
#include "forte_a.h"

namespace {

using namespace forte_a;

constexpr uint64_t TRANCHE = 100000;  // the module's thinking slice, 20 ms

struct Depart {
    cpu65c02::EtatCpu cpu;
    uint8_t ram[0x1000];
    EntreesSorties es;
    uint64_t tic;
};
Depart depart;

// Boots the stand-in and lets it think on 1. e4 (level infini: it never
// stops); every stand-in run starts from that state.
bool demarrer_firmware() {
    const std::string chemin = std::string(FA_FIRMWARE_DIR) + "/fa_firmware.bin";
    coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom, chemin.c_str());
    regles::Coup c;
    if (!fa_demarrer() || !regles::trouver_coup(partie.position, "e2e4", &c) || fa_jouer_coup_adverse(c, 1) != 1)
        return false;
    depart.cpu = cpu;
    std::memcpy(depart.ram, fa_memoire, sizeof depart.ram);
    depart.es = fa_es;
    depart.tic = fa_tic;
    return true;
}


uint64_t courir_firmware(bool traduit, uint64_t cycles) {
    cpu = depart.cpu;
    std::memcpy(fa_memoire, depart.ram, sizeof depart.ram);
    fa_es = depart.es;
    fa_tic = depart.tic;
    const uint64_t fin = cpu.cycles + cycles;
    while (cpu.cycles < fin) {
        const uint64_t limite = std::min(cpu.cycles + TRANCHE, fin);
        if (traduit) fa_executer(limite);
        else fa_interpreter_jusqua(limite);
    }
    return banc::empreinte(fa_memoire, 0x1000, {cpu.pc, cpu.cycles, cpu.a});
}

using banc::Mesure;
using banc::afficher;
using banc::mesurer;

}  // namespace

int main(int argc, char** argv) {
    const uint64_t cycles = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ULL;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string seule = argc > 3 ? argv[3] : "";
    if ((seule.empty() || seule[0] == 'f') && !demarrer_firmware()) {
        std::fprintf(stderr, "bench_fa_appels : le firmware de remplacement ne demarre pas\n");
        return 1;
    }
    if (!banc_appels::preparer(FA_PROGRAMME_APPELS)) {
        std::fprintf(stderr, "bench_fa_appels : image illisible %s\n", FA_PROGRAMME_APPELS);
        return 1;
    }
    Mesure fi{"firmware, interpreteur", {}}, ft{"firmware, traduction", {}}, ai{"appels, interpreteur", {}},
        at{"appels, traduction", {}};
    if (!seule.empty()) {
        Mesure& m = seule == "fi" ? fi : seule == "ft" ? ft : seule == "ai" ? ai : at;
        mesurer(m, cycles, [&] {
            return &m == &fi || &m == &ft ? courir_firmware(&m == &ft, cycles)
                                          : banc_appels::courir(&m == &at, cycles, TRANCHE);
        });
        afficher(m);
        return 0;
    }
    for (int t = 0; t < tours; ++t) {
        mesurer(fi, cycles, [&] { return courir_firmware(false, cycles); });
        mesurer(ft, cycles, [&] { return courir_firmware(true, cycles); });
        mesurer(ai, cycles, [&] { return banc_appels::courir(false, cycles, TRANCHE); });
        mesurer(at, cycles, [&] { return banc_appels::courir(true, cycles, TRANCHE); });
    }
    std::printf("%llu cycles par mesure, %d tours (mediane, plage)\n", static_cast<unsigned long long>(cycles), tours);
    for (const Mesure* m : {&fi, &ft, &ai, &at}) afficher(*m);
    std::printf("  traduction / interpreteur : firmware %.2f, appels %.2f\n", ft.mediane() / fi.mediane(),
                at.mediane() / ai.mediane());
    std::printf("  appels / firmware : traduction %.2f, interpreteur %.2f\n", at.mediane() / ft.mediane(),
                ai.mediane() / fi.mediane());
    const bool egaux = fi.empreinte == ft.empreinte && ai.empreinte == at.empreinte;
    std::printf("  etats finals traduction = interpreteur : %s\n", egaux ? "oui" : "NON");
    return egaux ? 0 : 1;
}
