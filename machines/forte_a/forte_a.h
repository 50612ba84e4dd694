// The Forte A module: the machine operated through its keys, sensor board,
// LEDs and display, wrapped as a UCI engine (fa_main).
#pragma once

#include <cstdint>
#include <cstdio>

#include "coquille.h"
#include "couche.h"
#include "fa_machine.h"
#include "regles.h"

namespace forte_a {

// ---- Module shell and stream slots -------------------------------------
extern coquille::Coquille coquille_fa;
inline FILE*& flux_entree = coquille_fa.flux_entree;
inline FILE*& flux_sortie = coquille_fa.flux_sortie;

int fa_main(int argc, char** argv);

// ---- Panel and board primitives ----------------------------------------
constexpr uint64_t FA_TENUE_TOUCHE = 1500000;
constexpr uint64_t FA_RELACHE_TOUCHE = 1500000;
constexpr uint64_t FA_TENUE_CASE = 2000000;
constexpr uint64_t FA_RELACHE_CASE = 1500000;

// Runs the machine n cycles from the current count.
void fa_courir(uint64_t n);
void fa_appuyer_touche(int touche);
void fa_appuyer_case(int sq);
// Lit square, -1 none, -2 unreadable pattern.
int fa_lire_diode(double ms, uint8_t* camp);
void fa_lire_ecran(char texte[11]);
int fa_lire_echiquier(int8_t cases[64]);
void fa_vider_etat(const char* etiquette);

// ---- Game record, received position, snapshots --------------------------
constexpr int FA_TAILLE_FEN = couche::TAILLE_FEN;
constexpr int FA_MAX_RECUS = couche::MAX_COUPS_RECUS;

extern regles::Partie partie;
inline int noter_coup(const regles::Coup& c) { return regles::noter_coup(partie, c); }
extern char fen_partie[FA_TAILLE_FEN];

// The received game, in the layer's record.
extern couche::PositionRecue recue;
inline auto& coups_recus = recue.coups;
inline int32_t& nb_coups_recus = recue.nb_coups;
inline auto& fen_recue = recue.fen;
inline regles::Echiquier& position_fen = recue.position_fen;
inline int32_t& position_par_fen = recue.fen_donnee;

struct Instantane {
    uint8_t ram[4096];
    cpu65c02::EtatCpu cpu;
    uint64_t tic;
    uint8_t registre_colonnes;
    uint8_t registre_donnees;
    int32_t valide;
};

using CacheInstantanes = couche::CacheInstantanes<Instantane>;

extern Instantane instantane_demarrage;
extern CacheInstantanes cache_instantanes;

void garder_instantane(Instantane& inst);
void restaurer_instantane(const Instantane& inst);
// Matching prefix of the received moves with the cached line; -1 when the cache is unusable.
int cache_prefixe();
void cache_noter_depart();
void cache_noter_coup(int d, const char* texte);

// ---- Move entry and reading ---------------------------------------------
void fa_saisir_coup(const regles::Echiquier& pos, const regles::Coup& c, int machine);
int fa_jouer_coup_adverse(const regles::Coup& c, int rapide);
int fa_lire_coup_machine(regles::Coup& c);

// ---- Boot, set-up, thinking ---------------------------------------------
extern char fa_chemin_rom[1100];
extern uint8_t fa_image_rom[65536];
extern int32_t demarrages;
// Why the last boot found no usable ROM image; empty when it found one.
extern char fa_sans_rom[couche::TAILLE_SANS_ROM];
// Built-in image, null when the build had no roms/cfortea.bin.
extern const uint8_t* const fa_rom;
uint64_t fa_empreinte_rom();
int fa_demarrer();

extern double vitesse;
extern double debut_reel;
extern double debut_machine;

using InfoRecherche = couche::InfoRecherche;

// Score word to centipawns; 0 when the word gives no score.
int fa_convertir_score(uint8_t hi, uint8_t lo, int32_t* cp);
// Reads depth, score and variation from RAM, the variation from pos; 0 when nothing usable.
int fa_lire_recherche(const regles::Echiquier& pos, InfoRecherche& info);

// Machine seconds after the first forcing press before the go gives up.
constexpr double FA_ATTENTE_MAX = 5.0;
// Machine seconds past the deadline that any wait for a readable move may last
// (LEDs stuck on one square, a move that never reads twice alike).
constexpr double FA_ATTENTE_ECHEANCE = 8.0;
// Thinking slice and longest throttle sleep.
constexpr uint64_t FA_TRANCHE = 100000;
constexpr int FA_PAS_SOMMEIL_MS = couche::PAS_SOMMEIL_MS;

int fa_jouer(int32_t nb_recus, double budget, double arrivee, regles::Coup& out);

// ---- UCI loop helpers ---------------------------------------------------
// The module as the layer sees it.
extern couche::Machine machine_fa;
// One command line, cut into words in place; 0 on "quit".
int fa_commande(char* ligne);
void fa_traiter_position(char** mots, int n);
void fa_traiter_option(char** mots, int n);
double fa_budget(char** mots, int n, int trait_blanc);
// Sleeps up to ms milliseconds in steps of FA_PAS_SOMMEIL_MS; returns early on "stop".
void fa_dormir(int ms);

}  // namespace forte_a
