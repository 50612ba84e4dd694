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

// The rescue rule on crowded boards: it must fit the smallest clock.
void secours(benchmark::State& state, const Echiquier& e) {
    Coup legaux[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(e, legaux);
    for (auto _ : state) benchmark::DoNotOptimize(regles::coup_de_secours(e, legaux, nb));
    state.counters["coups"] = nb;
}

void BM_secours_dames(benchmark::State& state) { secours(state, essai::fen("1k6/qqqqqqqq/1q6/8/8/1Q6/QQQQQQQQ/1K6 w - -")); }
void BM_secours_milieu(benchmark::State& state) { secours(state, milieu()); }

}  // namespace

BENCHMARK(BM_secours_dames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_secours_milieu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_perft_depart)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_perft_milieu)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
