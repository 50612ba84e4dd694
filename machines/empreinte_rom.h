// ROM identity hash shared by the three machine modules: 64-bit FNV-1a.
#pragma once

#include <cstddef>
#include <cstdint>

namespace empreinte_rom {

constexpr uint64_t DEPART = 0xcbf29ce484222325ULL;
constexpr uint64_t MULTIPLICATEUR = 0x100000001b3ULL;

inline uint64_t fnv1a(const uint8_t* octets, size_t n) {
    uint64_t etat = DEPART;
    for (size_t i = 0; i < n; ++i) {
        etat ^= octets[i];
        etat *= MULTIPLICATEUR;
    }
    return etat;
}

}  // namespace empreinte_rom
