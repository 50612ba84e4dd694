// Power-on with the ROM identity test, and the module on the layer.
#include <cstring>

#include "empreinte_rom.h"
#include "mm4.h"

namespace mm4 {

// Powers the machine on, brings it to a known playing state and connects it to the common layer.
// Start-up loads and checks the ROM, runs the program through key presses, compares its RAM board
// with the initial position and only then keeps the snapshot. The game state defined here is
// shared with the layer through pointers in the machine table, and the last functions forward to
// the layer.
regles::Partie partie;
char fen_partie[couche::TAILLE_FEN];
couche::PositionRecue recue;
CacheInstantanes cache_instantanes;
char chemin_rom[coquille::TAILLE_CHEMIN];
int32_t nb_demarrages;
char mm4_sans_rom[couche::TAILLE_SANS_ROM];
double vitesse;

namespace {

// Where a build looks for the image it embeds; named when none is available.
constexpr const char* ROM_ATTENDUE = "roms/mm4.bin";

// Also leaves the full display text in lcd for the caller.
int afficheur_commence(const char* prefixe, char lcd[5]) {
    mm4_lire_afficheur(lcd, nullptr);
    return std::strncmp(lcd, prefixe, std::strlen(prefixe)) == 0;
}

}  // namespace

uint64_t mm4_empreinte_rom() { return empreinte_rom::fnv1a(mm4_memoire + MM4_DEBUT_ROM, MM4_TAILLE_ROM); }

int mm4_demarrer() {
    ++nb_demarrages;
    // Cleared first and set last, so each early return leaves the game marked as not started.
    partie.demarree = 0;
    mm4_sans_rom[0] = '\0';
    std::memset(mm4_memoire, 0, sizeof mm4_memoire);
    if (!couche::charger_rom(machine_mm4, mm4_memoire + MM4_DEBUT_ROM, MM4_TAILLE_ROM, mm4_rom, ROM_ATTENDUE))
        return 0;
    // Bus reads outside the I/O window go straight to the array, so the filler must really be
    // stored there.
    std::memset(mm4_memoire + 0x4000, 0xFF, 0x4000);
    std::memset(mm4_es.touches, 0, sizeof mm4_es.touches);
    std::memset(mm4_es.capteurs, 0, sizeof mm4_es.capteurs);
    std::memset(mm4_es.led_vues, 0, sizeof mm4_es.led_vues);
    std::memset(mm4_es.chiffres, 0, sizeof mm4_es.chiffres);
    mm4_es.donnees_led = 0;
    mm4_es.verrou = 0;
    mm4_es.index_decalage = 0;
    mm4_es.polarite = 0;
    // A 0 bit selects a line, so 0xFF selects none and LED data writes leave led_vues alone.
    mm4_es.selection = 0xFF;
    cpu = cpu65c02::EtatCpu{};
    // A 65C02 takes its start address from 0xFFFC, inside the ROM, so the reset has to follow the
    // load.
    ProcesseurMm4::cpu_reset();
    cpu.cycles = 8;
    // Absolute cycle 8192; at 4915200 Hz this period gives 600 NMIs per second.
    mm4_nmi_suivante = MM4_PERIODE_NMI;

    if (!couche::verifier_rom(machine_mm4, mm4_empreinte_rom(), mm4_traduction_presente, mm4_empreinte_traduite,
                              "mm4.bin attendu : MM IV v7.10"))
        return 0;

    regles::Echiquier depart;
    regles::position_initiale(depart);
    // The sensors must show the initial position before the program starts running.
    mm4_poser_pieces(depart);
    mm4_courir(MM4_3_S);
    char lcd[5];
    mm4_appuyer_touche(4);
    // Tested now because the next keys change the display; the result is judged together with the
    // final text.
    const int niveau = afficheur_commence("LE", lcd);
    // Key 7 is digit 9 in mm4_touches_pieces, hence level 9.
    mm4_appuyer_touche(7);
    mm4_appuyer_touche(5);
    mm4_courir(MM4_0_2_S);
    mm4_lire_afficheur(lcd, nullptr);
    if (!niveau || std::strcmp(lcd, "PLAy") != 0) {
        coquille_mm4.ecrire_journal("niveau 9 non pris (afficheur [%s])", lcd);
        mm4_vider_etat("niveau");
        return 0;
    }
    partie.position = depart;
    partie.nb_coups = 0;
    fen_partie[0] = '\0';
    int8_t cases[64];
    // A readable board is not enough: all 64 squares must match the initial position before the
    // snapshot is kept.
    if (!mm4_lire_echiquier(cases) || std::memcmp(cases, depart.cases, 64) != 0) {
        partie.en_place = 0;
        mm4_vider_etat("demarrage");
        return 0;
    }
    partie.en_place = 1;
    garder_instantane(instantane_demarrage);
    coquille_mm4.ecrire_journal("demarrage %d : MM IV v7.10, niveau 9 (analyse), instantane garde", nb_demarrages);
    partie.demarree = 1;
    return 1;
}

// ---- The module on the layer ---------------------------------------------

namespace {

// The machine's move; when it gives none, the game is put in place again in
// full and the machine gets 0.2 s from the start of its thinking. A set-up cut
// short by "stop" or the deadline gets no second try.
int jouer(const regles::Echiquier&, double budget, double arrivee, regles::Coup& coup) {
    const int r = mm4_jouer(nb_coups_recus, budget, arrivee, coup);
    if (r == 1) return 1;
    if (r == MM4_INTERROMPU || !partie.demarree) return 0;
    coquille_mm4.ecrire_journal("pas de coup : nouvel essai, partie remise en place");
    partie.en_place = 0;
    // Only 1 counts as a move; other results reach the layer as 0.
    return mm4_jouer(nb_coups_recus, 0.2, 0, coup) == 1;
}

}  // namespace

// Initialised by position, so the entries must keep the order of the fields in couche::Machine.
couche::Machine machine_mm4 = {
    "Mephisto MM IV KJ UCI",
    "Bram Tellerup / Hegener + Glaser (1987)",
    "MM4_ROM",
    "MM4_VITESSE",
    "MM4_JOURNAL",
    &coquille_mm4,
    &partie,
    &recue,
    &vitesse,
    chemin_rom,
    &mm4_passages,
    &mm4_instructions,
    mm4_sans_rom,
    mm4_demarrer,
    jouer,
    nullptr,
    nullptr,
};

void mm4_lire_position(char** mots, int n) { couche::recevoir_position(mots, n, recue); }
double mm4_calculer_budget(char** mots, int n, int trait_blanc) {
    return couche::calculer_budget(mots, n, trait_blanc);
}
void mm4_servir_go(char** mots, int n, double arrivee) { couche::servir_go(machine_mm4, mots, n, arrivee); }
int mm4_commande(char* ligne) { return couche::commande(machine_mm4, ligne); }
int mm4_main(int, char**) { return couche::module_main(machine_mm4); }

}  // namespace mm4
