// Flat 64 KB RAM bus for the core's tests; records every access with the
// cycle count the bus saw at that moment.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu65c02/cpu65c02.h"

namespace test65c02 {

struct Acces {
    uint16_t adresse;
    uint8_t valeur;
    bool ecriture;
    uint64_t cycles;
    bool operator==(const Acces&) const = default;
};

struct BusEnregistreur {
    static inline cpu65c02::EtatCpu cpu{};
    static inline int32_t cpu_cycles_extra = 0;
    static inline uint8_t memoire[65536];
    static constexpr int capacite = 64;
    static inline Acces journal[capacite];
    static inline int nb_acces = 0;

    static uint8_t lire(uint16_t adresse) {
        uint8_t v = memoire[adresse];
        noter(Acces{adresse, v, false, cpu.cycles});
        return v;
    }
    static void ecrire(uint16_t adresse, uint8_t valeur) {
        memoire[adresse] = valeur;
        noter(Acces{adresse, valeur, true, cpu.cycles});
    }
    static void noter(const Acces& a) {
        if (nb_acces < capacite) journal[nb_acces] = a;
        ++nb_acces;
    }
    // Zeroed memory and registers, empty journal.
    static void effacer() {
        std::memset(memoire, 0, sizeof memoire);
        cpu = cpu65c02::EtatCpu{};
        cpu_cycles_extra = 0;
        nb_acces = 0;
    }
};

using Cpu = cpu65c02::Processeur<BusEnregistreur>;

}  // namespace test65c02
