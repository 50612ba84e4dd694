/*
 * Runs the command loop inside the test process, between two pipes. demarrer comes first: it opens
 * both pipes and starts two threads, one running the loop, the other moving each line it prints
 * into the ring that lire_jusqu_a reads. Tests write through vers_hote, flushed at once so that
 * the loop sees the text without delay.
 */
#include "banc.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "coquille.h"
#include "hote.h"

namespace banc {

namespace {

FILE* vers_hote = nullptr;
FILE* depuis_hote = nullptr;
hote::AnneauLignes sortie;
char chemin[1100];

unsigned collecteur(void*)
{
    static char ligne[hote::TAILLE_LIGNE];
    while (fgets(ligne, sizeof ligne, depuis_hote)) {
        coquille::rogner(ligne);
        hote::pousser_ligne(sortie, ligne);
    }
    return 0;
}

unsigned boucle(void*) { hote::boucle_commandes(); }

}  // namespace

void demarrer(const char* nom)
{
    // Tests sharing a process each call this; once the pipe is open a later call does nothing, and
    // its nom is ignored.
    if (vers_hote) return;
    // One journal per process: ctest runs the tests side by side.
    char modele[1100];
    snprintf(modele, sizeof modele, "%s/%s_%%p.txt", TALMERE_DOSSIER_ESSAIS, nom);
    // The environment gets the pattern with %p still in it; chemin gets the process number, for
    // journal_contient to open.
    coquille::remplacer_pid(chemin, sizeof chemin, modele);
    std::remove(chemin);
    plateforme::ecrire_env("TALMERE_JOURNAL", modele);
    FILE* lecture_hote = nullptr;
    FILE* ecriture_hote = nullptr;
    ASSERT_TRUE(plateforme::creer_tube(&lecture_hote, &vers_hote));
    ASSERT_TRUE(plateforme::creer_tube(&depuis_hote, &ecriture_hote));
    hote::demarrer_hote(lecture_hote, ecriture_hote);
    plateforme::lancer_thread(collecteur, nullptr);
    plateforme::lancer_thread(boucle, nullptr);
}

void envoyer_brut(const char* texte)
{
    fputs(texte, vers_hote);
    fflush(vers_hote);
}

void envoyer_octets(const char* octets, size_t n)
{
    fwrite(octets, 1, n, vers_hote);
    fflush(vers_hote);
}

void envoyer(const char* format, ...)
{
    char ligne[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(ligne, sizeof ligne, format, args);
    va_end(args);
    // The newline is sent apart, so a text cut at 16383 characters still ends its line.
    fputs(ligne, vers_hote);
    fputc('\n', vers_hote);
    fflush(vers_hote);
}

int lire_jusqu_a(const char* prefixe, double secondes, Transcription* t)
{
    return lire_anneau(sortie, prefixe, secondes, t);
}

int journal_contient(const char* morceau)
{
    FILE* f = fopen(chemin, "rb");
    if (!f) return 0;
    // The search goes line by line: a text spanning two lines is not found.
    static char ligne[8192];
    int trouve = 0;
    while (!trouve && fgets(ligne, sizeof ligne, f)) trouve = strstr(ligne, morceau) != nullptr;
    fclose(f);
    return trouve;
}

int pret()
{
    static Transcription t;
    envoyer("isready");
    return lire_jusqu_a("readyok", 30.0, &t);
}

}  // namespace banc

// The machine modules' threads never end: leave without running static
// destructors under them.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int r = RUN_ALL_TESTS();
    // _Exit does not flush stdio: without these two calls buffered test results could be lost.
    fflush(stdout);
    fflush(stderr);
    std::_Exit(r);
}
