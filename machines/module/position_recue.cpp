// The "position" line, read alike by the front end and by every module.
#include <cstdio>
#include <cstring>

#include "couche.h"

namespace couche {

namespace {

int compter(const regles::Echiquier& e, int piece) {
    int n = 0;
    for (int8_t c : e.cases) n += c == piece;
    return n;
}

int premier(const regles::Echiquier& e, int piece) {
    for (int s = 0; s < 64; ++s)
        if (e.cases[s] == piece) return s;
    return -1;
}

// Material no game can reach (more than promotions allow) is refused: it keeps
// the move lists within the rules' arrays and the arbiter on sound ground.
int materiel_possible(const regles::Echiquier& e, int signe) {
    const int pions = compter(e, signe * 1);
    int surplus = 0;
    const int depart[6] = {0, 2, 2, 2, 1, 1};
    for (int p = 2; p <= 5; ++p) {
        const int n = compter(e, signe * p);
        if (n > depart[p - 1]) surplus += n - depart[p - 1];
    }
    return pions <= 8 && pions + surplus <= 8;
}

// Castling rights whose king or rook is not on its square, and an en-passant
// square no double step can have left, are dropped.
void assainir(regles::Echiquier& e) {
    struct Droit {
        int bit, roi, tour, piece;
    };
    const Droit droits[4] = {{1, 4, 7, 1}, {2, 4, 0, 1}, {4, 60, 63, -1}, {8, 60, 56, -1}};
    for (const Droit& d : droits)
        if ((e.roques & d.bit) && (e.cases[d.roi] != 6 * d.piece || e.cases[d.tour] != 4 * d.piece))
            e.roques &= ~d.bit;
    const int ep = e.en_passant;
    if (ep >= 0) {
        // White to move: a black pawn has just stepped from rank 7 to rank 5.
        const int signe_pion = e.trait ? -1 : 1;
        const int rang = e.trait ? 5 : 2;
        const int pion = ep + (e.trait ? -8 : 8);
        const int origine = ep + (e.trait ? 8 : -8);
        if (ep / 8 != rang || e.cases[ep] != 0 || e.cases[origine] != 0 || e.cases[pion] != signe_pion)
            e.en_passant = -1;
    }
}

int position_possible(const regles::Echiquier& e) {
    if (compter(e, 6) != 1 || compter(e, -6) != 1) return 0;
    for (int s = 0; s < 8; ++s)
        if (e.cases[s] == 1 || e.cases[s] == -1 || e.cases[56 + s] == 1 || e.cases[56 + s] == -1) return 0;
    if (!materiel_possible(e, 1) || !materiel_possible(e, -1)) return 0;
    // The side that has just moved may not stand in check.
    return !regles::case_attaquee(e, premier(e, e.trait ? -6 : 6), e.trait);
}

int refuser(char* raison, size_t taille, const char* texte) {
    std::snprintf(raison, taille, "%s", texte);
    return 0;
}

}  // namespace

int lire_ligne_position(char** mots, int n, LignePosition& l, char* raison, size_t taille_raison) {
    raison[0] = '\0';
    regles::position_initiale(l.depart);
    l.fen_lue = 0;
    l.cle[0] = '\0';
    l.nb_champs = 0;
    l.debut_coups = n;
    l.nb_coups = 0;
    if (n > MAX_MOTS) {
        std::snprintf(raison, taille_raison, "position refusee : plus de %d mots", MAX_MOTS);
        return 0;
    }
    // Word 2 names the position; "moves" is looked for after it (after the FEN's fields).
    int i = 2;
    if (n >= 2 && std::strcmp(mots[1], "fen") == 0) {
        l.fen_lue = 1;
        for (; i < n && l.nb_champs < 6 && std::strcmp(mots[i], "moves") != 0; ++i) {
            if (std::strlen(mots[i]) > TAILLE_FEN - 1)
                return refuser(raison, taille_raison, "position refusee : champ FEN de plus de 99 caracteres");
            l.champs[l.nb_champs++] = mots[i];
        }
    }
    for (; i < n; ++i)
        if (std::strcmp(mots[i], "moves") == 0) {
            l.debut_coups = i + 1;
            break;
        }
    l.nb_coups = n - l.debut_coups;
    if (l.nb_coups > MAX_COUPS_RECUS) {
        std::snprintf(raison, taille_raison, "position refusee : plus de %d coups", MAX_COUPS_RECUS);
        return 0;
    }
    if (!l.fen_lue) return 1;

    if (!regles::lire_champs_fen(l.champs, l.nb_champs, l.depart) || !position_possible(l.depart)) return 0;
    assainir(l.depart);
    if (l.nb_champs >= 4 && std::strcmp(l.champs[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR") == 0 &&
        std::strcmp(l.champs[1], "w") == 0 && std::strcmp(l.champs[2], "KQkq") == 0 &&
        std::strcmp(l.champs[3], "-") == 0)
        return 1;  // the start position: no key
    // A key that does not fit whole is refused: a cut key could name two positions.
    int entier = 1;
    for (int k = 0; k < l.nb_champs && k < 4 && entier; ++k) {
        if (k > 0) entier = coquille::ajouter_borne(l.cle, sizeof l.cle, " ");
        if (entier) entier = coquille::ajouter_borne(l.cle, sizeof l.cle, l.champs[k]);
    }
    if (!entier) {
        l.cle[0] = '\0';
        return refuser(raison, taille_raison, "position refusee : FEN trop longue");
    }
    return 1;
}

void recevoir_position(char** mots, int n, PositionRecue& r) {
    LignePosition l;
    char raison[TAILLE_RAISON];
    const int lue = lire_ligne_position(mots, n, l, raison, sizeof raison);
    r.fen[0] = '\0';
    r.nb_coups = 0;
    r.refus[0] = '\0';
    r.fen_donnee = l.fen_lue;
    r.position_fen = l.depart;
    if (!lue) {
        coquille::copier_borne(r.refus, sizeof r.refus, raison[0] ? raison : "position FEN illisible");
        return;
    }
    for (int i = 0; i < l.nb_coups; ++i) {
        const char* t = mots[l.debut_coups + i];
        // A word longer than a move text stays one that no move matches.
        coquille::copier_borne(r.coups[i], sizeof r.coups[i], std::strlen(t) < sizeof r.coups[i] ? t : "-");
    }
    r.nb_coups = l.nb_coups;
    coquille::copier_borne(r.fen, sizeof r.fen, l.cle);
    if (!l.cle[0]) r.fen_donnee = 0;
}

int rejouer(const PositionRecue& r, regles::Echiquier& e, const char** illegal) {
    if (r.fen[0]) e = r.position_fen;
    else regles::position_initiale(e);
    for (int i = 0; i < r.nb_coups; ++i) {
        regles::Coup c;
        if (!regles::trouver_coup(e, r.coups[i], &c)) {
            if (illegal) *illegal = r.coups[i];
            return 0;
        }
        regles::jouer_coup(e, c);
    }
    return 1;
}

}  // namespace couche
