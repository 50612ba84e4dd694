// The MM IV module: the machine operated through its keys, sensor board,
// LEDs and LCD, wrapped as a UCI engine (mm4_main) on the machine-module layer.
#pragma once

#include <cstdint>

#include "couche.h"
#include "mm4_coquille.h"
#include "mm4_machine.h"
#include "regles.h"

namespace mm4 {

inline FILE*& flux_entree = coquille_mm4.flux_entree;
inline FILE*& flux_sortie = coquille_mm4.flux_sortie;

int mm4_main(int argc, char** argv);

// ---- Game record and received game ----------------------------------------
extern regles::Partie partie;
inline int noter_coup(const regles::Coup& c) { return regles::noter_coup(partie, c); }
extern char fen_partie[couche::TAILLE_FEN];

extern couche::PositionRecue recue;
inline auto& coups_recus = recue.coups;
inline int32_t& nb_coups_recus = recue.nb_coups;
inline auto& fen_recue = recue.fen;
inline regles::Echiquier& position_fen = recue.position_fen;
inline int32_t& fen_donnee = recue.fen_donnee;

using CacheInstantanes = couche::CacheInstantanes<Instantane>;
extern CacheInstantanes cache_instantanes;

// ---- Power-on ---------------------------------------------------------------
extern char chemin_rom[coquille::TAILLE_CHEMIN];
extern int32_t nb_demarrages;
// Why the last power-on found no usable image; empty when it found one.
extern char mm4_sans_rom[couche::TAILLE_SANS_ROM];
// Built-in image, null when the build had no roms/mm4.bin.
extern const uint8_t* const mm4_rom;
extern couche::Machine machine_mm4;

uint64_t mm4_empreinte_rom();
int mm4_demarrer();

// Runs the machine n cycles from the current count.
inline void mm4_courir(uint64_t n) { mm4_executer(cpu.cycles + n); }

constexpr uint64_t MM4_10_MS = 0xC000;
constexpr uint64_t MM4_0_2_S = 0xF0000;
constexpr uint64_t MM4_0_3_S = 0x168000;
constexpr uint64_t MM4_0_4_S = 0x1E0000;
constexpr uint64_t MM4_3_S = 0xE10000;

// ---- Moves on the machine ---------------------------------------------------
void mm4_deplacer_pieces(const regles::Coup& c);
int mm4_jouer_coup_adverse(const regles::Coup& c, int rapide);
int mm4_lire_coup_machine(regles::Coup& c);

// ---- Set-up and thinking ----------------------------------------------------
// Outcomes of the set-up and of mm4_jouer besides 1 (done) and 0 (failed):
// "stop" or the go's deadline came while the game was being set up.
constexpr int MM4_INTERROMPU = 2;

extern uint8_t cellules_depart[10];
void mm4_lire_cellules(uint8_t cellules[10]);

// `echeance`: real time by which the set-up gives up (0: only "stop" stops it).
int mm4_mettre_en_place(int32_t nb_recus, double echeance);

using InfosRecherche = couche::InfoRecherche;
constexpr int MM4_MAX_VARIANTE = 8;
// The search information in RAM, the variation read on pos; 1 when it has a variation.
int mm4_lire_infos(const regles::Echiquier& pos, InfosRecherche& info);
// Score cell to centipawns; 0 outside -19,999..19,999.
int mm4_convertir_score(int16_t s, int32_t* cp);

extern double vitesse;
extern double reference_machine;
extern double reference_reelle;

constexpr uint64_t MM4_TRANCHE = 98304;
// Machine and real seconds after ENT before the go gives up.
constexpr double MM4_ATTENTE_ENT_MACHINE = 10.0;
constexpr double MM4_ATTENTE_ENT_REELLE = 2.0;

int mm4_reflechir(double budget, double t0, regles::Coup& out);
int mm4_jouer(int32_t nb_recus, double budget, double t0, regles::Coup& out);

// ---- UCI loop ---------------------------------------------------------------
int mm4_commande(char* ligne);
void mm4_lire_position(char** mots, int n);
double mm4_calculer_budget(char** mots, int n, int trait_blanc);
void mm4_servir_go(char** mots, int n, double arrivee);

}  // namespace mm4
