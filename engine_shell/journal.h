// The journal writer: one time-stamped line per call, appended to the file
// whose path the calling component fixed once at its start.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "plateforme.h"

namespace coquille {

constexpr size_t TAILLE_CHEMIN = 1100;
constexpr size_t TAILLE_LIGNE_JOURNAL = 2048;

// Source of the time stamp; tests put a fixed clock here.
extern void (*heure_journal)(int* heure, int* minute, int* seconde);

// Appends one line to the file named by chemin (nothing while it is empty).
void ecrire_journal(const char* chemin, const char* format, ...) TALMERE_PRINTF(2, 3);
void ecrire_journal_v(const char* chemin, const char* format, va_list args) TALMERE_PRINTF(2, 0);

// Replaces the first "%p" of modele by the process id; the result is cut to taille - 1.
void remplacer_pid(char* sortie, size_t taille, const char* modele);

// The directory part of a path, with '/' for every separator; "." when the
// path has none. Components compose their journal paths from it.
void dossier_de(const char* chemin, char* sortie, size_t taille);

// Copies at most taille - 1 bytes and always terminates.
void copier_borne(char* dest, size_t taille, const char* source);
// Appends at most what fits; returns 0 when the text had to be cut.
int ajouter_borne(char* dest, size_t taille, const char* source);

}  // namespace coquille
