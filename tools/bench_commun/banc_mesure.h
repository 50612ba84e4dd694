// Rounds of one measure of emulated speed, their median and range, for the
// benchmarks that print their own table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "empreinte_rom.h"

namespace banc {

struct Mesure {
    const char* nom;
    std::vector<double> g;  // G cycles/s of each round
    uint64_t empreinte = 0;
    double mediane() const {
        std::vector<double> t = g;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
};

// One round of courir() (which runs `cycles` emulated cycles and returns a
// digest of the final state).
template <class F>
void mesurer(Mesure& m, uint64_t cycles, F courir) {
    const auto t0 = std::chrono::steady_clock::now();
    m.empreinte = courir();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.g.push_back(static_cast<double>(cycles) / s / 1e9);
}

inline void afficher(const Mesure& m) {
    const auto [bas, haut] = std::minmax_element(m.g.begin(), m.g.end());
    std::printf("  %-40s %.3f G cycles/s (%.3f-%.3f)\n", m.nom, m.mediane(), *bas, *haut);
}

// A digest of a run's final state: the memory range, then the values
// (registers, counters) in order.
inline uint64_t empreinte(const uint8_t* octets, size_t n, std::initializer_list<uint64_t> valeurs) {
    uint64_t h = empreinte_rom::fnv1a(octets, n);
    for (uint64_t v : valeurs) h = (h ^ v) * empreinte_rom::MULTIPLICATEUR;
    return h;
}

}  // namespace banc
