// Emulated cycles per host second of the Forte A run entry while the
// stand-in firmware thinks (interrupts, key and board scan, LED writes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "forte_a.h"

namespace {

std::string image() {
    if (const char* rom = plateforme::lire_env("FA_ROM")) return rom;
#ifdef FA_FIRMWARE_DIR
    return std::string(FA_FIRMWARE_DIR) + "/fa_firmware.bin";
#else
    return "";
#endif
}

// Boots the image and lets it think on 1. e4 (level infini: it never stops).
bool preparer() {
    const std::string chemin = image();
    coquille::copier_borne(forte_a::fa_chemin_rom, sizeof forte_a::fa_chemin_rom, chemin.c_str());
    if (!forte_a::fa_demarrer()) return false;
    regles::Coup c;
    if (!regles::trouver_coup(forte_a::partie.position, "e2e4", &c)) return false;
    return forte_a::fa_jouer_coup_adverse(c, 1) == 1;
}

void BM_FaExecuter(benchmark::State& etat) {
    if (!preparer()) {
        etat.SkipWithError("no bootable image: set FA_ROM or build the stand-in firmware");
        return;
    }
    const uint64_t tranche = static_cast<uint64_t>(etat.range(0));
    uint64_t cycles = 0;
    for (auto _ : etat) {
        const uint64_t avant = forte_a::cpu.cycles;
        forte_a::fa_executer(avant + tranche);
        cycles += forte_a::cpu.cycles - avant;
    }
    etat.counters["cycles_par_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    etat.counters["machine_x"] =
        benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(forte_a::FA_HZ),
                           benchmark::Counter::kIsRate);
}
// 20 ms of machine time (the thinking slice) and one machine second.
BENCHMARK(BM_FaExecuter)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
