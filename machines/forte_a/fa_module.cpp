// Boot with the ROM identity test, and the module's UCI loop.
#include <algorithm>
#include <cstring>

#include "empreinte_rom.h"
#include "forte_a.h"

namespace forte_a {

// Boots the emulated machine from a ROM image and hands it to the shared module layer. fa_demarrer
// loads and checks the image, clears the emulated state, presses keys until the display reads
// "infini on", compares the board with the initial position and keeps a snapshot. The layer
// reaches this state, fa_demarrer and jouer through machine_fa, and jouer boots again when a Go
// brings no move.
coquille::Coquille coquille_fa;
char fa_chemin_rom[1100];
uint8_t fa_image_rom[65536];
int32_t demarrages;
char fa_sans_rom[couche::TAILLE_SANS_ROM];

namespace {

// Where a build looks for the image it embeds; named when none is available.
constexpr const char* ROM_ATTENDUE = "roms/cfortea.bin";

}  // namespace

// Hashes only 0x2000-0xFFFF, so RAM contents and the I/O page cannot change the result.
uint64_t fa_empreinte_rom() { return empreinte_rom::fnv1a(fa_memoire + 0x2000, 0x10000 - 0x2000); }

int fa_demarrer() {
    ++demarrages;
    // Cleared first and set to 1 only at the very end, so each early return leaves the machine
    // marked as not started.
    partie.demarree = 0;
    fa_sans_rom[0] = '\0';
    if (!couche::charger_rom(machine_fa, fa_image_rom, sizeof fa_image_rom, fa_rom, ROM_ATTENDUE)) return 0;
    std::memset(fa_memoire, 0, sizeof fa_memoire);
    // The ROM has to be in place before cpu_reset, because a 65C02 takes its start address from
    // the vector at 0xFFFC.
    std::memcpy(fa_memoire + 0x2000, fa_image_rom + 0x2000, 0x10000 - 0x2000);
    std::memset(&fa_es, 0, sizeof fa_es);
    cpu = cpu65c02::EtatCpu{};
    ProcesseurFa::cpu_reset();
    cpu.cycles = 8;
    fa_tic = 0;

    const uint64_t empreinte = fa_empreinte_rom();
    if (!couche::verifier_rom(machine_fa, empreinte, fa_traduction_presente, fa_empreinte_traduite,
                              "cfortea.bin attendu : a_903_l + a_903_h"))
        return 0;

    // fa_executer takes an absolute cycle count: from 8 to 15,000,008 is 15,000,000 cycles, or 3 s
    // at 5 MHz.
    fa_executer(15000008);
    fa_appuyer_touche(0);
    fa_courir(5000000);
    fa_appuyer_touche(13);
    fa_appuyer_touche(7);
    char ecran[11];
    fa_lire_ecran(ecran);
    const int infini = std::strncmp(ecran, "infini on", 9) == 0;
    fa_appuyer_touche(14);
    fa_courir(2500000);
    if (!infini) {
        coquille_fa.ecrire_journal("niveau infini non pris (ecran [%s])", ecran);
        fa_vider_etat("niveau");
        return 0;
    }
    regles::position_initiale(partie.position);
    partie.nb_coups = 0;
    fen_partie[0] = '\0';
    int8_t cases[64];
    if (!fa_lire_echiquier(cases) || std::memcmp(cases, partie.position.cases, 64) != 0) {
        partie.en_place = 0;
        fa_vider_etat("demarrage");
        return 0;
    }
    // Taken only after the level and the board have been checked, so restoring it gives the
    // initial position with the level already set.
    garder_instantane(instantane_demarrage);
    partie.en_place = 1;
    coquille_fa.ecrire_journal("demarrage %d : Constellation Forte A, niveau infini, instantane garde",
                               demarrages);
    partie.demarree = 1;
    return 1;
}

// ---- The module on the layer ---------------------------------------------

namespace {

// The machine's move; when it gives none after its Go, it is powered on again
// and asked once more, from the position alone, within a second.
int jouer(const regles::Echiquier& pos, double budget, double arrivee, regles::Coup& coup) {
    int r = fa_jouer(nb_coups_recus, budget, arrivee, coup);
    if (r != 2) return r == 1;
    if (!fa_demarrer()) return 0;
    // position_fen and fen_recue are references into recue, so the lines below overwrite the
    // received game; this copy puts it back after the retry.
    const couche::PositionRecue gardee = recue;
    position_fen = pos;
    coquille::copier_borne(fen_recue, sizeof fen_recue, "(position seule)");
    cache_instantanes.nb = 0;
    coquille_fa.ecrire_journal("machine rallumee : position seule");
    r = fa_jouer(0, std::min(budget, 1.0), 0, coup);
    recue = gardee;
    // The machine now holds a game begun from a bare position, which no longer matches the
    // restored record.
    partie.en_place = 0;
    cache_instantanes.nb = 0;
    return r == 1;
}

}  // namespace

couche::PositionRecue recue;

couche::Machine machine_fa = {
    "Novag Constellation Forte A KJ UCI",
    "Oswin Varnholt / Novag (1986)",
    "FA_ROM",
    "FA_VITESSE",
    "FA_JOURNAL",
    &coquille_fa,
    &partie,
    &recue,
    &vitesse,
    fa_chemin_rom,
    &fa_passages,
    &fa_instructions,
    fa_sans_rom,
    fa_demarrer,
    jouer,
    nullptr,
    nullptr,
};

void fa_traiter_position(char** mots, int n) { couche::recevoir_position(mots, n, recue); }
void fa_traiter_option(char** mots, int n) { couche::lire_option_vitesse(machine_fa, mots, n); }
double fa_budget(char** mots, int n, int trait_blanc) { return couche::calculer_budget(mots, n, trait_blanc); }
int fa_commande(char* ligne) { return couche::commande(machine_fa, ligne); }
int fa_main(int, char**) { return couche::module_main(machine_fa); }

}  // namespace forte_a
