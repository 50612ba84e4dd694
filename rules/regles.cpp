#include "regles.h"

#include <cstring>

namespace regles {

namespace {

struct Pas {
    int df;
    int dr;
};

// The order of these tables fixes the order of the generated moves.
constexpr Pas directions[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr Pas sauts_cavalier[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

constexpr int MAX_PSEUDO = 258;

inline bool sur_echiquier(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// The en-passant square is only usable when it is empty and the pawn that
// passed over it stands behind it: a FEN may name any square.
bool prise_en_passant_possible(const Echiquier& e, int signe) {
    const int ep = e.en_passant;
    if (ep < 0 || ep > 63) return false;
    if ((ep >> 3) != (signe > 0 ? 5 : 2)) return false;
    if (e.cases[ep] != 0) return false;
    return e.cases[ep - 8 * signe] == -signe;
}

int premier_roi(const Echiquier& e, int signe) {
    for (int s = 0; s < 64; ++s)
        if (e.cases[s] == 6 * signe) return s;
    return -1;
}

// Phase 1 fills a bounded list; whenever it is full it is filtered into the
// caller's array, so a crowded position keeps the first legal moves in
// generation order instead of losing some of them.
struct Generateur {
    const Echiquier& e;
    Coup* sortie;
    int signe;
    int adverse;
    Coup pseudo[MAX_PSEUDO];
    int nb_pseudo = 0;
    int nb_legaux = 0;
    int limite = MAX_COUPS;  // 1: stop at the first legal move

    Generateur(const Echiquier& ech, Coup* s)
        : e(ech), sortie(s), signe(ech.trait != 0 ? 1 : -1), adverse(ech.trait != 0 ? 0 : 1) {}

    bool plein() const { return nb_legaux >= limite; }

    void filtrer() {
        for (int i = 0; i < nb_pseudo && !plein(); ++i) {
            Echiquier copie = e;
            jouer_coup(copie, pseudo[i]);
            const int roi = premier_roi(copie, signe);
            if (roi >= 0 && !case_attaquee(copie, roi, adverse)) sortie[nb_legaux++] = pseudo[i];
        }
        nb_pseudo = 0;
    }

    void ajouter(int de, int vers, int promotion) {
        if (plein()) return;
        if (nb_pseudo == MAX_PSEUDO) filtrer();
        pseudo[nb_pseudo++] = Coup{static_cast<uint8_t>(de), static_cast<uint8_t>(vers),
                                   static_cast<uint8_t>(promotion)};
        // Looking for any legal move: test each one as it comes.
        if (limite == 1) filtrer();
    }

    void ajouter_pion(int de, int vers, bool promeut) {
        if (promeut) {
            for (int p = 5; p >= 2; --p) ajouter(de, vers, p);
        } else {
            ajouter(de, vers, 0);
        }
    }

    void pion(int s) {
        const int f = s & 7, r = s >> 3;
        const int r1 = r + signe;
        if (r1 < 0 || r1 > 7) return;
        const bool promeut = r1 == (signe > 0 ? 7 : 0);
        const int devant = r1 * 8 + f;
        if (e.cases[devant] == 0) {
            ajouter_pion(s, devant, promeut);
            const int r2 = r + 2 * signe;
            if (r == (signe > 0 ? 1 : 6) && e.cases[r2 * 8 + f] == 0) ajouter(s, r2 * 8 + f, 0);
        }
        const bool ep = prise_en_passant_possible(e, signe);
        for (int df = -1; df <= 1; df += 2) {
            if (f + df < 0 || f + df > 7) continue;
            const int cible = r1 * 8 + f + df;
            if (e.cases[cible] * signe < 0 || (ep && cible == e.en_passant)) ajouter_pion(s, cible, promeut);
        }
    }

    void sauts(int s, const Pas* table, int premier, int dernier, bool glisse) {
        const int f = s & 7, r = s >> 3;
        for (int i = premier; i <= dernier; ++i) {
            int tf = f + table[i].df, tr = r + table[i].dr;
            while (sur_echiquier(tf, tr)) {
                const int cible = tr * 8 + tf;
                const int piece = e.cases[cible] * signe;
                if (piece > 0) break;
                ajouter(s, cible, 0);
                if (piece < 0 || !glisse) break;
                tf += table[i].df;
                tr += table[i].dr;
            }
        }
    }

    void roques(int s) {
        const int maison = signe > 0 ? 4 : 60;
        if (s != maison || case_attaquee(e, maison, adverse)) return;
        const int bit_roi = signe > 0 ? 1 : 4, bit_dame = signe > 0 ? 2 : 8;
        if ((e.roques & bit_roi) && e.cases[maison + 3] == 4 * signe && e.cases[maison + 1] == 0 &&
            e.cases[maison + 2] == 0 && !case_attaquee(e, maison + 1, adverse))
            ajouter(maison, maison + 2, 0);
        if ((e.roques & bit_dame) && e.cases[maison - 4] == 4 * signe && e.cases[maison - 1] == 0 &&
            e.cases[maison - 2] == 0 && e.cases[maison - 3] == 0 && !case_attaquee(e, maison - 1, adverse))
            ajouter(maison, maison - 2, 0);
    }

    int generer() {
        for (int s = 0; s < 64 && !plein(); ++s) {
            const int piece = e.cases[s] * signe;
            switch (piece) {
                case 1: pion(s); break;
                case 2: sauts(s, sauts_cavalier, 0, 7, false); break;
                case 3: sauts(s, directions, 4, 7, true); break;
                case 4: sauts(s, directions, 0, 3, true); break;
                case 5: sauts(s, directions, 0, 7, true); break;
                case 6:
                    sauts(s, directions, 0, 7, false);
                    roques(s);
                    break;
                default: break;
            }
        }
        filtrer();
        return nb_legaux;
    }
};

// Distance of a square from the four centre squares, in king steps.
int distance_centre(int s) {
    const int f = s & 7, r = s >> 3;
    const int df = f < 4 ? 3 - f : f - 4;
    const int dr = r < 4 ? 3 - r : r - 4;
    return df > dr ? df : dr;
}

}  // namespace

int case_attaquee(const Echiquier& e, int case_visee, int camp) {
    const int d = camp != 0 ? 1 : -1;
    const int f = case_visee & 7, r = case_visee >> 3;

    const int rp = r - d;
    if (rp >= 0 && rp < 8) {
        if (f > 0 && e.cases[rp * 8 + f - 1] == d) return 1;
        if (f < 7 && e.cases[rp * 8 + f + 1] == d) return 1;
    }
    for (const Pas& p : sauts_cavalier) {
        const int tf = f + p.df, tr = r + p.dr;
        if (sur_echiquier(tf, tr) && e.cases[tr * 8 + tf] == 2 * d) return 1;
    }
    for (int i = 0; i < 8; ++i) {
        int tf = f + directions[i].df, tr = r + directions[i].dr;
        bool premier_pas = true;
        while (sur_echiquier(tf, tr)) {
            const int piece = e.cases[tr * 8 + tf];
            if (piece != 0) {
                const int k = piece * d;
                if (k > 0 && (k == 5 || (k == 4 && i < 4) || (k == 3 && i >= 4) || (k == 6 && premier_pas))) return 1;
                break;
            }
            premier_pas = false;
            tf += directions[i].df;
            tr += directions[i].dr;
        }
    }
    return 0;
}

void jouer_coup(Echiquier& e, const Coup& c) {
    const int de = c.de & 63, vers = c.vers & 63;
    const int p = e.cases[de];
    const int signe = p > 0 ? 1 : -1;
    const int genre = p * signe;
    const int arrivee = c.promotion != 0 ? c.promotion * signe : p;
    int nouvel_ep = -1;

    if (genre == 1) {
        // Only a diagonal step onto a usable en-passant square takes a pawn.
        if (vers == e.en_passant && (de & 7) != (vers & 7) && prise_en_passant_possible(e, signe))
            e.cases[vers - 8 * signe] = 0;
        if (vers - de == 16 || de - vers == 16) nouvel_ep = (de + vers) / 2;
    } else if (genre == 6 && (vers - de == 2 || de - vers == 2)) {
        if (vers > de) {
            if (de + 3 < 64) {
                e.cases[de + 1] = e.cases[de + 3];
                e.cases[de + 3] = 0;
            }
        } else if (de >= 4) {
            e.cases[de - 1] = e.cases[de - 4];
            e.cases[de - 4] = 0;
        }
    }

    e.cases[vers] = static_cast<int8_t>(arrivee);
    e.cases[de] = 0;
    e.en_passant = nouvel_ep;

    const int bouts[2] = {de, vers};
    for (int s : bouts) {
        switch (s) {
            case 0: e.roques &= ~2; break;
            case 4: e.roques &= ~3; break;
            case 7: e.roques &= ~1; break;
            case 56: e.roques &= ~8; break;
            case 60: e.roques &= ~12; break;
            case 63: e.roques &= ~4; break;
            default: break;
        }
    }
    e.trait = e.trait == 0 ? 1 : 0;
}

int coups_legaux(const Echiquier& e, Coup* sortie) {
    Generateur g(e, sortie);
    return g.generer();
}

int a_un_coup_legal(const Echiquier& e) {
    Coup premier;
    Generateur g(e, &premier);
    g.limite = 1;
    return g.generer();
}

void position_initiale(Echiquier& e) {
    static constexpr int8_t premiere[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
        e.cases[f] = premiere[f];
        e.cases[8 + f] = 1;
        e.cases[48 + f] = -1;
        e.cases[56 + f] = static_cast<int8_t>(-premiere[f]);
    }
    for (int s = 16; s < 48; ++s) e.cases[s] = 0;
    e.trait = 1;
    e.roques = 15;
    e.en_passant = -1;
}

int lire_champs_fen(const char* const* champs, int nb, Echiquier& e) {
    for (int8_t& c : e.cases) c = 0;
    e.trait = 1;
    e.roques = 0;
    e.en_passant = -1;
    if (nb < 1) return 0;
    static constexpr char pieces[] = "PNBRQK";
    int rang = 7, col = 0;
    for (const char* p = champs[0]; *p; ++p) {
        const char c = *p;
        if (c == '/') {
            --rang;
            col = 0;
        } else if (c >= '1' && c <= '8') {
            col += c - '0';
        } else {
            const bool blanc = c >= 'A' && c <= 'Z';
            const char maj = blanc ? c : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : 0;
            int genre = 0;
            for (int i = 0; i < 6 && !genre; ++i)
                if (pieces[i] == maj) genre = i + 1;
            if (!genre || col > 7 || rang < 0) return 0;
            e.cases[rang * 8 + col] = static_cast<int8_t>(blanc ? genre : -genre);
            ++col;
        }
    }
    if (nb >= 2) e.trait = champs[1][0] == 'b' ? 0 : 1;
    if (nb >= 3) {
        static constexpr char lettres[] = "KQkq";
        for (int i = 0; i < 4; ++i)
            if (std::strchr(champs[2], lettres[i])) e.roques |= 1 << i;
    }
    if (nb >= 4) {
        const char* ep = champs[3];
        if (ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')
            e.en_passant = (ep[0] - 'a') + 8 * (ep[1] - '1');
    }
    return 1;
}

void coup_en_texte(const Coup& c, char texte[6]) {
    static constexpr char lettres[] = " pnbrqk";
    texte[0] = static_cast<char>('a' + (c.de & 7));
    texte[1] = static_cast<char>('1' + (c.de >> 3));
    texte[2] = static_cast<char>('a' + (c.vers & 7));
    texte[3] = static_cast<char>('1' + (c.vers >> 3));
    // A code outside the letter table writes no letter rather than reading past it.
    texte[4] = (c.promotion >= 1 && c.promotion <= 6) ? lettres[c.promotion] : '\0';
    texte[5] = '\0';
}

int trouver_coup(const Echiquier& e, const char* texte, Coup* sortie) {
    if (texte == nullptr) return 0;
    Coup legaux[MAX_COUPS];
    const int nb = coups_legaux(e, legaux);
    for (int i = 0; i < nb; ++i) {
        char t[6];
        coup_en_texte(legaux[i], t);
        int k = 0;
        while (k < 6 && t[k] == texte[k] && t[k] != '\0') ++k;
        if (k < 6 && t[k] == texte[k]) {
            *sortie = legaux[i];
            return 1;
        }
    }
    return 0;
}

int noter_coup(Partie& partie, const Coup& c) {
    const int n = partie.nb_coups;
    if (n < 0 || n >= MAX_COUPS_PARTIE) return 0;
    partie.nb_coups = n + 1;
    coup_en_texte(c, partie.coups[n]);
    jouer_coup(partie.position, c);
    return 1;
}

int note_secours(const Echiquier& e, const Coup& c) {
    const int signe = e.trait != 0 ? 1 : -1;
    const int adverse_de_p2 = e.trait != 0 ? 0 : 1;  // the side that made the reply
    Echiquier p1 = e;
    jouer_coup(p1, c);

    int s = 0;
    Coup reponses[MAX_COUPS];
    const int nb = coups_legaux(p1, reponses);
    for (int i = 0; i < nb; ++i) {
        // The en-passant target is empty, so such a capture does not count.
        if (p1.cases[reponses[i].vers] != 0 && s > -1000) s = -1000;
        if (s == -100000) continue;  // nothing scores lower
        Echiquier p2 = p1;
        jouer_coup(p2, reponses[i]);
        // Mate: the mover in check and without a move. The check is the cheap
        // test, so the moves are looked for only then, and only the first.
        const int roi = premier_roi(p2, signe);
        if (roi >= 0 && case_attaquee(p2, roi, adverse_de_p2) && !a_un_coup_legal(p2)) s = -100000;
    }
    const int roi = premier_roi(p1, signe);
    if (roi >= 0) s -= 10 * distance_centre(roi);
    return s;
}

int coup_de_secours(const Echiquier& e, const Coup* legaux, int nb) {
    int meilleur = 0;
    int meilleure_note = -1000000000;
    for (int i = 0; i < nb; ++i) {
        const int n = note_secours(e, legaux[i]);
        if (n > meilleure_note) {
            meilleure_note = n;
            meilleur = i;
        }
    }
    return meilleur;
}

}  // namespace regles
