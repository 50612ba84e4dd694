// Test support for the Forte A translations: the interpreter-only reference
// run, the machine state compared after every slice, and power-on from an
// image file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "essais_traduction.h"
#include "fa_machine.h"

namespace fa_essai {

using namespace forte_a;

// What the reference runs did: instructions, those of them masked inside an
// IRQ window at a translated start (the translation runs these on the
// interpreter uncounted; its fallback counts the others), and the addresses
// they ran at.
struct Mesure {
    uint64_t instructions = 0, masquees = 0;
    std::vector<uint8_t> vus = std::vector<uint8_t>(65536, 0);
};
inline Mesure mesure;

// The machine's rule between instructions, with no routing table at all:
// the limit, then the IRQ window of fa_tic, one interpreter step at a time.
inline void executer_reference(uint64_t limite) {
    for (;;) {
        if (cpu.cycles >= limite) return;
        const uint64_t d = fa_debut_irq(fa_tic);
        if (cpu.cycles < d) {
            mesure.vus[cpu.pc] = 1;
            ++mesure.instructions;
            ProcesseurFa::cpu_interpreter();
        } else if (cpu.cycles >= d + FA_DUREE_IRQ) {
            ++fa_tic;
        } else if (cpu.p & 0x04) {
            mesure.vus[cpu.pc] = 1;
            ++mesure.instructions;
            mesure.masquees += fa_traduite(cpu.pc);
            ProcesseurFa::cpu_interpreter();
        } else {
            fa_irq();
        }
    }
}

// What a run may change: registers, cycles, the whole address space (the
// ROM part must stay as it is), I/O state and tick.
struct Etat {
    cpu65c02::EtatCpu cpu;
    uint8_t memoire[65536];
    EntreesSorties es;
    uint64_t tic;
};

inline Etat saisir() {
    Etat e;
    e.cpu = cpu;
    std::memcpy(e.memoire, fa_memoire, sizeof e.memoire);
    e.es = fa_es;
    e.tic = fa_tic;
    return e;
}

inline void remettre(const Etat& e) {
    cpu = e.cpu;
    std::memcpy(fa_memoire, e.memoire, sizeof e.memoire);
    fa_es = e.es;
    fa_tic = e.tic;
}

// The I/O calls of a run, in order.
using essais::AccesEs;
using essais::difference_es;
inline std::vector<AccesEs> acces_es;
inline void noter_es(uint16_t adresse, uint8_t valeur, int ecriture) { acces_es.push_back({adresse, valeur, ecriture}); }

inline std::string difference(const Etat& a, const Etat& b) {
    char t[200];
    if (std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu) != 0 && (a.cpu.a != b.cpu.a || a.cpu.x != b.cpu.x ||
        a.cpu.y != b.cpu.y || a.cpu.s != b.cpu.s || a.cpu.p != b.cpu.p || a.cpu.pc != b.cpu.pc ||
        a.cpu.cycles != b.cpu.cycles)) {
        std::snprintf(t, sizeof t, "cpu a=%02X/%02X x=%02X/%02X y=%02X/%02X s=%02X/%02X p=%02X/%02X pc=%04X/%04X cycles=%llu/%llu",
                      a.cpu.a, b.cpu.a, a.cpu.x, b.cpu.x, a.cpu.y, b.cpu.y, a.cpu.s, b.cpu.s, a.cpu.p, b.cpu.p,
                      a.cpu.pc, b.cpu.pc, static_cast<unsigned long long>(a.cpu.cycles),
                      static_cast<unsigned long long>(b.cpu.cycles));
        return t;
    }
    for (unsigned i = 0; i < sizeof a.memoire; ++i)
        if (a.memoire[i] != b.memoire[i]) {
            std::snprintf(t, sizeof t, "memory %04X = %02X/%02X", i, a.memoire[i], b.memoire[i]);
            return t;
        }
    if (std::memcmp(&a.es, &b.es, sizeof a.es) != 0) return "I/O state";
    if (a.tic != b.tic) return "tick " + std::to_string(a.tic) + "/" + std::to_string(b.tic);
    return "";
}

inline std::vector<uint8_t> lire_image(const std::string& chemin) {
    std::vector<uint8_t> v(65536);
    FILE* f = std::fopen(chemin.c_str(), "rb");
    size_t n = 0;
    if (f) {
        n = std::fread(v.data(), 1, v.size(), f);
        std::fclose(f);
    }
    if (n != v.size()) v.clear();
    return v;
}

// Power-on as the module does it.
inline void allumer(const std::vector<uint8_t>& image) {
    std::memset(fa_memoire, 0, sizeof fa_memoire);
    std::memcpy(fa_memoire + 0x2000, image.data() + 0x2000, 0x10000 - 0x2000);
    std::memset(&fa_es, 0, sizeof fa_es);
    cpu = cpu65c02::EtatCpu{};
    ProcesseurFa::cpu_reset();
    cpu.cycles = 8;
    fa_tic = 0;
}

// Slices of awkward lengths: on and around the IRQ windows, single cycles,
// long stretches.
inline const std::vector<uint64_t>& tranches() {
    static const std::vector<uint64_t> t = {1, 3, 54, 55, 56, 7, 997, 19531, 19532, 123457, 2, 40000, 6, 300000, 19587};
    return t;
}

// Keys and squares changing between slices, the same way in both runs.
inline void changer_entrees(size_t k) {
    switch (k % 40) {
    case 3: fa_es.touches[7] |= 0x01; break;   // key 14
    case 6: fa_es.touches[7] &= 0xFE; break;
    case 9: fa_es.capteurs[1] |= 0x10; break;  // e2
    case 12: fa_es.capteurs[1] &= 0xEF; break;
    case 15: fa_es.capteurs[3] |= 0x10; break; // e4
    case 18: fa_es.capteurs[3] &= 0xEF; break;
    case 21: fa_es.touches[k % 8] = static_cast<uint8_t>(k & 3); break;
    case 24: std::memset(fa_es.touches, 0, sizeof fa_es.touches); break;
    case 30: std::memset(fa_es.diodes, 0, sizeof fa_es.diodes); break;
    default: break;
    }
}

// Runs both from the current state, slice after slice, and compares the
// states and the I/O calls after each; returns the first difference, empty
// when none. The machine is left in the translated run's state.
template <class Executer>
std::string comparer_runs(Executer executer, uint64_t total) {
    struct Espion {
        void (*avant)(uint16_t, uint8_t, int) = fa_espion_es;
        Espion() { fa_espion_es = noter_es; }
        ~Espion() { fa_espion_es = avant; }
    } espion;
    static Etat traduit, reference;
    traduit = saisir();
    reference = traduit;
    const uint64_t fin = traduit.cpu.cycles + total;
    const auto& t = tranches();
    std::vector<AccesEs> es_traduit;
    std::string d;
    for (size_t k = 0; traduit.cpu.cycles < fin && d.empty(); ++k) {
        remettre(traduit);
        changer_entrees(k);
        const uint64_t limite = std::min(cpu.cycles + t[k % t.size()], fin);
        acces_es.clear();
        executer(limite);
        traduit = saisir();
        es_traduit.swap(acces_es);
        remettre(reference);
        changer_entrees(k);
        acces_es.clear();
        executer_reference(limite);
        reference = saisir();
        d = difference(traduit, reference);
        if (d.empty()) d = difference_es(es_traduit, acces_es);
        if (!d.empty()) d = "slice " + std::to_string(k) + " to " + std::to_string(limite) + ": " + d;
    }
    remettre(traduit);
    return d;
}

// Bitmap, chunk table and the chunks' dispatch agree: every start is its
// chunk's own (a call at it with the limit reached returns 0 and changes
// nothing), every other address is 255 with a clear bit.
inline std::string verifier_tables(int nb_blocs) {
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const int bit = (fa_traduites[a >> 3] >> (a & 7)) & 1;
        const uint8_t c = fa_bloc_par_pc[a];
        if (bit != (c != 255) || bit != fa_traduite(static_cast<uint16_t>(a)))
            return "bitmap and chunk table differ at " + std::to_string(a);
        if (c == 255) continue;
        if (c >= nb_blocs) return "chunk number out of range at " + std::to_string(a);
        cpu = cpu65c02::EtatCpu{1, 2, 3, 0xFD, 0x34, static_cast<uint16_t>(a), 1000};
        const uint64_t passages = fa_passages;
        const int r = fa_blocs[c](1000);
        if (r != 0 || cpu.pc != a || cpu.cycles != 1000 || fa_passages != passages)
            return "chunk " + std::to_string(c) + " does not hold its start " + std::to_string(a);
    }
    return "";
}

}  // namespace fa_essai
