// Stands in for the arbiter bridge in one test binary: its start-up fails
// with a text of several lines, and its search answers an illegal move when
// it may choose among all moves.
#include <cstdio>
#include <cstring>

#include "arbitre.h"

namespace arbitre {

int32_t sf_demarrer(const char*, int32_t, char* texte_erreur, int32_t taille_erreur)
{
    snprintf(texte_erreur, static_cast<size_t>(taille_erreur), "%s", "ligne 1\nligne 2\r\nERROR: x\n");
    return 0;
}

int32_t sf_chercher(const char*, const char*, const char* coups_permis, int32_t, char sortie_coup[8],
                    int32_t* sortie_profondeur, int32_t* sortie_cp, int32_t* sortie_mat, char* sortie_variante,
                    int32_t taille_variante)
{
    const char* coup = coups_permis && *coups_permis ? "g1f3" : "e2e5";
    snprintf(sortie_coup, 8, "%s", coup);
    snprintf(sortie_variante, static_cast<size_t>(taille_variante), "%s\ne7e5", coup);
    *sortie_profondeur = 3;
    *sortie_cp = 12;
    *sortie_mat = 0;
    return 1;
}

int32_t sf_incident(char*, int32_t) { return 0; }
void sf_limite_requete(int32_t) {}

}  // namespace arbitre
