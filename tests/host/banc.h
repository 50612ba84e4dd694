// Test bench: the front end's command loop in this process, fed through a
// pipe as the GUI would feed it, its GUI lines read back through another.
#pragma once

#include <cstddef>

#include "plateforme.h"
#include "transcription.h"

namespace banc {

// Starts everything once per process, journal in <dossier of tests>/<nom>.txt.
void demarrer(const char* nom);
void envoyer(const char* format, ...) TALMERE_PRINTF(1, 2);
// Writes the text as it is (several lines at once, no newline added).
void envoyer_brut(const char* texte);
void envoyer_octets(const char* octets, size_t n);
// Collects GUI lines until one begins with `prefixe`: 1 when it came in time.
int lire_jusqu_a(const char* prefixe, double secondes, Transcription* t);
// 1 when the front end's journal holds the text.
int journal_contient(const char* morceau);
// "isready" answered: the lazy start is done and the loop idle.
int pret();

}  // namespace banc
