// Scripted machine modules for the front end's tests, built on the real
// module shell. Each one answers its go lines as the test told it to.
#pragma once

#include <atomic>
#include <cstddef>

#include "coquille.h"
#include "hote.h"

namespace factice {

enum Mode {
    REPONDRE,       // the move after `delai_ms` (sooner on "stop" unless told to ignore it)
    SUR_STOP,       // the move only once "stop" has come
    JAMAIS,         // no answer at all
    DEUX_REPONSES,  // the move twice
};

struct Factice {
    coquille::Coquille coq;
    std::atomic<int> mode{REPONDRE};
    std::atomic<int> delai_ms{0};
    std::atomic<int> ignorer_stop{0};
    std::atomic<int> sans_uciok{0};
    std::atomic<int> secours{0};  // announces its move as a rescue move
    std::atomic<int> nb_go{0};
    std::atomic<int> nb_lignes{0};
    plateforme::Verrou verrou;
    char coup[8] = "e2e4";
    // Non-empty: says it has no usable ROM (this reason) before "readyok" and
    // its move, which it then announces as a rescue move.
    char sans_rom[128] = "";
    char dernier_go[256] = "";
    char derniere_vitesse[64] = "";
    char derniere_position[hote::TAILLE_LIGNE] = "";
    char lignes[4096] = "";  // every line received, each followed by '|'
};

extern Factice factices[hote::NB_MACHINES];

int entree_0(int, char**);
int entree_1(int, char**);
int entree_2(int, char**);

void regler(int i, int mode, const char* coup, int delai_ms = 0, int ignorer_stop = 0);
void regler_sans_rom(int i, const char* raison);
// Copies of what module i has received, taken under its lock.
void dernier_go(int i, char* sortie, size_t taille);
void derniere_vitesse(int i, char* sortie, size_t taille);
void derniere_position(int i, char* sortie, size_t taille);
void lignes_recues(int i, char* sortie, size_t taille);
// Waits until module i has taken n lines in all; 1 when it did in time.
int attendre_lignes(int i, int n, double secondes);

}  // namespace factice
