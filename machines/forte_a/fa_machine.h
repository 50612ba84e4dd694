// The emulated Forte A hardware: address space, I/O page, IRQ timing, and the
// processor core bound to this bus. Everything the run entry and the
// translated chunks touch is inline here so that they address it directly.
#pragma once

#include <cstdint>

#include "cpu65c02.h"

namespace forte_a {

constexpr uint64_t FA_HZ = 5000000;
constexpr uint64_t FA_CYCLES_PAR_MS = 5000;
constexpr uint64_t FA_DUREE_IRQ = 55;

// RAM 0x0000-0x0FFF, I/O page 0x1000-0x1FFF (never stored here), ROM above.
alignas(64) inline uint8_t fa_memoire[65536];

struct EntreesSorties {
    uint8_t diodes[3];        // [0] side LEDs (bits 6, 7), [1] ranks (bit n = rank 8 - n), [2] files
    uint8_t capteurs[8];      // byte r = rank r + 1, bit f = file f; 1 = closed
    uint8_t touches[8];       // key k = bit k & 1 of byte k >> 1; 1 = held
    uint8_t registre_donnees;
    uint8_t registre_colonnes;
};
inline EntreesSorties fa_es;

inline uint64_t fa_tic;
inline uint64_t fa_passages;
inline uint64_t fa_instructions;

// Start of the IRQ window of tick k: ceil(k * 5,000,000 / 256).
constexpr uint64_t fa_debut_irq(uint64_t k) { return (78125 * k + 3) / 4; }

#if defined(__GNUC__)
#define FA_CHAUD inline __attribute__((always_inline))
#define FA_FROID inline __attribute__((noinline, cold))
#else
#define FA_CHAUD inline
#define FA_FROID inline
#endif

// Each selected latch gains the column bits; latches are cleared by the module only.
inline void fa_diodes() {
    for (int i = 0; i < 3; ++i)
        if (fa_es.registre_donnees & (0x10 << i)) fa_es.diodes[i] |= fa_es.registre_colonnes;
}

inline uint8_t fa_inverser_bits(uint8_t v) {
    v = static_cast<uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = static_cast<uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
    v = static_cast<uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
    return v;
}

// Test support: when set, sees every I/O access in order (ecriture 1 for a write).
inline void (*fa_espion_es)(uint16_t adresse, uint8_t valeur, int ecriture);

// The I/O decode stays out of line so that every bus access of the
// interpreter inlines to one range test and one array access.
FA_FROID uint8_t fa_lire_es_decode(uint16_t adresse) {
    const uint8_t colonnes = fa_es.registre_colonnes;
    if (adresse == 0x1E00) {
        unsigned v = 0;
        for (int i = 0; i < 8; ++i)
            if (colonnes & (1u << i)) v |= static_cast<unsigned>(fa_es.touches[i]) << 6;
        return static_cast<uint8_t>(~v);
    }
    if (adresse == 0x1F00) {
        unsigned v = 0;
        for (int i = 0; i < 8; ++i)
            if (colonnes & (1u << i)) v |= fa_inverser_bits(fa_es.capteurs[7 - i]);
        return static_cast<uint8_t>(~v);
    }
    return 0;
}

FA_FROID uint8_t fa_lire_es(uint16_t adresse) {
    const uint8_t v = fa_lire_es_decode(adresse);
    if (fa_espion_es) fa_espion_es(adresse, v, 0);
    return v;
}

FA_FROID void fa_ecrire_es(uint16_t adresse, uint8_t valeur) {
    if (fa_espion_es) fa_espion_es(adresse, valeur, 1);
    if (adresse == 0x1E00) {
        fa_es.registre_colonnes = valeur;
        fa_diodes();
    } else if (adresse == 0x1F00) {
        fa_es.registre_donnees = valeur;
        fa_diodes();
    }
}

FA_CHAUD uint8_t fa_lire(uint16_t adresse) {
    if (static_cast<uint16_t>(adresse - 0x1000) >= 0x1000) [[likely]] return fa_memoire[adresse];
    return fa_lire_es(adresse);
}

FA_CHAUD void fa_ecrire(uint16_t adresse, uint8_t valeur) {
    if (adresse < 0x1000) [[likely]] {
        fa_memoire[adresse] = valeur;
    } else if (adresse < 0x2000) {
        fa_ecrire_es(adresse, valeur);
    }
}

// The core's view of this machine.
struct MachineFa {
    static inline cpu65c02::EtatCpu cpu;
    static inline int32_t cpu_cycles_extra;
    static FA_CHAUD uint8_t lire(uint16_t adresse) { return fa_lire(adresse); }
    static FA_CHAUD void ecrire(uint16_t adresse, uint8_t valeur) { fa_ecrire(adresse, valeur); }
};
using ProcesseurFa = cpu65c02::Processeur<MachineFa>;

inline cpu65c02::EtatCpu& cpu = MachineFa::cpu;

// IRQ entry: stack and vector straight in the array (RAM and ROM).
inline void fa_irq() {
    cpu.cycles += 7;
    const uint8_t s = cpu.s;
    fa_memoire[0x0100 | s] = static_cast<uint8_t>(cpu.pc >> 8);
    fa_memoire[0x0100 | static_cast<uint8_t>(s - 1)] = static_cast<uint8_t>(cpu.pc & 0xFF);
    fa_memoire[0x0100 | static_cast<uint8_t>(s - 2)] = static_cast<uint8_t>((cpu.p & 0xCF) | 0x20);
    cpu.s = static_cast<uint8_t>(s - 3);
    cpu.p = static_cast<uint8_t>((cpu.p & 0xF3) | 0x04);
    cpu.pc = static_cast<uint16_t>(fa_memoire[0xFFFE] | fa_memoire[0xFFFF] << 8);
}

// The run entry as it is with nothing translated: the interpreter up to each
// IRQ window, then the window's rule. The benchmarks measure against it.
inline void fa_interpreter_jusqua(uint64_t limite) {
    for (;;) {
        if (cpu.cycles >= limite) return;
        const uint64_t d = fa_debut_irq(fa_tic);
        if (cpu.cycles < d) {
            fa_instructions += ProcesseurFa::cpu_executer(d < limite ? d : limite);
        } else if (cpu.cycles >= d + FA_DUREE_IRQ) {
            ++fa_tic;
        } else if (cpu.p & 0x04) {
            ProcesseurFa::cpu_interpreter();
            ++fa_instructions;
        } else {
            fa_irq();
        }
    }
}

// Generated routing tables and run entry (translated/forte_a).
using FonctionBloc = int (*)(uint64_t limite);
int fa_bloc_0(uint64_t limite);
int fa_bloc_1(uint64_t limite);
int fa_bloc_2(uint64_t limite);
int fa_bloc_3(uint64_t limite);
int fa_bloc_4(uint64_t limite);
int fa_bloc_5(uint64_t limite);
int fa_bloc_6(uint64_t limite);
int fa_bloc_7(uint64_t limite);
extern const uint8_t fa_traduites[8192];
extern const uint8_t fa_bloc_par_pc[65536];
extern const FonctionBloc fa_blocs[8];
// 1 when a translation was generated; its image's hash is then fa_empreinte_traduite.
extern const int fa_traduction_presente;
extern const uint64_t fa_empreinte_traduite;

int fa_traduite(uint16_t adresse);
int fa_executer(uint64_t limite);

// Hand-written runtime that the generated code calls (fa_execution.cpp).

// One interpreted step, out of line: the chunks' masked steps inside an IRQ
// window.
void fa_pas_interprete();
// The interpreter fallback: one passage, then the IRQ rule between
// interpreted instructions until the PC is a translated start (1) or the
// limit is reached (0).
int fa_repli(uint64_t limite);

}  // namespace forte_a
