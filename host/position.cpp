// Rebuilding the GUI's stored position line for a go.
#include <cstring>

#include "coquille.h"
#include "couche.h"
#include "hote.h"

namespace hote {

namespace {

// Turns the GUI's position line into a PositionGo: start position and moves as text, the board
// they lead to and its legal moves. lire_position cuts the line into words, has
// couche::lire_ligne_position read the start, writes a given FEN again from the checked board with
// ecrire_fen, then plays the moves in order. A refused line, a move that cannot be found or a
// final position without legal moves gives 0.
int que_des_chiffres(const char* t)
{
    if (!*t) return 0;
    for (; *t; ++t)
        if (*t < '0' || *t > '9') return 0;
    return 1;
}

// The arbiter is handed the position the rules checked, not the GUI's text.
int ecrire_fen(const regles::Echiquier& e, const char* demi, const char* numero, char* sortie, size_t taille)
{
    static const char lettres[] = "pnbrqk";
    char fen[200];
    size_t n = 0;
    for (int rang = 7; rang >= 0; --rang) {
        int vides = 0;
        for (int col = 0; col < 8; ++col) {
            int p = e.cases[rang * 8 + col];
            if (p == 0) {
                ++vides;
                continue;
            }
            if (vides) fen[n++] = static_cast<char>('0' + vides);
            vides = 0;
            // Piece codes follow the order of lettres and are negative for Black: -2 gives
            // lettres[1], n, and 2 gives N.
            char c = lettres[(p > 0 ? p : -p) - 1];
            fen[n++] = p > 0 ? static_cast<char>(c - 'a' + 'A') : c;
        }
        if (vides) fen[n++] = static_cast<char>('0' + vides);
        if (rang) fen[n++] = '/';
    }
    fen[n++] = ' ';
    fen[n++] = e.trait ? 'w' : 'b';
    fen[n++] = ' ';
    if (!e.roques) fen[n++] = '-';
    if (e.roques & 1) fen[n++] = 'K';
    if (e.roques & 2) fen[n++] = 'Q';
    if (e.roques & 4) fen[n++] = 'k';
    if (e.roques & 8) fen[n++] = 'q';
    fen[n++] = ' ';
    if (e.en_passant >= 0) {
        // Square 20 gives column 20 % 8 = 4 and row 20 / 8 = 2, written e3.
        fen[n++] = static_cast<char>('a' + e.en_passant % 8);
        fen[n++] = static_cast<char>('1' + e.en_passant / 8);
    } else {
        fen[n++] = '-';
    }
    fen[n] = 0;
    // The two counters are the only part taken from the GUI's words; one that is missing or not
    // all digits becomes 0 or 1.
    int w = snprintf(sortie, taille, "%s %s %s", fen, que_des_chiffres(demi) ? demi : "0",
                     que_des_chiffres(numero) ? numero : "1");
    // snprintf returns the length it needed, so a truncated FEN gives 0.
    return w > 0 && static_cast<size_t>(w) < taille;
}

}  // namespace

int lire_position(const char* ligne, PositionGo* p, char* raison, size_t taille_raison)
{
    static char copie[TAILLE_POSITION];
    static char* mots[couche::MAX_MOTS + 1];
    raison[0] = 0;
    coquille::copier_borne(p->texte_position, sizeof p->texte_position, "startpos");
    p->texte_coups[0] = 0;
    p->nb_legaux = 0;

    coquille::copier_borne(copie, sizeof copie, ligne);
    // The modules read the same line with the same reader and limits.
    int nb = coquille::decouper_mots(copie, mots, couche::MAX_MOTS + 1);
    static couche::LignePosition l;
    if (!couche::lire_ligne_position(mots, nb, l, raison, taille_raison)) return 0;
    p->echiquier = l.depart;
    if (l.fen_lue) {
        const char* demi = l.nb_champs > 4 ? l.champs[4] : "";
        const char* numero = l.nb_champs > 5 ? l.champs[5] : "";
        if (!ecrire_fen(l.depart, demi, numero, p->texte_position, sizeof p->texte_position)) {
            snprintf(raison, taille_raison, "position refusee : FEN trop longue");
            return 0;
        }
    }
    for (int i = l.debut_coups; i < nb; ++i) {
        regles::Coup c;
        // Each move is looked up in the position left by the moves before it; the first one not
        // found ends the reading, with no reason written here.
        if (!regles::trouver_coup(p->echiquier, mots[i], &c)) return 0;
        regles::jouer_coup(p->echiquier, c);
        if (!coquille::ajouter_borne(p->texte_coups, sizeof p->texte_coups, mots[i]) ||
            !coquille::ajouter_borne(p->texte_coups, sizeof p->texte_coups, " ")) {
            snprintf(raison, taille_raison, "position refusee : trop de coups");
            return 0;
        }
    }
    p->nb_legaux = regles::coups_legaux(p->echiquier, p->legaux);
    return p->nb_legaux > 0;
}

}  // namespace hote
