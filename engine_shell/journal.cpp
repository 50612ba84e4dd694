/*
 * Appends time-stamped lines to a journal and supplies the bounded string helpers used to build
 * lines and paths. The journal is opened and closed on each call, so no handle is kept, and a file
 * that cannot be opened means the line is silently dropped.
 */
#include "journal.h"

#include <cstdio>
#include <cstring>

namespace coquille {

void (*heure_journal)(int*, int*, int*) = plateforme::heure_locale;

void ecrire_journal_v(const char* chemin, const char* format, va_list args)
{
    if (!chemin || !chemin[0]) return;
    FILE* f = fopen(chemin, "a");
    if (!f) return;
    int h = 0, m = 0, s = 0;
    heure_journal(&h, &m, &s);
    char ligne[TAILLE_LIGNE_JOURNAL];
    int n = snprintf(ligne, sizeof ligne, "%02d:%02d:%02d ", h, m, s);
    if (n < 0 || n >= static_cast<int>(sizeof ligne)) n = 0;
    // The stamp "07:05:09 " takes 9 bytes, which leaves a bound of 2038 here; longer text is cut.
    vsnprintf(ligne + n, sizeof ligne - 1 - static_cast<size_t>(n), format, args);
    fputs(ligne, f);
    fputc('\n', f);
    fclose(f);
}

void ecrire_journal(const char* chemin, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ecrire_journal_v(chemin, format, args);
    va_end(args);
}

void copier_borne(char* dest, size_t taille, const char* source)
{
    if (taille == 0) return;
    size_t n = strnlen(source, taille - 1);
    memcpy(dest, source, n);
    dest[n] = 0;
}

int ajouter_borne(char* dest, size_t taille, const char* source)
{
    if (taille == 0) return 0;
    // With taille 8, "abcd" plus "efgh" leaves room for 3 bytes: the result is "abcdefg" and the
    // return value 0.
    size_t deja = strnlen(dest, taille - 1);
    size_t place = taille - 1 - deja;
    size_t n = strlen(source);
    size_t k = n < place ? n : place;
    memcpy(dest + deja, source, k);
    dest[deja + k] = 0;
    return k == n ? 1 : 0;
}

void dossier_de(const char* chemin, char* sortie, size_t taille)
{
    copier_borne(sortie, taille, chemin);
    char* dernier = nullptr;
    for (char* p = sortie; *p; ++p) {
        if (*p == '\\') *p = '/';
        if (*p == '/') dernier = p;
    }
    if (dernier) *dernier = 0;
    else copier_borne(sortie, taille, ".");
}

void remplacer_pid(char* sortie, size_t taille, const char* modele)
{
    if (taille == 0) return;
    const char* p = strstr(modele, "%p");
    if (!p) {
        copier_borne(sortie, taille, modele);
        return;
    }
    // The model is passed as data, never as the format, so its other percent signs are copied
    // unchanged.
    snprintf(sortie, taille, "%.*s%ld%s", static_cast<int>(p - modele), modele, plateforme::id_processus(), p + 2);
}

}  // namespace coquille
