// Emulated cycles per host second of the Forte A while the stand-in firmware
// thinks (move generation, interrupts, key and board scans, LED writes):
// BM_Interprete runs it as the empty translation does, on the interpreter
// alone; BM_Traduit through fa_executer on the firmware's translation,
// with the share of instructions the interpreter still ran.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "forte_a.h"

namespace {

using namespace forte_a;

std::string image() {
    if (const char* rom = plateforme::lire_env("FA_ROM")) return rom;
#ifdef FA_FIRMWARE_DIR
    return std::string(FA_FIRMWARE_DIR) + "/fa_firmware.bin";
#else
    return "";
#endif
}

struct Depart {
    bool pret = false;
    cpu65c02::EtatCpu cpu;
    uint8_t ram[0x1000];
    EntreesSorties es;
    uint64_t tic;
};

// Boots the image and lets it think on 1. e4 (level infini: it never stops);
// every benchmark starts from that state.
const Depart& depart() {
    static Depart d;
    static bool fait = false;
    if (fait) return d;
    fait = true;
    const std::string chemin = image();
    coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom, chemin.c_str());
    regles::Coup c;
    if (!fa_demarrer() || !regles::trouver_coup(partie.position, "e2e4", &c) || fa_jouer_coup_adverse(c, 1) != 1)
        return d;
    d.cpu = cpu;
    std::memcpy(d.ram, fa_memoire, sizeof d.ram);
    d.es = fa_es;
    d.tic = fa_tic;
    d.pret = true;
    return d;
}

void remettre(const Depart& d) {
    cpu = d.cpu;
    std::memcpy(fa_memoire, d.ram, sizeof d.ram);
    fa_es = d.es;
    fa_tic = d.tic;
}


template <void (*Executer)(uint64_t)>
void mesurer(benchmark::State& etat) {
    const Depart& d = depart();
    if (!d.pret) {
        etat.SkipWithError("no bootable image: set FA_ROM or build the stand-in firmware");
        return;
    }
    remettre(d);
    const uint64_t tranche = static_cast<uint64_t>(etat.range(0));
    uint64_t cycles = 0, instructions_avant = fa_instructions, nb = 0;
    const uint64_t debut = cpu.cycles;
    for (auto _ : etat) {
        const uint64_t avant = cpu.cycles;
        Executer(avant + tranche);
        cycles += cpu.cycles - avant;
        ++nb;
    }
    etat.counters["cycles_par_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    etat.counters["machine_x"] =
        benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(FA_HZ), benchmark::Counter::kIsRate);
    // About 3 cycles an instruction: the interpreted share of all instructions.
    const double toutes = static_cast<double>(cpu.cycles - debut) / 3.0;
    etat.counters["interprete_pct"] = 100.0 * static_cast<double>(fa_instructions - instructions_avant) / toutes;
}

void BM_Interprete(benchmark::State& etat) { mesurer<fa_interpreter_jusqua>(etat); }
void executer_traduit(uint64_t limite) { fa_executer(limite); }

void BM_Traduit(benchmark::State& etat) { mesurer<executer_traduit>(etat); }

// 20 ms of machine time (the thinking slice) and one machine second.
BENCHMARK(BM_Interprete)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Traduit)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
