// The operating-system layer: everything that differs between Windows and
// POSIX lives behind these declarations (plateforme_posix.cpp,
// plateforme_win32.cpp). Nothing else in the tree includes a system header
// that only one of the two has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define TALMERE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TALMERE_PRINTF(fmt, args)
#endif

namespace plateforme {

// Full path of the running executable; 1 on success (always terminated).
int chemin_executable(char* tampon, size_t taille);

// Load address of the executable image (for crash lines).
void* adresse_chargement();

long id_processus();

// Creates one directory; its failure (it exists, no right) is the caller's to ignore.
int creer_dossier(const char* chemin);

// nullptr when the variable is unset.
const char* lire_env(const char* nom);
// Copies both texts; 1 on success. On Windows an empty value removes the
// variable (the runtime keeps no empty ones).
int ecrire_env(const char* nom, const char* valeur);
// Removes the variable; 1 on success.
int effacer_env(const char* nom);

// Monotonic clock in seconds.
double horloge();
void dormir_ms(int ms);

// Starts fn(arg) on a new detached thread; 1 on success.
int lancer_thread(unsigned (*fn)(void*), void* arg);

class Verrou {
public:
    Verrou();
    ~Verrou();
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;
    void prendre();
    void rendre();
private:
    alignas(16) unsigned char etat_[64];
};

// Holds a Verrou for one scope.
class Garde {
public:
    explicit Garde(Verrou& v) : v_(v) { v_.prendre(); }
    ~Garde() { v_.rendre(); }
    Garde(const Garde&) = delete;
    Garde& operator=(const Garde&) = delete;
private:
    Verrou& v_;
};

class Semaphore {
public:
    Semaphore(long initial, long maximum);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    void attendre();
    // 1 when taken within ms milliseconds (a negative time counts as 0), 0 on time-out.
    int attendre_ms(int ms);
    void liberer();
private:
    alignas(16) unsigned char etat_[64];
};

// One anonymous pipe of 65,536 bytes carrying raw bytes: *lecture on its read
// end (mode "rb"), *ecriture on its write end (mode "wb"). Neither end is
// inherited by child processes. 1 on success.
int creer_tube(FILE** lecture, FILE** ecriture);

// Thread-safe local time of day for the current calendar time.
void heure_locale(int* heure, int* minute, int* seconde);

// What the crash hook hands to its handler. The handler runs in the context
// of the fault (a signal handler on POSIX): it may only use
// ecrire_brut_signal, heure_signal and plain computation.
struct InfoPlantage {
    uint32_t code;          // Windows exception code, or the POSIX signal mapped to one
    void* adresse;          // faulting instruction
    int nb_parametres;      // 2 for an access violation, else 0
    uintptr_t parametres[2];// [0] 0 read / 1 write, [1] accessed address
};
using GestionnairePlantage = void (*)(const InfoPlantage&);

// Installs the process-wide crash handler (the last one installed wins) and
// lets the system's default handling take over after it returns.
void installer_filtre_plantage(GestionnairePlantage gestionnaire);
// Reserves 64 KB (or the given size) of stack for handling a crash on the
// calling thread.
void garantir_pile(unsigned long octets);

// Appends n bytes to a file with plain system calls (usable from the crash
// handler); each \n ends a line as in a file opened in text mode.
void ecrire_brut_signal(const char* chemin, const char* texte, size_t n);
// Local time of day without locks or allocation (usable from the crash handler).
void heure_signal(int* heure, int* minute, int* seconde);

// Flushes the standard streams (every other stream is flushed or closed after
// each line) and ends the process at once with the status, without running
// static destructors while other threads still run.
[[noreturn]] void quitter(int statut);

// Makes a stream unbuffered.
void sans_tampon(FILE* flux);

}  // namespace plateforme
