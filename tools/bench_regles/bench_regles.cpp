// Perft speed of the rules library: nodes per second, counting every leaf.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "regles.h"

namespace {

using regles::Coup;
using regles::Echiquier;

uint64_t perft(const Echiquier& e, int profondeur) {
    Coup l[regles::MAX_COUPS];
    const int n = regles::coups_legaux(e, l);
    if (profondeur <= 1) return static_cast<uint64_t>(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        Echiquier suite = e;
        regles::jouer_coup(suite, l[i]);
        total += perft(suite, profondeur - 1);
    }
    return total;
}

Echiquier depart() {
    Echiquier e;
    regles::position_initiale(e);
    return e;
}

// Middlegame with castling both ways, pins, en passant and promotions close by
// (r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -).
Echiquier milieu() {
    static constexpr const char* rangs[8] = {"R   K  R", "PPPBBPPP", "  N  Q p", " p  P   ",
                                             "   PN   ", "bn  pnp ", "p ppqpb ", "r   k  r"};
    Echiquier e{};
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            int p = 0;
            switch (rangs[r][f] | 0x20) {
                case 'p': p = 1; break;
                case 'n': p = 2; break;
                case 'b': p = 3; break;
                case 'r': p = 4; break;
                case 'q': p = 5; break;
                case 'k': p = 6; break;
                default: break;
            }
            e.cases[r * 8 + f] = static_cast<int8_t>((rangs[r][f] & 0x20) ? -p : p);
        }
    e.trait = 1;
    e.roques = 15;
    e.en_passant = -1;
    return e;
}

void mesurer(benchmark::State& state, const Echiquier& e) {
    const int profondeur = static_cast<int>(state.range(0));
    uint64_t noeuds = 0;
    for (auto _ : state) {
        const uint64_t n = perft(e, profondeur);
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
