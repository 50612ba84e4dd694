// The LEDs: on-time measure in windows, the square they show, option C.
#include <cstring>

#include "parex.h"

namespace parex {

namespace {

// Runs the machine over measuring windows, turns the LED on-time gathered by latch writes into
// thousandths of each window, and packs steady and blinking LEDs into one 32-bit word. One steady
// rank LED with one steady file LED then gives a square number. The option C switch reads its
// state through the same measure, and presses a square and measures again when the state differs
// from the one wanted.
constexpr uint64_t TRANCHE = 125000;  // 25 ms of machine time
constexpr int MS_TRANCHE = 25;
// In thousandths of a window: steady needs every window above 80, blinking needs at least one
// above 5.
constexpr int SEUIL_FIXE = 80;
constexpr int SEUIL_CLIGNOTANT = 5;

}  // namespace

uint32_t parex_mesurer_diodes(int fenetres, double ms) {
    parex_mesure_interrompue = 0;
    int mini[16], maxi[16];
    for (int k = 0; k < 16; ++k) {
        mini[k] = 1000;
        maxi[k] = 0;
    }
    uint64_t a = cpu.cycles;
    for (int w = 0; w < fenetres; ++w) {
        std::memset(parex_diodes_cumul, 0, sizeof parex_diodes_cumul);
        parex_diodes_horodatage = a;
        // With a callback the window runs in 25 ms slices so that a poll can cut it; 250 ms makes
        // ten. A cut returns 0 like dark LEDs, so callers must test parex_mesure_interrompue.
        if (parex_rappel) {
            for (int e = 0; ms > e; e += MS_TRANCHE) {
                parex_executer(cpu.cycles + TRANCHE);
                if (parex_rappel()) {
                    parex_mesure_interrompue = 1;
                    return 0;
                }
            }
        } else {
            parex_executer(a + static_cast<uint64_t>(ms * static_cast<double>(PAREX_CYCLES_PAR_MS)));
        }
        const uint64_t c = cpu.cycles;
        const uint64_t d = c > a ? c - a : 1;
        for (int k = 0; k < 16; ++k) {
            // In a 1,250,000-cycle window, 125,000 lit cycles give 100.
            const int pm = static_cast<int32_t>(parex_diodes_cumul[k] * 1000 / d);
            if (pm < mini[k]) mini[k] = pm;
            if (pm > maxi[k]) maxi[k] = pm;
        }
        a = c;
    }
    uint32_t r = 0;
    for (int k = 0; k < 16; ++k) {
        const uint32_t bit = 1u << (k & 7);
        const int decalage = k < 8 ? 0 : 8;
        if (mini[k] > SEUIL_FIXE) r |= bit << decalage;
        else if (maxi[k] > SEUIL_CLIGNOTANT) r |= bit << (decalage + 16);
    }
    return r;
}

// Each mask must hold exactly one bit: 0x02 and 0x10 give 1 * 8 + 4 = 12, e2, while two lit ranks
// give -1.
int parex_case_des_diodes(uint8_t rangees, uint8_t colonnes) {
    int i = -1, j = -1;
    for (int k = 0; k < 8; ++k) {
        if (rangees == (1u << k)) i = k;
        if (colonnes == (1u << k)) j = k;
    }
    return i < 0 || j < 0 ? -1 : i * 8 + j;
}

void journal_diodes(const char* etiquette, uint32_t r) {
    coquille_parex.ecrire_journal(
        "  diodes %s : rangees fixes %02x, colonnes fixes %02x, rangees clignotantes %02x, colonnes clignotantes %02x",
        etiquette, rangees_fixes(r), colonnes_fixes(r), rangees_clignotantes(r), colonnes_clignotantes(r));
}

int parex_option_c(int voulu) {
    parex_appuyer_bouton(PAREX_DAME);
    uint32_t r = parex_mesurer_diodes(2, 200);
    int etat = (colonnes_fixes(r) >> 2) & 1;
    if (etat == voulu) {
        parex_appuyer_bouton(PAREX_CLEAR);
        parex_executer(cpu.cycles + 2500000);
        return 1;
    }
    parex_appuyer_case(2);  // c1
    r = parex_mesurer_diodes(2, 200);
    parex_appuyer_bouton(PAREX_CLEAR);
    parex_executer(cpu.cycles + 2500000);
    etat = (colonnes_fixes(r) >> 2) & 1;
    if (etat != voulu) {
        coquille_parex.ecrire_journal("option C (saisie des deux camps) : etat %d au lieu de %d", etat, voulu);
        journal_diodes("options", r);
        return 0;
    }
    return 1;
}

}  // namespace parex
