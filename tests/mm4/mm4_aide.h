// Test helpers: tiny 65C02 programs in the MM IV address space, and the
// module's journal read back as text.
#pragma once

#include "essais_fichiers.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "mm4_coquille.h"
#include "mm4_machine.h"

namespace mm4_aide {

// The power-on state around a program: zeroed memory and I/O, the filler,
// the bytes at adresse, the reset and NMI vectors, the processor reset with
// the counter at 8 and the first NMI due at 8,192.
inline void charger(uint16_t adresse, std::initializer_list<uint8_t> octets, uint16_t nmi = 0xE000) {
    using namespace mm4;
    std::memset(mm4_memoire, 0, sizeof mm4_memoire);
    std::memset(mm4_memoire + 0x4000, 0xFF, 0x4000);
    std::memset(&mm4_es, 0, sizeof mm4_es);
    mm4_es.selection = 0xFF;
    uint16_t a = adresse;
    for (uint8_t o : octets) mm4_memoire[a++] = o;
    mm4_memoire[0xFFFC] = static_cast<uint8_t>(adresse & 0xFF);
    mm4_memoire[0xFFFD] = static_cast<uint8_t>(adresse >> 8);
    mm4_memoire[0xFFFA] = static_cast<uint8_t>(nmi & 0xFF);
    mm4_memoire[0xFFFB] = static_cast<uint8_t>(nmi >> 8);
    cpu = cpu65c02::EtatCpu{};
    ProcesseurMm4::cpu_reset();
    cpu.cycles = 8;
    mm4_nmi_suivante = MM4_PERIODE_NMI;
}

inline void poser(uint16_t adresse, std::initializer_list<uint8_t> octets) {
    for (uint8_t o : octets) mm4::mm4_memoire[adresse++] = o;
}

using essais::lire_fichier;

// The module's journal goes to a file of the test's own; returns its path.
inline const char* journal_de_test(const char* nom) {
    static char chemin[512];
    std::snprintf(chemin, sizeof chemin, "%s/mm4_%s_%ld.txt", P_tmpdir, nom, plateforme::id_processus());
    std::remove(chemin);
    coquille::copier_borne(mm4::coquille_mm4.chemin_journal, sizeof mm4::coquille_mm4.chemin_journal, chemin);
    return chemin;
}

inline std::string journal() { return lire_fichier(mm4::coquille_mm4.chemin_journal); }

}  // namespace mm4_aide
