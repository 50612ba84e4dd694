// Rebuilding the GUI's stored position line for a go.
#include <cstring>

#include "coquille.h"
#include "hote.h"

namespace hote {

namespace {

int compter(const regles::Echiquier& e, int piece)
{
    int n = 0;
    for (int8_t c : e.cases) n += c == piece;
    return n;
}

int premier(const regles::Echiquier& e, int piece)
{
    for (int s = 0; s < 64; ++s)
        if (e.cases[s] == piece) return s;
    return -1;
}

// Material no game can reach (more than promotions allow) is refused: it keeps
// the move lists within the rules' arrays and the arbiter on sound ground.
int materiel_possible(const regles::Echiquier& e, int signe)
{
    int pions = compter(e, signe * 1);
    int surplus = 0;
    const int depart[6] = {0, 2, 2, 2, 1, 1};
    for (int p = 2; p <= 5; ++p) {
        int n = compter(e, signe * p);
        if (n > depart[p - 1]) surplus += n - depart[p - 1];
    }
    return pions <= 8 && pions + surplus <= 8;
}

// Castling rights whose king or rook is not on its square, and an en-passant
// square no double step can have left, are dropped.
void assainir(regles::Echiquier& e)
{
    struct Droit {
        int bit, roi, tour, piece;
    };
    const Droit droits[4] = {{1, 4, 7, 1}, {2, 4, 0, 1}, {4, 60, 63, -1}, {8, 60, 56, -1}};
    for (const Droit& d : droits)
        if ((e.roques & d.bit) && (e.cases[d.roi] != 6 * d.piece || e.cases[d.tour] != 4 * d.piece)) e.roques &= ~d.bit;
    int ep = e.en_passant;
    if (ep >= 0) {
        // White to move: a black pawn has just stepped from rank 7 to rank 5.
        int signe_pion = e.trait ? -1 : 1;
        int rang = e.trait ? 5 : 2;
        int pion = ep + (e.trait ? -8 : 8);
        int origine = ep + (e.trait ? 8 : -8);
        if (ep / 8 != rang || e.cases[ep] != 0 || e.cases[origine] != 0 || e.cases[pion] != signe_pion) e.en_passant = -1;
    }
}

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
        fen[n++] = static_cast<char>('a' + e.en_passant % 8);
        fen[n++] = static_cast<char>('1' + e.en_passant / 8);
    } else {
        fen[n++] = '-';
    }
    fen[n] = 0;
    int w = snprintf(sortie, taille, "%s %s %s", fen, que_des_chiffres(demi) ? demi : "0",
                     que_des_chiffres(numero) ? numero : "1");
    return w > 0 && static_cast<size_t>(w) < taille;
}

}  // namespace

int lire_position(const char* ligne, PositionGo* p, char* raison, size_t taille_raison)
{
    static char copie[TAILLE_POSITION];
    static char* mots[MAX_MOTS + 1];
    raison[0] = 0;
    regles::position_initiale(p->echiquier);
    coquille::copier_borne(p->texte_position, sizeof p->texte_position, "startpos");
    p->texte_coups[0] = 0;
    p->nb_legaux = 0;

    coquille::copier_borne(copie, sizeof copie, ligne);
    // Blanks and tabs, as the dispatch and the modules split it.
    int nb = coquille::decouper_mots(copie, mots, MAX_MOTS + 1);
    if (nb > MAX_MOTS) {
        snprintf(raison, taille_raison, "position refusee : plus de %d mots", MAX_MOTS);
        return 0;
    }

    int debut_coups = nb;  // index of the first move word
    if (nb < 2 || strcmp(mots[1], "fen") != 0) {
        for (int i = 2; i < nb; ++i)
            if (strcmp(mots[i], "moves") == 0) {
                debut_coups = i + 1;
                break;
            }
    } else {
        const char* champs[6] = {"", "", "", "", "", ""};
        int nb_champs = 0;
        int i = 2;
        for (; i < nb && nb_champs < 6 && strcmp(mots[i], "moves") != 0; ++i) {
            if (strlen(mots[i]) > 99) {
                snprintf(raison, taille_raison, "position refusee : champ FEN de plus de 99 caracteres");
                return 0;
            }
            champs[nb_champs++] = mots[i];
        }
        regles::Echiquier& e = p->echiquier;
        if (!regles::lire_champs_fen(champs, nb_champs, e)) return 0;
        if (compter(e, 6) != 1 || compter(e, -6) != 1) return 0;
        for (int s = 0; s < 8; ++s)
            if (e.cases[s] == 1 || e.cases[s] == -1 || e.cases[56 + s] == 1 || e.cases[56 + s] == -1) return 0;
        if (!materiel_possible(e, 1) || !materiel_possible(e, -1)) return 0;
        // The side that has just moved may not stand in check.
        int roi_adverse = premier(e, e.trait ? -6 : 6);
        if (regles::case_attaquee(e, roi_adverse, e.trait)) return 0;
        assainir(e);
        if (!ecrire_fen(e, champs[4], champs[5], p->texte_position, sizeof p->texte_position)) {
            snprintf(raison, taille_raison, "position refusee : FEN trop longue");
            return 0;
        }
        for (; i < nb; ++i)
            if (strcmp(mots[i], "moves") == 0) {
                debut_coups = i + 1;
                break;
            }
    }

    for (int i = debut_coups; i < nb; ++i) {
        regles::Coup c;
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
