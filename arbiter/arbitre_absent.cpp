// Placeholder until the Stockfish bridge is in: no engine, every query fails.
#include "arbitre.h"

#include <cstdio>

namespace arbitre {

int32_t sf_demarrer(const char*, int32_t, char* texte_erreur, int32_t taille_erreur)
{
    if (texte_erreur && taille_erreur > 0) snprintf(texte_erreur, static_cast<size_t>(taille_erreur), "%s", "pas de moteur");
    return 0;
}

int32_t sf_chercher(const char*, const char*, const char*, int32_t, char*, int32_t*, int32_t*, int32_t*, char*, int32_t)
{
    return 0;
}

}  // namespace arbitre
