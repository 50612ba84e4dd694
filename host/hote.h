// The front end: the UCI engine the GUI talks to. It keeps the options, the
// stored position and the time bank, starts the machine modules of its table
// on threads over pipe pairs, asks them in turn for every go and decides.
// The machine table `canaux` is not defined here: the program and each test
// binary bring their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "plateforme.h"
#include "regles.h"

namespace hote {

constexpr int NB_MACHINES = 3;
constexpr int TAILLE_LIGNE = 8192;
constexpr int NB_LIGNES_ANNEAU = 512;
constexpr int TAILLE_SORTIE_GUI = 2048;
constexpr int TAILLE_COMMANDE_MACHINE = 16384;
constexpr int TAILLE_CHEMIN = 1100;
constexpr int TAILLE_POSITION = 16384;
constexpr int MAX_MOTS = 1399;

// A ring of text lines. A push into a full ring waits for room: a line is
// never overwritten before it is taken.
struct AnneauLignes {
    char lignes[NB_LIGNES_ANNEAU][TAILLE_LIGNE];
    double arrivee[NB_LIGNES_ANNEAU];   // `maintenant` when the line was pushed
    uint8_t coupee[NB_LIGNES_ANNEAU];   // the line was longer than one read
    int32_t lecture = 0;
    int32_t ecriture = 0;
    plateforme::Verrou verrou;
};

void pousser_ligne(AnneauLignes& a, const char* ligne, int coupee = 0);
// 1 with the oldest line copied out (at most taille - 1 characters), 0 when empty.
int prendre_ligne(AnneauLignes& a, char* tampon, size_t taille, double* arrivee = nullptr, int* coupee = nullptr);
void vider_anneau(AnneauLignes& a);

using PointEntree = int (*)(int, char**);

struct CanalMachine {
    const char* nom;
    const char* nom_court;
    const char* variable_journal;
    PointEntree point_entree;     // null: no module in this program, dead from the start
    FILE** flux_entree_module;
    FILE** flux_sortie_module;
    FILE* ecrivain = nullptr;
    AnneauLignes* reponses = nullptr;
    int32_t go_en_attente = 0;
    char proposition[8] = {};
    int32_t profondeur = 0;
    int32_t score_cp = 0;
    int32_t mat = 0;
    int32_t score_connu = 0;
    double duree = 0.0;
    double retard = 0.0;
    int32_t vivante = 0;
    // The module said its machine cannot run for want of a usable ROM image:
    // its rescue answers are no proposals.
    int32_t sans_rom = 0;
    int32_t sans_rom_go = 0;        // said so in the current go
    int32_t sans_rom_signale = 0;   // the GUI has been told
    char raison_sans_rom[256] = {};
    // The module said its next "bestmove" is its rescue move: no proposal,
    // whichever go that line answers.
    int32_t secours_annonce = 0;
    int32_t secours_go = 0;         // the current go's answer was one
    int32_t secours_signale = 0;    // the GUI has been told
};

// Defined by the program (table_machines.cpp) or by a test binary.
extern CanalMachine canaux[NB_MACHINES];

struct Banque {
    int32_t coups_servis;
    double secondes;
};

// Settings and state of the front end.
extern char chemin_exe[TAILLE_CHEMIN];
extern char dossier_exe[TAILLE_CHEMIN];
extern char chemin_journal[TAILLE_CHEMIN];
extern double temps_cible;
extern double vitesse_machines;
extern char position_courante[TAILLE_POSITION];
extern int machines_demarrees;
// The stored position came from a line cut by the read: it is never played.
extern int position_coupee;
extern Banque banque;
extern AnneauLignes entree_gui;
extern AnneauLignes reponses_machines[NB_MACHINES];

// Waits of the lazy start, in seconds. Only tests shorten them.
extern double delai_uciok;
extern double delai_readyok;

// Stop requests: a "stop" (or the end of input) covers every go line read
// before it. The input thread counts the go lines it queues; the main thread
// numbers the go it serves. A stop thus never gets lost to a go read after it,
// and never reaches a go read after it.
extern std::atomic<int> gos_lus;
extern std::atomic<int> arret_jusqu_a;
extern int go_servi;
int arret_demande();

double maintenant();
void journal(const char* format, ...) TALMERE_PRINTF(1, 2);
void envoyer_gui(const char* format, ...) TALMERE_PRINTF(1, 2);
// Where GUI lines go (standard output until demarrer_hote or this says otherwise).
void rediriger_gui(FILE* sortie);

// Start-up: paths, journal, environment, unbuffered output, input thread
// reading `entree`; GUI lines go to `sortie`.
void demarrer_hote(FILE* entree, FILE* sortie);
// Ends the process with status 0 at once.
[[noreturn]] void terminer();
// The command loop; ends the process on "quit".
[[noreturn]] void boucle_commandes();
// Reads one GUI line without its newline or leading blanks: at most taille - 1
// bytes (NUL bytes count), *n of them. The line is cut when more than that
// follows and the excess is not only white space. 0 at the end of input.
int lire_ligne_gui(FILE* f, char* tampon, size_t taille, size_t* n, int* coupee);
// What the input thread does with one line read (without its newline).
void recevoir_ligne_gui(char* ligne, int coupee);
// The command loop's dispatch of one line taken from the ring.
void traiter_commande(const char* ligne, double arrivee, int coupee);
void lire_setoption(char** mots, int nb);

// Numbers from the GUI and the environment. Each gives 0 and leaves *v alone
// for text that is no finite number.
int lire_reel(const char* texte, double* v);
// TempsCible and TALMERE_CIBLE: 5 to 600 s.
int lire_temps_cible(const char* texte, double* v);
// Vitesse: "max"/"maximum" 0, else "x" and a factor, 0 to 1000.
int lire_vitesse(const char* texte, double* v);
// A go parameter: a whole finite number, limited to 32 bits.
int lire_entier_go(const char* texte, int32_t* v);

// Machines.
void demarrer_machines();
void envoyer_machine(CanalMachine& m, const char* format, ...) TALMERE_PRINTF(2, 3);
int attendre_reponse(CanalMachine& m, const char* prefixe, double echeance, char* tampon);
// Notes a module's "no usable ROM" line; 1 when the line was one.
int noter_sans_rom(CanalMachine& m, const char* ligne);
// Tells the GUI once about each machine found without a usable ROM image.
void signaler_sans_rom();
// Notes a module's line that announces a rescue move; 1 when the line was one.
int noter_secours(CanalMachine& m, const char* ligne);
// At each "bestmove" line of the module, wherever it is read: one answer
// fewer owed; 1 when it was announced as a rescue move (the announcement goes
// with that line).
int compter_bestmove(CanalMachine& m);
// Tells the GUI once about each machine whose rescue move was left out.
void signaler_secours();
double facteur_vitesse(double v, double t);
void appliquer_vitesse();

// Budget.
struct ParametresGo {
    int32_t wtime, btime, winc, binc, movestogo, movetime;
};
void lire_parametres_go(char** mots, int nb, ParametresGo* p);
// Seconds on the clock of the side to move, or -1 when the GUI gave none.
double pendule_du_trait(const ParametresGo& p, int trait);
// The go line's words are read by lire_parametres_go (and not at all for an infinite go).
double calculer_budget(const Banque& b, double t, int infinie, const ParametresGo& p, int trait);
// The latest moment by which the answer must be out when the clock holds
// `pendule` seconds at `arrivee`.
double limite_pendule(double arrivee, double pendule);
double moyenne_banque(const Banque& b);

// Position.
struct PositionGo {
    regles::Echiquier echiquier;
    char texte_position[200];
    char texte_coups[16000];
    regles::Coup legaux[regles::MAX_COUPS];
    int nb_legaux;
};
// 1 when the line gives a playable position. On 0, `raison` tells why when the
// GUI must be told (empty for a plainly bad position).
int lire_position(const char* ligne, PositionGo* p, char* raison, size_t taille_raison);

// One go.
struct Candidats {
    char coups[NB_MACHINES][8];
    int nb;
    char texte[64];
};
struct ResultatSf {
    int32_t r;
    char coup[8];
    int32_t profondeur, cp, mat;
    int32_t ms;
    char variante[4096];
};
struct Decision {
    char coup[8];
    const char* etiquette;
    int32_t profondeur;
};

// A machine's slice of a go, from the equal share, the machines' deadline, the
// time now and the machines not yet served (this one included).
double tranche_machine(double part_egale, double echeance_machines, double t, int restantes);
// The move time sent to a machine for its slice, shortened by its delay on record.
double temps_demande_machine(double tranche, double retard);
// The machine's smoothed delay after an answer that took `duree` for `temps_demande`.
double retard_apres(double retard, double duree, double temps_demande, int stop_envoye);
// When a machine sent "stop" at `stop` is given up: 0.3 s later, 2.3 s after a
// GUI stop or in infinite mode.
double abandon_apres_stop(double stop, int longue);
// One reply line of a machine during a go: depth and score of an "info" line.
void lire_info(CanalMachine& m, const char* ligne);
void vider_reponses(int* a_demander, int* k);
// Milliseconds an engine start inside the arbiter's query may take at `t`:
// up to the go's deadline and never past the clock's limit; -1 (no bound) for
// an infinite go.
int32_t ms_demarrage_arbitre(double echeance_go, double limite, double t, int infinie);
// `fin_dure`: by when every machine must be done (clock), or a huge value.
void interroger_machines(const int* a_demander, int k, double echeance_go, double fin_dure, int infinie);
void trier_propositions(const PositionGo& p, Candidats* c);
void decider(const PositionGo& p, const Candidats& c, const ResultatSf& sf, Decision* d, char* variante,
             size_t taille_variante);
void ecrire_rapport(const Candidats& c, const ResultatSf& sf, const Decision& d, const char* variante,
                    double debut_go);
void servir_go(char** mots, int nb, double arrivee);

// Turns line breaks and other control characters into blanks, in place.
void aplatir(char* texte);

}  // namespace hote
