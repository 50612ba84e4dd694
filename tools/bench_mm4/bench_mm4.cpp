// Emulated cycles per host second of the MM IV run function while the
// stand-in firmware thinks: the whole run on the interpreter against the
// translated firmware, from the same snapshot.
#include <benchmark/benchmark.h>

#include "mm4_pilote.h"

namespace {

using namespace mm4;

// Boots the stand-in, enters 1. e4 and lets it think (level 9: it never stops).
const Instantane* reflexion() {
    static Instantane inst;
    static int pret = -1;
    if (pret < 0) {
        pret = 0;
        const std::vector<uint8_t> rom = mm4_pilote::lire_image("mm4_firmware");
        if (rom.empty()) return nullptr;
        mm4_pilote::allumer(rom);
        std::string niveau, ent;
        mm4_pilote::niveau_9(niveau, ent);
        regles::Echiquier pos;
        regles::position_initiale(pos);
        if (ent != "PLAy" || !mm4_pilote::jouer_adverse(pos, "e2e4", 1)) return nullptr;
        garder_instantane(inst);
        pret = 1;
    }
    return pret ? &inst : nullptr;
}

template <int (*Executer)(uint64_t)>
void BM_Mm4(benchmark::State& etat) {
    const Instantane* inst = reflexion();
    if (!inst) {
        etat.SkipWithError("stand-in firmware missing or not thinking");
        return;
    }
    restaurer_instantane(*inst);
    const uint64_t tranche = static_cast<uint64_t>(etat.range(0));
    uint64_t cycles = 0;
    for (auto _ : etat) {
        const uint64_t avant = cpu.cycles;
        Executer(avant + tranche);
        cycles += cpu.cycles - avant;
    }
    etat.counters["cycles_par_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    etat.counters["machine_x"] =
        benchmark::Counter(static_cast<double>(cycles) / static_cast<double>(MM4_HZ), benchmark::Counter::kIsRate);
}

int interprete(uint64_t limite) { return mm4_executer_interprete(limite); }
int traduit(uint64_t limite) { return mm4_executer(limite); }

// 20 ms of machine time (the thinking slice) and one machine second.
BENCHMARK_TEMPLATE(BM_Mm4, interprete)->Name("interprete")->Arg(98304)->Arg(4915200)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Mm4, traduit)->Name("traduit")->Arg(98304)->Arg(4915200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
