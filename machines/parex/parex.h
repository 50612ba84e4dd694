// The Par Excellence module: the machine operated through its sensory board,
// buttons and rank and file LEDs, wrapped as a UCI engine (parex_main) on the
// machine-module layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "couche.h"
#include "coquille.h"
#include "parex_machine.h"
#include "regles.h"

namespace parex {

// ---- Module shell and stream slots -------------------------------------
extern coquille::Coquille coquille_parex;
inline FILE*& flux_entree = coquille_parex.flux_entree;
inline FILE*& flux_sortie = coquille_parex.flux_sortie;

int parex_main(int argc, char** argv);

extern couche::Machine machine_parex;
extern regles::Partie partie;
extern couche::PositionRecue recue;
extern double vitesse;
extern char parex_chemin_rom[coquille::TAILLE_CHEMIN];
extern uint8_t parex_image_rom[PAREX_TAILLE_ROM];
extern int32_t nb_demarrages;
// Built-in image, null when the build had no roms/par_ex.bin.
extern const uint8_t* const parex_rom;

// ---- LEDs ------------------------------------------------------------------
// Measure result: byte 0 steady ranks, 1 steady files, 2 blinking ranks, 3 blinking files.
uint32_t parex_mesurer_diodes(int fenetres, double ms);
int parex_case_des_diodes(uint8_t rangees, uint8_t colonnes);
inline uint8_t rangees_fixes(uint32_t r) { return static_cast<uint8_t>(r); }
inline uint8_t colonnes_fixes(uint32_t r) { return static_cast<uint8_t>(r >> 8); }
inline uint8_t rangees_clignotantes(uint32_t r) { return static_cast<uint8_t>(r >> 16); }
inline uint8_t colonnes_clignotantes(uint32_t r) { return static_cast<uint8_t>(r >> 24); }
void journal_diodes(const char* etiquette, uint32_t r);
// Brings option C (entry of both sides) to the wanted state; 1 on success.
int parex_option_c(int voulu);

// ---- Moves, board, pacing --------------------------------------------------
constexpr uint16_t PAREX_RETOURNE = 0x000E;
constexpr uint16_t PAREX_PLATEAU = 0x0080;
constexpr uint16_t PAREX_TRAIT = 0x008B;
constexpr uint16_t PAREX_TYPES = 0x0320;
constexpr uint16_t PAREX_LIVRE = 0x0901;

extern const uint8_t parex_types_rom[12];
extern const uint8_t parex_codes_pieces[7];
uint8_t parex_code_piece(int8_t piece);

// Presses a legal move of partie.position as a player does.
void parex_saisir_coup(const regles::Coup& c);
// 1 when the ROM program's board holds e's pieces.
int parex_comparer_echiquier(const regles::Echiquier& e);
// The board and the side byte both.
int parex_meme_partie(const regles::Echiquier& e);

extern int32_t parex_en_preparation;
extern double parex_debut_preparation;
extern double parex_echeance;
extern double parex_reference_machine;
extern double parex_reference_reelle;
inline double secondes_machine() { return static_cast<double>(cpu.cycles) / static_cast<double>(PAREX_HZ); }

void parex_freiner();
int parex_preparation_finie();
int32_t parex_sonder();

// ---- Boot, game set-up -------------------------------------------------------
extern Instantane instantane_demarrage;
extern couche::CacheInstantanes<Instantane> cache_instantanes;
extern char fen_partie[couche::TAILLE_FEN];

int parex_demarrer();
void parex_nouvelle_partie();
int parex_poser_fen();

// What putting the game on the machine gave.
enum MiseEnPlace { MISE_RATEE = 0, MISE_COUP_RAPIDE = 1, MISE_PARTIE_POSEE = 2 };
struct BasesReflexion {
    uint64_t noeuds;
    double temps;
};
int parex_mettre_en_place(BasesReflexion& bases);

// ---- Thinking ----------------------------------------------------------------
constexpr int PAREX_MAX_PV = 20;

struct RapportRecherche {
    int32_t profondeur;
    int32_t score_valide;
    int32_t score_cp;
    int32_t nb_pv;
    char pv[PAREX_MAX_PV][6];
};

// Score word to centipawns; 0 when the word is outside the machine's range.
int parex_convertir_score(unsigned mot, int32_t* cp);
// Depth, score and variation from RAM, the variation played from pos; 0 when no report.
int parex_lire_rapport(const regles::Echiquier& pos, RapportRecherche& r);

// After MOVE a go gives up past 5 CLEAR presses at announcements, or past
// 120 machine seconds and 2 real seconds both; a preparation lasts at most
// 300 machine seconds.
constexpr int PAREX_MAX_CLEAR = 5;
constexpr double PAREX_ATTENTE_MACHINE = 120;
constexpr double PAREX_ATTENTE_REELLE = 2;
constexpr double PAREX_PREPARATION_MAX = 300;

// Thinks and reads the machine's move; 0 when it gave none (rescue).
int parex_reflechir(int mode, const BasesReflexion& bases, double debut_go, double budget, regles::Coup& coup);
int parex_lire_coup_machine(int de, double debut_reflexion, regles::Coup& coup);

}  // namespace parex
