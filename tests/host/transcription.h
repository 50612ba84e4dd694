// GUI lines collected from a ring by the front end's tests.
#pragma once

#include <atomic>
#include <cstdio>

#include "hote.h"
#include "processus.h"

namespace banc {

constexpr int NB_LIGNES = 256;
constexpr int TAILLE = 2048;

struct Transcription {
    char lignes[NB_LIGNES][TAILLE];
    int nb;
};

// Collects lines from the ring until one begins with `prefixe`: 1 when it came in time.
int lire_anneau(hote::AnneauLignes& anneau, const char* prefixe, double secondes, Transcription* t);
// Index of the first line holding the text, -1 when none.
int chercher(const Transcription& t, const char* morceau);
int compter(const Transcription& t, const char* morceau);

// A program a test started; a reader thread (lire_enfant) pushes its output
// lines, trimmed, into `sortie`.
struct Enfant {
    plateforme::Processus p;
    FILE* vers = nullptr;
    FILE* depuis = nullptr;
    std::atomic<int> fini{0};
    hote::AnneauLignes* sortie = nullptr;
};
unsigned lire_enfant(void* arg);

}  // namespace banc
