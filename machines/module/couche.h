// The machine-module layer: what the three machine modules share, and the
// position-line reader that the front end uses too.
//
// How a machine plugs in: its module keeps its own state (shell, game record,
// received position, speed, ROM path) in its namespace, fills one `Machine`
// record that points at it, with its UCI texts, its environment variable
// names and two hooks (`demarrer`, the power-on, and `jouer`, which puts the
// game on the machine, lets it think and gives its move, with that machine's
// own retry rule), and calls `module_main` from its entry function. The layer
// then runs the start-up, the UCI loop, the "position" reader, the go budget,
// the checks of the received game, and the answer or rescue lines. A machine's
// thinking loop uses the search-info lines, the heartbeat and the bounded
// throttle below; its set-up uses the snapshot cache over its `Instantane`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "coquille.h"
#include "regles.h"

namespace couche {

// ---- The "position" line --------------------------------------------------
// One reader and one set of limits for the front end and the modules: a line
// one side cannot hold is refused by both, never cut differently on each.
constexpr int MAX_MOTS = 1299;
constexpr int MAX_COUPS_RECUS = 1199;
constexpr int TAILLE_FEN = 100;  // a key or a FEN field holds 99 characters
constexpr int TAILLE_RAISON = 160;
constexpr int TAILLE_SANS_ROM = 1200;

// What one "position" line gives, before its moves are played.
struct LignePosition {
    regles::Echiquier depart;  // start position, or the FEN's with impossible rights dropped
    int32_t fen_lue;           // word 2 is "fen"
    char cle[TAILLE_FEN];      // first four FEN fields joined by blanks; empty for the start position
    const char* champs[6];     // the FEN fields as given (pointing into the words)
    int32_t nb_champs;
    int32_t debut_coups;       // index of the first move word
    int32_t nb_coups;
};

// Reads the words of a "position" line (mots[0] is "position"; the caller split
// it on blanks and tabs with room for MAX_MOTS + 1 words). 1 when the line gives
// a position; 0 otherwise, with `raison` saying why when the GUI should be told
// and empty for a plainly bad FEN. The moves are counted, not played.
int lire_ligne_position(char** mots, int n, LignePosition& l, char* raison, size_t taille_raison);

// A module's received game.
struct PositionRecue {
    char coups[regles::MAX_COUPS_PARTIE][6];
    int32_t nb_coups;
    char fen[TAILLE_FEN];            // the FEN key; empty for the start position or a refused line
    regles::Echiquier position_fen;  // the FEN's position
    int32_t fen_donnee;              // 1 for "position fen" other than the start position, readable or not
    char refus[TAILLE_RAISON];       // why the line was refused; empty when it was read
};

void recevoir_position(char** mots, int n, PositionRecue& r);
// The received game replayed from its start; 0 at the first move that is not legal.
int rejouer(const PositionRecue& r, regles::Echiquier& e, const char** illegal = nullptr);

// ---- The go budget --------------------------------------------------------
// A go parameter: the whole word a decimal integer, held within 64 bits.
int entier_decimal(const char* t, long long* v);
// Seconds for the machine's move from the go words (after "go", "ponder" left out).
double calculer_budget(char** mots, int n, int trait_blanc);

// ---- A machine module -----------------------------------------------------
struct Machine {
    const char* id_name;
    const char* id_author;
    const char* variable_rom;      // e.g. "FA_ROM"
    const char* variable_vitesse;  // null when the machine has none
    const char* variable_journal;
    coquille::Coquille* coquille;
    regles::Partie* partie;
    PositionRecue* recue;
    double* vitesse;
    char* chemin_rom;              // coquille::TAILLE_CHEMIN bytes
    const uint64_t* passages;      // interpreter counters, logged with each answer
    const uint64_t* instructions;
    char* sans_rom;                // TAILLE_SANS_ROM bytes: why the last power-on found no usable
                                   // image; empty when it found one (the power-on clears it first)
    int (*demarrer)();
    // The machine's move for the received game (pos is that game replayed, with
    // at least one legal move): 1 with the move, 0 when the machine gave none.
    int (*jouer)(const regles::Echiquier& pos, double budget, double arrivee, regles::Coup& coup);
    // The rescue move's index among the legal moves, and the line sent with it;
    // null: the first legal move and the layer's own line.
    int (*choisir_secours)(const regles::Echiquier& pos, const regles::Coup* legaux, int nb);
    const char* texte_secours;
};

// Environment, journal path, shell; then the UCI loop until "quit" from the ring.
int module_main(Machine& m);
void demarrer_module(Machine& m);
// One command line, cut into words in place; 0 on "quit".
int commande(Machine& m, char* ligne);
void lire_option_vitesse(Machine& m, char** mots, int n);
void servir_go(Machine& m, char** mots, int n, double arrivee);
void repondre(Machine& m, const regles::Coup& c);
// Before an answer given while the machine cannot run for want of its ROM: the
// line that tells the front end so.
void signaler_sans_rom(Machine& m);
void secours(Machine& m, const regles::Coup& c);

// The built-in image or the file the environment names, into image[taille];
// 0 after "info string ROM illisible : ...".
int charger_rom(Machine& m, uint8_t* image, size_t taille, const uint8_t* integree, const char* attendue);
// The identity test against the translated image; 0 after the mismatch lines.
int verifier_rom(Machine& m, uint64_t empreinte, int traduction_presente, uint64_t empreinte_traduite,
                 const char* texte_attendu);

// ---- Thinking: search-info lines, heartbeat, throttle ---------------------
constexpr int MAX_VARIANTE = 10;

struct InfoRecherche {
    int32_t profondeur;
    int32_t score_cp;
    int32_t score_valide;
    int32_t nb_pv;
    char pv[MAX_VARIANTE][6];
};

int info_egale(const InfoRecherche& a, const InfoRecherche& b);

struct SuiviRecherche {
    InfoRecherche envoyee;
    double debut_reel;
    double derniere_info;
};

void commencer_suivi(SuiviRecherche& s, double debut_reel);
// Sends "info depth ..." when the reading has a variation and differs from the last line sent.
void annoncer(coquille::Coquille& c, SuiviRecherche& s, const InfoRecherche& lue, double maintenant);
// "info depth %d time %d" once a second after a first line, while nothing changes.
void battre_coeur(coquille::Coquille& c, SuiviRecherche& s, double maintenant);

constexpr int PAS_SOMMEIL_MS = 50;
// Milliseconds the throttle sleeps: the machine's lead over `vitesse` machine
// seconds per real second, when above 2 ms, never past the deadline (`reste`
// real seconds) and never more than a count of milliseconds can hold.
int sommeil_frein(double vitesse, double machine_ecoulee, double reel_ecoule, double reste);
// Sleeps up to ms in steps of PAS_SOMMEIL_MS; returns early on "stop".
void dormir(coquille::Coquille& c, int ms);
void freiner(coquille::Coquille& c, double vitesse, double machine_ecoulee, double reel_ecoule, double reste);

// ---- Snapshot cache over a machine's Instantane --------------------------
// Slot k is the machine with the first k moves of the cached line entered.
template <class I>
struct CacheInstantanes {
    I* emplacements;  // MAX_COUPS_PARTIE + 1 slots, allocated once
    int32_t nb;
    char fen[TAILLE_FEN];
    char coups[regles::MAX_COUPS_PARTIE][6];
};

// Matching prefix of the received moves with the cached line; -1 when the cache is unusable.
template <class I>
int cache_prefixe(const CacheInstantanes<I>& c, const PositionRecue& r) {
    if (!c.emplacements || c.nb <= 0 || std::strcmp(c.fen, r.fen) != 0) return -1;
    const int max = r.nb_coups < c.nb - 1 ? r.nb_coups : c.nb - 1;
    int i = 0;
    while (i < max && std::strcmp(r.coups[i], c.coups[i]) == 0) ++i;
    return i;
}

// Slot 0 for the line of key fen (allocating the cache the first time); without room the cache stays off.
template <class I>
void cache_noter_depart(CacheInstantanes<I>& c, const char* fen, void (*garder)(I&)) {
    if (!c.emplacements) {
        c.emplacements = static_cast<I*>(std::malloc(sizeof(I) * (regles::MAX_COUPS_PARTIE + 1)));
        c.nb = 0;
    }
    coquille::copier_borne(c.fen, sizeof c.fen, fen);
    if (!c.emplacements) return;
    garder(c.emplacements[0]);
    c.nb = 1;
}

// Slot d + 1 after move d of the line.
template <class I>
void cache_noter_coup(CacheInstantanes<I>& c, int d, const char* texte, void (*garder)(I&)) {
    if (!c.emplacements || d < 0 || d > regles::MAX_COUPS_PARTIE - 1) return;
    coquille::copier_borne(c.coups[d], sizeof c.coups[d], texte);
    garder(c.emplacements[d + 1]);
    c.nb = d + 2;
}

}  // namespace couche
