// Move-text lookup: a text is found exactly when some legal move is written
// that way, and every legal move is found from its own text.
#include "commun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    const std::string t = fuzz::texte(donnees, n);
    const size_t fin_ligne = t.find('\n');
    regles::Echiquier e;
    // Without a newline the whole input is a move text tried on the initial position; otherwise
    // the first line is a FEN, and an unreadable one ends the run.
    if (fin_ligne == std::string::npos) {
        regles::position_initiale(e);
    } else if (!fuzz::lire_fen(t.substr(0, fin_ligne), e)) {
        return 0;
    }
    const std::string mot = fin_ligne == std::string::npos ? t : t.substr(fin_ligne + 1);

    regles::Coup legaux[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(e, legaux);
    fuzz::verifier(nb >= 0 && nb <= regles::MAX_COUPS, "nombre de coups");
    fuzz::verifier(regles::a_un_coup_legal(e) == (nb > 0 ? 1 : 0), "coup legal annonce a tort");
    int ecrits = 0;
    for (int i = 0; i < nb; ++i) {
        char texte[6];
        regles::coup_en_texte(legaux[i], texte);
        regles::Coup c;
        fuzz::verifier(regles::trouver_coup(e, texte, &c) == 1, "coup legal introuvable par son texte");
        // Comparing all three fields shows that no two legal moves share a text, since the lookup
        // would then return the wrong one for one of them.
        fuzz::verifier(c.de == legaux[i].de && c.vers == legaux[i].vers && c.promotion == legaux[i].promotion,
                       "texte d'un coup legal rendu a un autre");
        // Counts the legal moves written exactly like the input's text; the lookup below must
        // succeed just when this is above zero.
        ecrits += mot == texte;
    }
    regles::Coup c;
    const int trouve = regles::trouver_coup(e, mot.c_str(), &c);
    fuzz::verifier(trouve == (ecrits > 0 ? 1 : 0), "texte trouve sans coup legal ou l'inverse");
    // The fallback move is an index into the list, so it is asked for only when the list has an
    // entry.
    if (nb > 0) {
        const int i = regles::coup_de_secours(e, legaux, nb);
        fuzz::verifier(i >= 0 && i < nb, "coup de secours hors de la liste");
    }
    return 0;
}
