// Child processes spoken to over two pipes (processus_posix.cpp,
// processus_win32.cpp). No shell is involved anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plateforme {

// "" on POSIX, ".exe" on Windows.
extern const char SUFFIXE_EXECUTABLE[];
// Characters that end a directory in a path ("/", or "\\/" on Windows).
extern const char SEPARATEURS_CHEMIN[];

struct Processus {
    intptr_t id = 0;       // process id
    intptr_t poignee = 0;  // process handle (Windows)
    intptr_t groupe = 0;   // job object (Windows)
    int actif = 0;         // started and not yet reaped
};

// 1 when the path names an existing regular file we may run.
int fichier_executable(const char* chemin);

// Looks nom (then nom + SUFFIXE_EXECUTABLE) up in the directories of PATH;
// 1 with the full path in sortie.
int trouver_dans_path(const char* nom, char* sortie, size_t taille);

// Starts chemin with the argument vector argv (argv[0] first, null-terminated)
// in the working directory dossier (null: ours). The child gets the read end of
// one pipe as its standard input and the write end of another as its standard
// output; no other descriptor or handle of ours is inherited. *vers_enfant
// writes to the child's input, *depuis_enfant reads its output. On POSIX the
// child leads a process group of its own, on Windows it runs in a job object,
// so that tuer_processus also ends what it started. 1 on success; 0 with
// nothing left open.
int lancer_processus(const char* chemin, const char* const* argv, const char* dossier, FILE** vers_enfant,
                     FILE** depuis_enfant, Processus* p);

// Writes the text and flushes; a child that has gone away gives 0 instead of
// a signal.
int ecrire_vers_enfant(FILE* vers_enfant, const char* texte);

// Closes the stream written by ecrire_vers_enfant, with the same protection.
void fermer_vers_enfant(FILE* vers_enfant);

// Kills the child (and its group or job) and reaps it; harmless when it has
// already ended or was never started.
void tuer_processus(Processus* p);

// 1 while the child runs.
int processus_vivant(Processus* p);

// Kills a process known only by its id, as a crash or a user would end it
// (for tests of what survives it); 1 when it was signalled.
int tuer_par_id(long id);
// 1 while a process of that id exists (on POSIX, an unreaped one too).
int processus_existe(long id);

}  // namespace plateforme
