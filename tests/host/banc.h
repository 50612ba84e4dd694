// Test bench: the front end's command loop in this process, fed through a
// pipe as the GUI would feed it, its GUI lines read back through another.
#pragma once

#include <cstddef>

#include "plateforme.h"

namespace banc {

constexpr int NB_LIGNES = 256;
constexpr int TAILLE = 2048;

struct Transcription {
    char lignes[NB_LIGNES][TAILLE];
    int nb;
};

// Starts everything once per process, journal in <dossier of tests>/<nom>.txt.
void demarrer(const char* nom);
void envoyer(const char* format, ...) TALMERE_PRINTF(1, 2);
// Writes the text as it is (several lines at once, no newline added).
void envoyer_brut(const char* texte);
// Collects GUI lines until one begins with `prefixe`: 1 when it came in time.
int lire_jusqu_a(const char* prefixe, double secondes, Transcription* t);
// Index of the first line holding the text, -1 when none.
int chercher(const Transcription& t, const char* morceau);
int compter(const Transcription& t, const char* morceau);
// 1 when the front end's journal holds the text.
int journal_contient(const char* morceau);
// "isready" answered: the lazy start is done and the loop idle.
int pret();

}  // namespace banc
