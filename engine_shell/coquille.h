// The module shell: the UCI plumbing every machine module stands on. Each
// module owns one Coquille (its streams, flags, command ring and input
// thread); the front end plugs the module's pipe ends into flux_entree and
// flux_sortie before it starts the module.
#pragma once

#include <atomic>
#include <cstdio>

#include "journal.h"
#include "plateforme.h"

namespace coquille {

constexpr int TAILLE_LIGNE = 8192;
constexpr int NB_LIGNES_ANNEAU = 256;
constexpr int TAILLE_SORTIE = 2048;

struct AnneauCommandes {
    plateforme::Semaphore semaphore{0, 0x100000};
    plateforme::Verrou section;
    int ecriture = 0;
    int lecture = 0;
    int nb = 0;  // queued and not yet taken
    char lignes[NB_LIGNES_ANNEAU][TAILLE_LIGNE];
};

class Coquille {
public:
    FILE* flux_entree = nullptr;
    FILE* flux_sortie = nullptr;
    std::atomic<int> arret{0};
    std::atomic<int> go_infini{0};
    std::atomic<int> fin_recue{0};
    AnneauCommandes anneau_commandes;
    char ligne_entree[TAILLE_LIGNE];
    char chemin_journal[TAILLE_CHEMIN] = {};

    // Unbuffered output, stack guarantee, crash filter, ring, input thread.
    void demarrer_coquille();
    // Body of the input thread; returns 0 at the end of the input.
    int lecteur_entree();
    void empiler_commande(const char* ligne);
    void depiler_commande(char* tampon);
    void envoyer(const char* format, ...) TALMERE_PRINTF(2, 3);
    void ecrire_journal(const char* format, ...) TALMERE_PRINTF(2, 3);
    // Journals the crash line; safe inside a signal handler.
    void filtre_plantage(const plateforme::InfoPlantage& info);
};

// Trims white space (isspace) at both ends, in place.
void rogner(char* ligne);

// Splits a line in place into words at blanks and tabs; returns the count (at most max).
int decouper_mots(char* ligne, char** mots, int max);

}  // namespace coquille
