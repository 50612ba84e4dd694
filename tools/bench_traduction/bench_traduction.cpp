// Emulated cycles per host second of translations of the real programs'
// size, each beside the interpreter over the same run from power-on, in one
// run: a Par Excellence image laid out as its program's nine stretches
// (6,715 starts) and a random MM IV program of 10,500 instructions, both
// translated and compiled as the ROM folder's images are.
//   bench_traduction [CYCLES [TOURS]]   (default 3*10^8 cycles, 5 rounds)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "banc_mesure.h"
#include "essais_fichiers.h"
#include "mm4_pilote.h"
#include "parex_execution.h"

namespace {

using banc::Mesure;

// The modules' slices: the Par Excellence's shortest run (25 ms), the
// MM IV's thinking slice (20 ms).
constexpr uint64_t TRANCHE_PAREX = 125000;
constexpr uint64_t TRANCHE_MM4 = 98304;
// The node hook's address, as in the translation.
constexpr uint16_t NOEUD_PAREX = 0xC8A0;

std::vector<uint8_t> image_parex, image_mm4;

uint64_t courir_parex(bool traduit, uint64_t cycles) {
    using namespace parex;
    parex_allumer(image_parex.data());
    const uint64_t noeuds = parex_noeuds;
    const uint64_t fin = cpu.cycles + cycles;
    while (cpu.cycles < fin) {
        const uint64_t limite = cpu.cycles + TRANCHE_PAREX < fin ? cpu.cycles + TRANCHE_PAREX : fin;
        if (traduit) parex_executer(limite);
        else parex_secours(limite, NOEUD_PAREX, [](uint16_t) { return false; });
    }
    return banc::empreinte(parex_memoire, 0x10000,
                           {cpu.a, cpu.x, cpu.y, cpu.s, cpu.p, cpu.pc, cpu.cycles, parex_tic, parex_noeuds - noeuds});
}

uint64_t courir_mm4(bool traduit, uint64_t cycles) {
    using namespace mm4;
    mm4_pilote::allumer(image_mm4);
    const uint64_t fin = cpu.cycles + cycles;
    while (cpu.cycles < fin) {
        const uint64_t limite = cpu.cycles + TRANCHE_MM4 < fin ? cpu.cycles + TRANCHE_MM4 : fin;
        if (traduit) mm4_executer(limite);
        else mm4_executer_interprete(limite);
    }
    return banc::empreinte(mm4_memoire, 0x10000, {cpu.a, cpu.x, cpu.y, cpu.s, cpu.p, cpu.pc, cpu.cycles});
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t cycles = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000000ULL;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 5;
    image_parex = essais::lire_octets(BANC_IMAGE_PAREX, parex::PAREX_TAILLE_ROM);
    image_mm4 = essais::lire_octets(BANC_IMAGE_MM4, mm4::MM4_TAILLE_ROM);
    if (image_parex.empty() || image_mm4.empty() || tours < 1) {
        std::fprintf(stderr, "bench_traduction : image illisible (%s, %s) ou aucun tour\n", BANC_IMAGE_PAREX,
                     BANC_IMAGE_MM4);
        return 1;
    }
    Mesure pi{"Par Excellence troncons, interpreteur", {}}, pt{"Par Excellence troncons, traduction", {}},
        mi{"MM IV 10500 instructions, interpreteur", {}}, mt{"MM IV 10500 instructions, traduction", {}};
    for (int t = 0; t < tours; ++t) {
        banc::mesurer(pi, cycles, [&] { return courir_parex(false, cycles); });
        banc::mesurer(pt, cycles, [&] { return courir_parex(true, cycles); });
        banc::mesurer(mi, cycles, [&] { return courir_mm4(false, cycles); });
        banc::mesurer(mt, cycles, [&] { return courir_mm4(true, cycles); });
    }
    std::printf("%llu cycles par mesure, %d tours (mediane, plage)\n", static_cast<unsigned long long>(cycles), tours);
    for (const Mesure* m : {&pi, &pt, &mi, &mt}) banc::afficher(*m);
    std::printf("  traduction / interpreteur : Par Excellence %.2f, MM IV %.2f\n", pt.mediane() / pi.mediane(),
                mt.mediane() / mi.mediane());
    const bool egaux = pi.empreinte == pt.empreinte && mi.empreinte == mt.empreinte;
    std::printf("  etats finals traduction = interpreteur : %s\n", egaux ? "oui" : "NON");
    return egaux ? 0 : 1;
}
