/*
 * Gathers text lines from a ring into a table of fixed size and searches that table, while a
 * reader thread feeds such a ring from a child program's output.
 */
#include "transcription.h"

#include <cstring>

#include "coquille.h"
#include "journal.h"
#include "plateforme.h"

namespace banc {

int lire_anneau(hote::AnneauLignes& anneau, const char* prefixe, double secondes, Transcription* t)
{
    t->nb = 0;
    double fin = plateforme::horloge() + secondes;
    char ligne[hote::TAILLE_LIGNE];
    size_t n = strlen(prefixe);
    while (plateforme::horloge() < fin) {
        if (!hote::prendre_ligne(anneau, ligne, sizeof ligne)) {
            plateforme::dormir_ms(1);
            continue;
        }
        // Once the table holds 256 lines later ones are not stored, yet they are still compared
        // with the prefix.
        if (t->nb < NB_LIGNES) coquille::copier_borne(t->lignes[t->nb++], TAILLE, ligne);
        if (strncmp(ligne, prefixe, n) == 0) return 1;
    }
    return 0;
}

int chercher(const Transcription& t, const char* morceau)
{
    for (int i = 0; i < t.nb; ++i)
        if (strstr(t.lignes[i], morceau)) return i;
    return -1;
}

int compter(const Transcription& t, const char* morceau)
{
    int n = 0;
    for (int i = 0; i < t.nb; ++i) n += strstr(t.lignes[i], morceau) != nullptr;
    return n;
}

unsigned lire_enfant(void* arg)
{
    Enfant* g = static_cast<Enfant*>(arg);
    static char ligne[hote::TAILLE_LIGNE];
    while (fgets(ligne, sizeof ligne, g->depuis)) {
        coquille::rogner(ligne);
        hote::pousser_ligne(*g->sortie, ligne);
    }
    // Raised after the last push, so whoever reads 1 knows that no more lines will follow.
    g->fini = 1;
    return 0;
}

}  // namespace banc
