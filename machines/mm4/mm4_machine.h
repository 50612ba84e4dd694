// The emulated Mephisto MM IV: address space, I/O window, NMI timing, the
// processor core bound to this bus, and the run function's contract.
// Everything the run function and the translated program touch is inline
// here so that they address it directly.
#pragma once

#include <cstdint>

#include "cpu65c02.h"
#include "regles.h"

namespace mm4 {

constexpr uint64_t MM4_HZ = 4915200;
constexpr uint64_t MM4_PERIODE_NMI = 0x2000;
constexpr uint16_t MM4_TAILLE_ROM = 0x8000;
constexpr uint16_t MM4_DEBUT_ROM = 0x8000;

// Stretches of machine time used by the module.
constexpr uint64_t MM4_TENUE_TOUCHE = 0x90000;    // 0.12 s
constexpr uint64_t MM4_RELACHE_TOUCHE = 0xB4000;  // 0.15 s

// RAM 0x0000-0x1FFF, I/O window 0x2000-0x3FFF (never stored here), 0xFF
// filler 0x4000-0x7FFF, ROM 0x8000-0xFFFF.
alignas(64) inline uint8_t mm4_memoire[65536];

struct EntreesSorties {
    uint8_t led_vues[8];      // sticky: bit f of entry r once LED (rank r, file f) was driven
    uint8_t polarite;         // latch bit 7 at its last write
    uint8_t index_decalage;   // next position of the LCD shift register
    uint8_t decalage[4];      // LCD shift register, complemented segment codes
    uint8_t chiffres[4];      // LCD digits shown; entry 3 is the leftmost
    uint8_t verrou;           // addressable latch, bit n written at 0x3400 + n
    uint8_t donnees_led;      // LED data register
    uint8_t touches[2];       // key n = bit n & 7 of entry n >> 3; 1 = held
    uint8_t capteurs[8];      // bit f of entry r: a piece on rank r, file f
    uint8_t selection;        // select register, a 0 bit selects its line
};
inline EntreesSorties mm4_es;

inline uint64_t mm4_nmi_suivante;
inline uint64_t mm4_passages;
inline uint64_t mm4_instructions;

#if defined(__GNUC__)
#define MM4_CHAUD inline __attribute__((always_inline))
#define MM4_FROID inline __attribute__((noinline, cold))
#else
#define MM4_CHAUD inline
#define MM4_FROID inline
#endif

// Test support: when set, sees every I/O access in order (ecriture 1 for a write).
inline void (*mm4_espion_es)(uint16_t adresse, uint8_t valeur, int ecriture);

// The I/O decode stays out of line so that every bus access of the
// interpreter inlines to one range test and one array access.
MM4_FROID uint8_t mm4_decoder_es(uint16_t adresse) {
    switch ((adresse >> 10) & 0xF) {
    case 11: {  // key port: row by latch bit 7, column by the address
        const unsigned rang = mm4_es.verrou >> 7;
        return (mm4_es.touches[rang] >> (adresse & 7)) & 1 ? 0x7F : 0xFF;
    }
    case 12: {  // sensor port: selected ranks, a piece reads 0
        unsigned v = 0xFF;
        for (int i = 0; i < 8; ++i)
            if (!(mm4_es.selection & (1u << i))) v &= ~static_cast<unsigned>(mm4_es.capteurs[i]);
        return static_cast<uint8_t>(v);
    }
    default:
        return 0xFF;
    }
}

MM4_FROID uint8_t mm4_lire_es(uint16_t adresse) {
    const uint8_t v = mm4_decoder_es(adresse);
    if (mm4_espion_es) mm4_espion_es(adresse, v, 0);
    return v;
}

MM4_FROID void mm4_ecrire_es(uint16_t adresse, uint8_t valeur) {
    if (mm4_espion_es) mm4_espion_es(adresse, valeur, 1);
    EntreesSorties& es = mm4_es;
    switch ((adresse >> 10) & 0xF) {
    case 8:
        es.decalage[es.index_decalage & 3] = es.polarite ? static_cast<uint8_t>(~valeur) : valeur;
        es.index_decalage = static_cast<uint8_t>((es.index_decalage + 1) & 3);
        break;
    case 9:
        es.donnees_led = valeur;
        for (int i = 0; i < 8; ++i)
            if (!(es.selection & (1u << i))) es.led_vues[i] |= valeur;
        break;
    case 10:
        es.selection = valeur;
        for (int i = 0; i < 8; ++i)
            if (!(valeur & (1u << i))) es.led_vues[i] |= es.donnees_led;
        break;
    case 13: {
        const unsigned n = adresse & 7, b = valeur >> 7;
        es.verrou = static_cast<uint8_t>((es.verrou & ~(1u << n)) | (b << n));
        if (n == 7) {
            if (b != es.polarite)
                for (int i = 0; i < 4; ++i) es.chiffres[i] = es.decalage[i];
            es.polarite = static_cast<uint8_t>(b);
        }
        break;
    }
    default:
        break;
    }
}

MM4_CHAUD uint8_t mm4_lire(uint16_t adresse) {
    if (static_cast<uint16_t>(adresse - 0x2000) >= 0x2000) [[likely]] return mm4_memoire[adresse];
    return mm4_lire_es(adresse);
}

MM4_CHAUD void mm4_ecrire(uint16_t adresse, uint8_t valeur) {
    if (adresse < 0x2000) [[likely]] {
        mm4_memoire[adresse] = valeur;
    } else if (adresse < 0x4000) {
        mm4_ecrire_es(adresse, valeur);
    }
}

// The core's view of this machine.
struct MachineMm4 {
    static inline cpu65c02::EtatCpu cpu;
    static inline int32_t cpu_cycles_extra;
    static MM4_CHAUD uint8_t lire(uint16_t adresse) { return mm4_lire(adresse); }
    static MM4_CHAUD void ecrire(uint16_t adresse, uint8_t valeur) { mm4_ecrire(adresse, valeur); }
};
using ProcesseurMm4 = cpu65c02::Processeur<MachineMm4>;

inline cpu65c02::EtatCpu& cpu = MachineMm4::cpu;

// ---- Run function (translated/mm4) ---------------------------------------

// What translated code calls for an address computed at run time: the bus's
// effect at every address, RAM and ROM without the call.
MM4_CHAUD uint8_t rom_lire(uint16_t adresse) {
    if (static_cast<uint16_t>(adresse - 0x2000) <= 0x1FFF) return mm4_lire_es(adresse);
    return mm4_memoire[adresse];
}
MM4_CHAUD void rom_ecrire(uint16_t adresse, uint8_t valeur) {
    if (adresse <= 0x1FFF) mm4_memoire[adresse] = valeur;
    else if (adresse <= 0x3FFF) mm4_ecrire_es(adresse, valeur);
}

// Generated: the translated program as one chunk, and the dispatch over it.
using FonctionBloc = int (*)(uint64_t limite);
int mm4_bloc_0(uint64_t limite);
extern const uint8_t mm4_bloc_par_pc[65536];
extern const FonctionBloc mm4_blocs[1];

// Translated starts: bit a & 7 of byte a >> 3.
extern const uint8_t mm4_traduites[8192];
// 1 when a translation was generated; its image's hash is then mm4_empreinte_traduite.
extern const int mm4_traduction_presente;
extern const uint64_t mm4_empreinte_traduite;

int mm4_traduite(uint16_t adresse);
// Runs until cpu.cycles >= limite, delivering every NMI that falls due.
int mm4_executer(uint64_t limite);

MM4_CHAUD int mm4_marquee(uint16_t adresse) { return (mm4_traduites[adresse >> 3] >> (adresse & 7)) & 1; }

// The interpreter fallback, entered at an address that is not a translated
// start: 1 once cpu's PC is a translated start, 0 at the limit. The NMI
// is taken before the next step once the counter reaches its due cycle.
inline int mm4_repli(uint64_t limite) {
    ++mm4_passages;
    for (;;) {
        if (cpu.cycles >= limite) return 0;
        if (cpu.cycles >= mm4_nmi_suivante) {
            mm4_nmi_suivante += MM4_PERIODE_NMI;
            ProcesseurMm4::cpu_nmi();
        } else {
            const uint64_t borne = mm4_nmi_suivante < limite ? mm4_nmi_suivante : limite;
            const uint64_t n = ProcesseurMm4::cpu_executer_jusqua(borne, [](uint16_t pc) { return mm4_marquee(pc); });
            mm4_instructions += n;
        }
        if (mm4_marquee(cpu.pc)) return 1;
    }
}

// The whole run on the interpreter, whatever is translated: the empty
// form's run function, and the reference the translation is checked and
// measured against. Counts one passage and its instructions.
inline int mm4_executer_interprete(uint64_t limite) {
    ++mm4_passages;
    for (;;) {
        if (cpu.cycles >= limite) return 0;
        if (cpu.cycles >= mm4_nmi_suivante) {
            mm4_nmi_suivante += MM4_PERIODE_NMI;
            ProcesseurMm4::cpu_nmi();
        } else {
            mm4_instructions += ProcesseurMm4::cpu_executer(mm4_nmi_suivante < limite ? mm4_nmi_suivante : limite);
        }
    }
}

// ---- Readers of the machine -----------------------------------------------

// Digit keys 0-9; 1-6 are also the pieces, 1-8 the files and ranks.
inline constexpr int32_t mm4_touches_pieces[10] = {6, 11, 13, 14, 15, 8, 9, 10, 12, 7};
inline constexpr uint8_t mm4_segments[26] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F,
                                             0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71, 0x3D, 0x76,
                                             0x00, 0x40, 0x73, 0x50, 0x38, 0x31, 0x6E, 0x08};
inline constexpr char mm4_caracteres[] = "0123456789ABCDEFGH -PrLTy_";

// The four LCD characters, left to right; *point = 1 when any dot is lit.
void mm4_lire_afficheur(char texte[5], int* point);
// The ROM program's board at 0x0416 + 10 x file + rank into the 64 squares;
// 0 at the first byte above 12 (the squares before it are converted).
int mm4_lire_echiquier(int8_t cases[64]);

// ---- Snapshots, keys, sensors, state dump ------------------------------

struct Instantane {
    uint8_t ram[8192];
    cpu65c02::EtatCpu cpu;
    uint64_t nmi_suivante;
    uint8_t capteurs[8];
    uint8_t selection;
    uint8_t donnees_led;
    uint8_t verrou;
    uint8_t chiffres[4];
    uint8_t decalage[4];
    uint8_t index_decalage;
    uint8_t polarite;
    int32_t valide;
};

extern Instantane instantane_demarrage;

void garder_instantane(Instantane& inst);
// Sticky LEDs cleared, keys released, the sensors as saved.
void restaurer_instantane(const Instantane& inst);
// Holds key n 0x90000 cycles, then releases its whole row for 0xB4000.
void mm4_appuyer_touche(int n);
// Sensors := the occupied squares of the position.
void mm4_poser_pieces(const regles::Echiquier& position);
// Journal line with the LCD, latch and RAM board under a label.
void mm4_vider_etat(const char* etiquette);

}  // namespace mm4
