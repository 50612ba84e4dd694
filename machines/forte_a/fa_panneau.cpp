// Panel and board primitives, game record, snapshots and their cache.
#include <cstring>

#include "forte_a.h"

namespace forte_a {

// Works the emulated machine's panel and board by closing contacts in fa_es and letting the
// processor run, and reads results back from the LED latches and from RAM. A press is a hold
// followed by a release, both in machine time. Snapshots keep RAM, processor, tick and the two I/O
// registers, and the cache functions lend garder_instantane to the layer for filling its slots.
regles::Partie partie;
char fen_partie[FA_TAILLE_FEN];
Instantane instantane_demarrage;
CacheInstantanes cache_instantanes;

void fa_courir(uint64_t n) { fa_executer(cpu.cycles + n); }

void fa_appuyer_touche(int touche) {
    // Two keys share a byte: key 13 is bit 1 of byte 6. The release below clears the whole byte,
    // so the other key of the pair is let go too.
    fa_es.touches[touche >> 1] |= static_cast<uint8_t>(1u << (touche & 1));
    fa_courir(FA_TENUE_TOUCHE);
    fa_es.touches[touche >> 1] = 0;
    fa_courir(FA_RELACHE_TOUCHE);
}

void fa_appuyer_case(int sq) {
    fa_es.capteurs[sq >> 3] |= static_cast<uint8_t>(1u << (sq & 7));
    fa_courir(FA_TENUE_CASE);
    fa_es.capteurs[sq >> 3] = 0;
    fa_courir(FA_RELACHE_CASE);
}

static int un_seul_bit(uint8_t v) { return v != 0 && (v & (v - 1)) == 0; }

// v must not be zero, or the loop never ends; fa_lire_diode checks with un_seul_bit first.
static int rang_bit(uint8_t v) {
    int i = 0;
    while (!(v & 1)) {
        v = static_cast<uint8_t>(v >> 1);
        ++i;
    }
    return i;
}

int fa_lire_diode(double ms, uint8_t* camp) {
    // The latches only gain bits while the machine runs, so they are cleared here to show just
    // what lights during this wait.
    fa_es.diodes[0] = fa_es.diodes[1] = fa_es.diodes[2] = 0;
    fa_courir(static_cast<uint64_t>(ms * static_cast<double>(FA_CYCLES_PAR_MS)));
    if (camp) *camp = static_cast<uint8_t>(fa_es.diodes[0] & 0xC0);
    const uint8_t r = fa_es.diodes[1], f = fa_es.diodes[2];
    if (r == 0 && f == 0) return -1;
    if (!un_seul_bit(r) || !un_seul_bit(f)) return -2;
    // Rank bits run downwards: rank bit 3 with file bit 4 gives (7 - 3) * 8 + 4 = 36, which is e5.
    return (7 - rang_bit(r)) * 8 + rang_bit(f);
}

void fa_lire_ecran(char texte[11]) {
    for (int i = 0; i < 10; ++i) {
        const uint8_t v = fa_memoire[0x0C20 + i] & 0x7F;
        char c;
        if (v <= 9) c = static_cast<char>('0' + v);
        else if (v == 10) c = ' ';
        else if (v >= 0x20 && v <= 0x7E) c = static_cast<char>(v);
        else c = '?';
        texte[i] = c;
    }
    texte[10] = '\0';
}

int fa_lire_echiquier(int8_t cases[64]) {
    static const int8_t codes[6] = {1, 6, 2, 4, 3, 5};
    for (int sq = 0; sq < 64; ++sq) {
        // Ranks lie 16 bytes apart in descending order: square 0 is at 0x0370 and square 63 at
        // 0x0307.
        const uint8_t b = fa_memoire[0x0370 - 16 * (sq >> 3) + (sq & 7)];
        if (b == 0) {
            cases[sq] = 0;
            continue;
        }
        const int couleur = b >> 4, genre = b & 0x0F;
        // An unknown colour or piece stops the read, leaving the rest of cases unset; use the
        // array only when the result is 1.
        if ((couleur != 1 && couleur != 2) || genre > 5) return 0;
        cases[sq] = static_cast<int8_t>(couleur == 1 ? codes[genre] : -codes[genre]);
    }
    return 1;
}

void fa_vider_etat(const char* etiquette) {
    char ecran[11];
    fa_lire_ecran(ecran);
    int8_t cases[64];
    char texte[73] = "";
    if (fa_lire_echiquier(cases)) {
        static const char lettres[] = ".PNBRQKpnbrqk";
        int k = 0;
        for (int r = 7; r >= 0; --r) {
            for (int f = 0; f < 8; ++f) {
                const int c = cases[r * 8 + f];
                texte[k++] = c >= 0 ? lettres[c] : lettres[6 - c];
            }
            texte[k++] = '/';
        }
        texte[k] = '\0';
    }
    uint8_t camp = 0;
    // This runs the machine for another 300 ms, so the display and board are read before it.
    const int diode = fa_lire_diode(300, &camp);
    coquille_fa.ecrire_journal("  ecran %s : [%s] diode %d trait %02x echiquier %s", etiquette, ecran, diode,
                               camp, texte);
}

// ---- Snapshots ----------------------------------------------------------

void garder_instantane(Instantane& inst) {
    std::memcpy(inst.ram, fa_memoire, sizeof inst.ram);
    inst.cpu = cpu;
    inst.tic = fa_tic;
    inst.registre_colonnes = fa_es.registre_colonnes;
    inst.registre_donnees = fa_es.registre_donnees;
    inst.valide = 1;
}

void restaurer_instantane(const Instantane& inst) {
    // Contacts and latches are not part of a snapshot; a restored machine starts with every key
    // and sensor open.
    std::memset(fa_es.diodes, 0, sizeof fa_es.diodes);
    std::memset(fa_es.touches, 0, sizeof fa_es.touches);
    std::memset(fa_es.capteurs, 0, sizeof fa_es.capteurs);
    std::memcpy(fa_memoire, inst.ram, sizeof inst.ram);
    cpu = inst.cpu;
    fa_tic = inst.tic;
    fa_es.registre_colonnes = inst.registre_colonnes;
    fa_es.registre_donnees = inst.registre_donnees;
}

int cache_prefixe() { return couche::cache_prefixe(cache_instantanes, recue); }

void cache_noter_depart() { couche::cache_noter_depart(cache_instantanes, fen_recue, garder_instantane); }

void cache_noter_coup(int d, const char* texte) {
    couche::cache_noter_coup(cache_instantanes, d, texte, garder_instantane);
}

}  // namespace forte_a
