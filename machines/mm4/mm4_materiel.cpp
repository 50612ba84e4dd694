// Readers of the MM IV (LCD, RAM board), snapshots, keys, sensors and the
// state dump.
#include <cstring>

#include "mm4_coquille.h"
#include "mm4_machine.h"

namespace mm4 {

// Turns the emulated machine's raw state into text, board squares and snapshots, and drives its
// inputs by setting key and sensor bits. The readers work on the LCD entries and on RAM without
// running the processor; a key press does run it. Saving and restoring copy RAM, processor, NMI
// due cycle and I/O registers as one set, while ROM and filler stay as the power-on left them.
Instantane instantane_demarrage;

void mm4_lire_afficheur(char texte[5], int* point) {
    int dot = 0;
    for (int p = 0; p < 4; ++p) {
        const uint8_t b = mm4_es.chiffres[3 - p];
        // Segments are stored complemented, with the dot in bit 7: 0xC7 gives 0x38, shown as L,
        // dot off.
        const uint8_t code = static_cast<uint8_t>(~b & 0x7F);
        char c = '?';
        for (int i = 0; i < 26; ++i)
            if (mm4_segments[i] == code) {
                c = mm4_caracteres[i];
                break;
            }
        texte[p] = c;
        if (!(b & 0x80)) dot = 1;
    }
    texte[4] = '\0';
    if (point) *point = dot;
}

int mm4_lire_echiquier(int8_t cases[64]) {
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r) {
            // Files are ten bytes apart: e4 (f 4, r 3) is read at 0x0441 and goes to square 28.
            const uint8_t c = mm4_memoire[0x0416 + 10 * f + r];
            if (c > 12) return 0;
            // Codes 7 to 12 become -1 to -6, the other side's pieces.
            cases[r * 8 + f] = static_cast<int8_t>(c <= 6 ? c : 6 - c);
        }
    return 1;
}

void garder_instantane(Instantane& inst) {
    std::memcpy(inst.ram, mm4_memoire, sizeof inst.ram);
    inst.cpu = cpu;
    inst.nmi_suivante = mm4_nmi_suivante;
    std::memcpy(inst.capteurs, mm4_es.capteurs, sizeof inst.capteurs);
    inst.selection = mm4_es.selection;
    inst.donnees_led = mm4_es.donnees_led;
    inst.verrou = mm4_es.verrou;
    std::memcpy(inst.chiffres, mm4_es.chiffres, sizeof inst.chiffres);
    std::memcpy(inst.decalage, mm4_es.decalage, sizeof inst.decalage);
    inst.index_decalage = mm4_es.index_decalage;
    inst.polarite = mm4_es.polarite;
    inst.valide = 1;
}

void restaurer_instantane(const Instantane& inst) {
    std::memset(mm4_es.led_vues, 0, sizeof mm4_es.led_vues);
    std::memcpy(mm4_memoire, inst.ram, sizeof inst.ram);
    cpu = inst.cpu;
    // The due cycle is absolute on the counter in cpu.cycles, so both must come from the same
    // snapshot.
    mm4_nmi_suivante = inst.nmi_suivante;
    std::memcpy(mm4_es.capteurs, inst.capteurs, sizeof mm4_es.capteurs);
    mm4_es.selection = inst.selection;
    mm4_es.donnees_led = inst.donnees_led;
    mm4_es.verrou = inst.verrou;
    std::memcpy(mm4_es.chiffres, inst.chiffres, sizeof mm4_es.chiffres);
    std::memcpy(mm4_es.decalage, inst.decalage, sizeof mm4_es.decalage);
    mm4_es.index_decalage = inst.index_decalage;
    mm4_es.polarite = inst.polarite;
    mm4_es.touches[0] = mm4_es.touches[1] = 0;
}

// Key 13, for example, is bit 5 of row 1; n must lie in 0 to 15.
void mm4_appuyer_touche(int n) {
    mm4_es.touches[n >> 3] = static_cast<uint8_t>(mm4_es.touches[n >> 3] | (1u << (n & 7)));
    mm4_executer(cpu.cycles + MM4_TENUE_TOUCHE);
    // The whole row is released, not only key n.
    mm4_es.touches[n >> 3] = 0;
    mm4_executer(cpu.cycles + MM4_RELACHE_TOUCHE);
}

void mm4_poser_pieces(const regles::Echiquier& position) {
    std::memset(mm4_es.capteurs, 0, sizeof mm4_es.capteurs);
    // Square 12 (e2) sets bit 4 of rank entry 1.
    for (int s = 0; s < 64; ++s)
        if (position.cases[s] != 0) mm4_es.capteurs[s >> 3] = static_cast<uint8_t>(mm4_es.capteurs[s >> 3] | (1u << (s & 7)));
}

void mm4_vider_etat(const char* etiquette) {
    char lcd[5];
    int point = 0;
    mm4_lire_afficheur(lcd, &point);
    int8_t cases[64];
    // Eight ranks of eight letters and a slash, plus the terminator, make 73; the text stays empty
    // when the board cannot be read.
    char texte[73] = "";
    if (mm4_lire_echiquier(cases)) {
        static const char lettres[] = ".PNBRQKpnbrqk";
        int k = 0;
        for (int r = 7; r >= 0; --r) {
            for (int f = 0; f < 8; ++f) {
                const int c = cases[r * 8 + f];
                // Negative pieces index the lower-case half: -1 gives entry 7, p.
                texte[k++] = c >= 0 ? lettres[c] : lettres[6 - c];
            }
            texte[k++] = '/';
        }
        texte[k] = '\0';
    }
    coquille_mm4.ecrire_journal("  afficheur %s : [%s]%s diodes d'etat %02x echiquier %s", etiquette, lcd,
                                point ? " (point)" : "", mm4_es.verrou, texte);
}

}  // namespace mm4
