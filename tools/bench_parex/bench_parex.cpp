// Emulated cycles per host second of the Par Excellence run function while
// the stand-in firmware thinks (IRQ with its LED multiplexing and input scan,
// the node hook, evaluation loops): translated, and the fallback loop alone
// from the same snapshot.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "parex_execution.h"

using namespace parex;

namespace {

Instantane reflexion;

// Power-on, then MOVE: the stand-in thinks until the next MOVE.
bool preparer() {
#ifdef PAREX_FIRMWARE_DIR
    static bool pret = false;
    if (pret) return true;
    const std::string chemin = std::string(PAREX_FIRMWARE_DIR) + "/parex_firmware.bin";
    std::vector<uint8_t> im(PAREX_TAILLE_ROM);
    FILE* f = std::fopen(chemin.c_str(), "rb");
    if (!f) return false;
    const bool lu = std::fread(im.data(), 1, im.size(), f) == im.size();
    std::fclose(f);
    if (!lu) return false;
    parex_allumer(im.data());
    parex_executer(2000000);
    parex_appuyer_bouton(PAREX_MOVE);
    parex_executer(cpu.cycles + 1000000);
    garder_instantane(reflexion);
    pret = true;
    return true;
#else
    return false;
#endif
}

template <bool traduit>
void BM_ParexExecuter(benchmark::State& etat) {
    if (!preparer()) {
        etat.SkipWithError("no stand-in firmware image in this build");
        return;
    }
    if (traduit && !parex_traduction_presente) {
        etat.SkipWithError("no translation in this build");
        return;
    }
    restaurer_instantane(reflexion);
    const uint64_t tranche = static_cast<uint64_t>(etat.range(0));
    uint64_t cycles = 0, noeuds = parex_noeuds;
    for (auto _ : etat) {
        const uint64_t avant = cpu.cycles;
        if (traduit) parex_executer(avant + tranche);
        else parex_secours(avant + tranche, 0xC8A0, [](uint16_t) { return false; });
        cycles += cpu.cycles - avant;
        // Stay in the thinking: a long run would end its search.
        if (cpu.cycles - reflexion.cpu.cycles > 50000000) restaurer_instantane(reflexion);
    }
    noeuds = parex_noeuds - noeuds;
    etat.counters["cycles_par_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    etat.counters["machine_x"] =
        benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(PAREX_HZ), benchmark::Counter::kIsRate);
    etat.counters["noeuds_par_s"] = benchmark::Counter(static_cast<double>(noeuds), benchmark::Counter::kIsRate);
}
// 25 ms of machine time (the module's shortest run) and one machine second.
BENCHMARK_TEMPLATE(BM_ParexExecuter, false)->Name("interprete")->Arg(125000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ParexExecuter, true)->Name("traduit")->Arg(125000)->Arg(5000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
