// Boot with the ROM identity test and the playing level, and the module on
// the machine-module layer.
#include <cstring>

#include "parex.h"

namespace parex {

// Holds the state shared by the other parts of the module, boots the machine and plugs it into the
// generic module layer. Boot loads and checks the ROM, lets the machine start, presses the level
// button until the LEDs show the analysis level, and saves the snapshot from which new games
// begin. For each go the layer calls jouer, which first puts the received game on the machine and
// then lets it think; machine_parex ties these functions and the shared objects together.
coquille::Coquille coquille_parex;
regles::Partie partie;
couche::PositionRecue recue;
double vitesse;
char parex_chemin_rom[coquille::TAILLE_CHEMIN];
uint8_t parex_image_rom[PAREX_TAILLE_ROM];
int32_t nb_demarrages;

namespace {

char sans_rom[couche::TAILLE_SANS_ROM];

// Where a build looks for the image it embeds; named when none is available.
constexpr const char* ROM_ATTENDUE = "roms/par_ex.bin";
constexpr uint8_t NIVEAU_ANALYSE = 0x18;  // rank LEDs 4 and 5
constexpr int MAX_PRESSIONS_NIVEAU = 14;

}  // namespace

int parex_demarrer() {
    ++nb_demarrages;
    partie.demarree = 0;
    sans_rom[0] = '\0';
    std::memset(parex_memoire, 0, sizeof parex_memoire);
    if (!couche::charger_rom(machine_parex, parex_image_rom, sizeof parex_image_rom, parex_rom, ROM_ATTENDUE))
        return 0;
    parex_allumer(parex_image_rom);
    // Snapshots of an earlier boot are dropped before the ROM check, so a failed boot leaves none
    // to restore.
    instantane_demarrage.valide = 0;
    cache_instantanes.nb = 0;
    if (!couche::verifier_rom(machine_parex, parex_empreinte_rom(), parex_traduction_presente,
                              parex_empreinte_traduite, "par_ex.bin attendu"))
        return 0;

    // Two machine seconds for the start-up before the first press.
    parex_executer(cpu.cycles + 10000000);
    regles::position_initiale(partie.position);
    fen_partie[0] = '\0';
    partie.nb_coups = 0;
    int trouve = 0;
    // The level is recognised by its steady rank LEDs after each press, not by counting presses;
    // 14 tries without a match make the boot fail.
    for (int i = 0; i < MAX_PRESSIONS_NIVEAU && !trouve; ++i) {
        parex_appuyer_bouton(PAREX_TOUR);
        trouve = rangees_fixes(parex_mesurer_diodes(2, 200)) == NIVEAU_ANALYSE;
    }
    parex_appuyer_bouton(PAREX_CLEAR);
    partie.en_place = trouve;
    coquille_parex.ecrire_journal("demarrage %d : niveau 12 (analyse) %s", nb_demarrages,
                                  trouve ? "regle, instantane garde" : "INTROUVABLE");
    if (!trouve) return 0;
    // Saved after CLEAR and only at the right level, because every new game restores it.
    garder_instantane(instantane_demarrage);
    partie.demarree = 1;
    return 1;
}

namespace {

int jouer(const regles::Echiquier&, double budget, double arrivee, regles::Coup& coup) {
    BasesReflexion bases{};
    const int mode = parex_mettre_en_place(bases);
    // A failed set-up returns 0 before any thinking, leaving coup untouched.
    if (mode == MISE_RATEE) return 0;
    return parex_reflechir(mode, bases, arrivee, budget, coup);
}

int choisir_secours(const regles::Echiquier& pos, const regles::Coup* legaux, int nb) {
    return regles::coup_de_secours(pos, legaux, nb);
}

}  // namespace

// The initialiser is positional, so entries must stay in the order of the fields of
// couche::Machine.
couche::Machine machine_parex = {
    "Fidelity Par Excellence KJ UCI",
    "Ivo & Mira Quendal / Fidelity Electronics (1986)",
    "PAREX_ROM",
    nullptr,
    "PAREX_JOURNAL",
    &coquille_parex,
    &partie,
    &recue,
    &vitesse,
    parex_chemin_rom,
    &parex_passages,
    &parex_instructions,
    sans_rom,
    parex_demarrer,
    jouer,
    choisir_secours,
    "info string coup de secours : la machine ne donne pas de coup (partie qu'elle declare terminee, ou panne ; voir "
    "le journal)",
};

int parex_main(int, char**) { return couche::module_main(machine_parex); }

}  // namespace parex
