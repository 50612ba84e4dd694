// The emulated Fidelity Par Excellence hardware: address space, bus, output
// latch, buttons and board, LED on-time, IRQ windows and entry, snapshots,
// and the processor core bound to this bus. Everything the run function and
// its translated code touch is inline here so that they address it directly.
#pragma once

#include <cstdint>

#include "cpu65c02.h"

namespace parex {

constexpr uint64_t PAREX_HZ = 5000000;
constexpr uint64_t PAREX_CYCLES_PAR_MS = 5000;
constexpr uint32_t PAREX_TAILLE_ROM = 32768;

// Presses: held 150 ms, released 350 ms.
constexpr uint64_t PAREX_TENUE = 750000;
constexpr uint64_t PAREX_RELACHE = 1750000;

// Buttons (bits of parex_boutons).
constexpr uint8_t PAREX_CLEAR = 0x01;
constexpr uint8_t PAREX_MOVE = 0x02;
constexpr uint8_t PAREX_CAVALIER = 0x04;
constexpr uint8_t PAREX_FOU = 0x08;
constexpr uint8_t PAREX_TOUR = 0x10;
constexpr uint8_t PAREX_DAME = 0x20;
constexpr uint8_t PAREX_BOUTON_40 = 0x40;

// RAM 0x0000-0x1FFF (mirrored at 0x2000-0x3FFF), I/O 0x4000-0x7FFF (never
// stored here), ROM 0x8000-0xFFFF.
alignas(64) inline uint8_t parex_memoire[65536];

// I/O state. Latch bits 0-3 select a board file (0-7) with its LED pair, or
// the button row (8); bit 4 low lights the rank LED, bit 5 low the file LED;
// bit 7 reads back through selector 0.
inline uint8_t parex_verrou;
inline uint8_t parex_boutons;
inline int32_t parex_case_pressee = -1;
// [0]-[7] rank LEDs of ranks 1-8, [8]-[15] file LEDs of files a-h, in cycles.
inline uint64_t parex_diodes_cumul[16];
inline uint64_t parex_diodes_horodatage;
// Poll callback of the LED measure; non-zero cuts the measure short.
inline int32_t (*parex_rappel)();
inline int32_t parex_mesure_interrompue;

// Test support: when set, sees every I/O access in order (ecriture 1 for a write).
inline void (*parex_espion_es)(uint16_t adresse, uint8_t valeur, int ecriture);

inline uint64_t parex_tic;
inline uint64_t parex_noeuds;
inline uint64_t parex_passages;
inline uint64_t parex_instructions;

// IRQ window of tick t: [W0(t), W1(t)), 600 per machine second, 76 or 77 cycles.
constexpr uint64_t parex_fenetre_debut(uint64_t t) { return (100000 * t + 11) / 12; }
constexpr uint64_t parex_fenetre_fin(uint64_t t) { return (100000 * t + 926) / 12; }

#if defined(__GNUC__)
#define PAREX_CHAUD inline __attribute__((always_inline))
#define PAREX_FROID inline __attribute__((noinline, cold))
#else
#define PAREX_CHAUD inline
#define PAREX_FROID inline
#endif

struct MachineParex {
    static inline cpu65c02::EtatCpu cpu;
    static inline int32_t cpu_cycles_extra;
    static uint8_t lire(uint16_t adresse);
    static void ecrire(uint16_t adresse, uint8_t valeur);
};
using ProcesseurParex = cpu65c02::Processeur<MachineParex>;

inline cpu65c02::EtatCpu& cpu = MachineParex::cpu;

// Only data bit 7 is an input, active low; bits 0-6 read 1.
inline uint8_t parex_lire_port(uint16_t adresse) {
    const unsigned s = parex_verrou & 0x0F;
    const unsigned r = adresse & 7;
    if (s == 8) return (parex_boutons >> r) & 1 ? 0x7F : 0xFF;
    if (s > 8) return 0xFF;
    const int32_t c = parex_case_pressee;
    if (c >= 0 && static_cast<unsigned>(c & 7) == s && static_cast<unsigned>(c >> 3) == r) return 0x7F;
    if (s != 0) return 0xFF;
    return static_cast<uint8_t>(0x7F | (parex_verrou & 0x80));
}

PAREX_FROID uint8_t parex_lire_es(uint16_t adresse) {
    const uint8_t v = parex_lire_port(adresse);
    if (parex_espion_es) parex_espion_es(adresse, v, 0);
    return v;
}

// A latch write credits the stretch since the previous one to the LEDs the
// latch lit, timed by cpu.cycles: the last count stored, never the caller's.
PAREX_FROID void parex_ecrire_es(uint16_t adresse, uint8_t valeur) {
    if (parex_espion_es) parex_espion_es(adresse, valeur, 1);
    const uint64_t maintenant = cpu.cycles;
    const unsigned s = parex_verrou & 0x0F;
    if (s < 8) {
        const uint64_t d = maintenant - parex_diodes_horodatage;
        if (!(parex_verrou & 0x10)) parex_diodes_cumul[s] += d;
        if (!(parex_verrou & 0x20)) parex_diodes_cumul[8 + s] += d;
    }
    parex_diodes_horodatage = maintenant;
    const unsigned bit = adresse & 7;
    parex_verrou = static_cast<uint8_t>((parex_verrou & ~(1u << bit)) | ((valeur & 1u) << bit));
}

PAREX_CHAUD uint8_t parex_lire(uint16_t adresse) {
    if (adresse < 0x4000) [[likely]] return parex_memoire[adresse & 0x1FFF];
    if (adresse >= 0x8000) return parex_memoire[adresse];
    return parex_lire_es(adresse);
}

PAREX_CHAUD void parex_ecrire(uint16_t adresse, uint8_t valeur) {
    if (adresse < 0x4000) [[likely]] {
        parex_memoire[adresse & 0x1FFF] = valeur;
    } else if (adresse < 0x8000) {
        parex_ecrire_es(adresse, valeur);
    }
}

PAREX_CHAUD uint8_t MachineParex::lire(uint16_t adresse) { return parex_lire(adresse); }
PAREX_CHAUD void MachineParex::ecrire(uint16_t adresse, uint8_t valeur) { parex_ecrire(adresse, valeur); }

// IRQ entry on cpu: stack and vector straight in the array.
inline void parex_irq() {
    cpu.cycles += 7;
    const uint8_t s = cpu.s;
    parex_memoire[0x0100 | s] = static_cast<uint8_t>(cpu.pc >> 8);
    parex_memoire[0x0100 | static_cast<uint8_t>(s - 1)] = static_cast<uint8_t>(cpu.pc & 0xFF);
    parex_memoire[0x0100 | static_cast<uint8_t>(s - 2)] = static_cast<uint8_t>((cpu.p & 0xEF) | 0x20);
    cpu.s = static_cast<uint8_t>(s - 3);
    cpu.p = static_cast<uint8_t>((cpu.p & 0xF7) | 0x04);
    cpu.pc = static_cast<uint16_t>(parex_memoire[0xFFFE] | parex_memoire[0xFFFF] << 8);
}

struct Instantane {
    uint8_t ram[8192];
    cpu65c02::EtatCpu cpu;
    uint64_t tic;
    uint8_t verrou;
    uint8_t boutons;  // kept, never applied by the restore
    int32_t valide;
};

// Power-on: memory cleared, the 32 KB image at 0x8000, I/O released, cpu
// zeroed and reset, tick 1.
void parex_allumer(const uint8_t* image);
// FNV-1a of the mapped ROM (0x8000-0xFFFF of parex_memoire).
uint64_t parex_empreinte_rom();
void garder_instantane(Instantane& inst);
void restaurer_instantane(const Instantane& inst);
// Each press: held 750,000 cycles, then released 1,750,000.
void parex_appuyer_case(int sq);
void parex_appuyer_bouton(uint8_t masque);

// ---- Run function (translated/parex) -----------------------------------
// Runs the processor until cpu.cycles >= limite; returns 0.
int parex_executer(uint64_t limite);
// Bitmap of translated instruction starts: bit (a & 7) of byte (a >> 3).
extern const uint8_t parex_traduites[8192];
int parex_traduite(uint16_t adresse);
// 1 when the build translated an image; its hash is then parex_empreinte_traduite.
extern const int parex_traduction_presente;
extern const uint64_t parex_empreinte_traduite;
// Generated with a translation: its one chunk and the dispatcher's tables.
using FonctionBloc = int (*)(uint64_t limite);
int parex_bloc_0(uint64_t limite);
extern const uint8_t parex_bloc_par_pc[65536];
extern const FonctionBloc parex_blocs[1];

}  // namespace parex
