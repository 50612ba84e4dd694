// Perft speed of the rules library: nodes per second, counting every leaf.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fen_essai.h"
#include "regles.h"

namespace {

using regles::Coup;
using regles::Echiquier;


Echiquier depart() {
    Echiquier e;
    regles::position_initiale(e);
    return e;
}

// Middlegame with castling both ways, pins, en passant and promotions close by
// (r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -).
Echiquier milieu() { return essai::fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"); }

void mesurer(benchmark::State& state, const Echiquier& e) {
    const int profondeur = static_cast<int>(state.range(0));
    uint64_t noeuds = 0;
    for (auto _ : state) {
        const uint64_t n = essai::perft(e, profondeur);
        benchmark::DoNotOptimize(n);
        noeuds += n;
    }
    state.counters["noeuds/s"] = benchmark::Counter(static_cast<double>(noeuds), benchmark::Counter::kIsRate);
}

void BM_perft_depart(benchmark::State& state) { mesurer(state, depart()); }
void BM_perft_milieu(benchmark::State& state) { mesurer(state, milieu()); }

}  // namespace

BENCHMARK(BM_perft_depart)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_perft_milieu)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
