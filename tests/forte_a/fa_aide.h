// Test helpers: tiny 65C02 programs in the Forte A address space, and the
// module's journal read back as text.
#pragma once

#include "essais_fichiers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "forte_a.h"

namespace fa_aide {

// Fresh machine: zeroed memory and I/O, the bytes at adresse, the reset and
// IRQ vectors, the processor reset with the counter at 8 (as the boot does).
inline void charger(uint16_t adresse, std::initializer_list<uint8_t> octets, uint16_t irq = 0xE000) {
    using namespace forte_a;
    std::memset(fa_memoire, 0, sizeof fa_memoire);
    std::memset(&fa_es, 0, sizeof fa_es);
    uint16_t a = adresse;
    for (uint8_t o : octets) fa_memoire[a++] = o;
    fa_memoire[0xFFFC] = static_cast<uint8_t>(adresse & 0xFF);
    fa_memoire[0xFFFD] = static_cast<uint8_t>(adresse >> 8);
    fa_memoire[0xFFFE] = static_cast<uint8_t>(irq & 0xFF);
    fa_memoire[0xFFFF] = static_cast<uint8_t>(irq >> 8);
    cpu = cpu65c02::EtatCpu{};
    ProcesseurFa::cpu_reset();
    cpu.cycles = 8;
    fa_tic = 0;
}

inline void poser(uint16_t adresse, std::initializer_list<uint8_t> octets) {
    for (uint8_t o : octets) forte_a::fa_memoire[adresse++] = o;
}

// The module's journal goes to a file of the test's own; returns its path.
inline const char* journal_de_test(const char* nom) {
    static char chemin[512];
    std::snprintf(chemin, sizeof chemin, "%s/fa_%s_%ld.txt", P_tmpdir, nom, plateforme::id_processus());
    std::remove(chemin);
    coquille::copier_borne(forte_a::coquille_fa.chemin_journal, sizeof forte_a::coquille_fa.chemin_journal,
                           chemin);
    return chemin;
}

using essais::lire_fichier;

inline std::string journal() { return lire_fichier(forte_a::coquille_fa.chemin_journal); }
inline void vider_journal() { std::remove(forte_a::coquille_fa.chemin_journal); }

}  // namespace fa_aide
