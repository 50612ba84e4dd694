// The arbiter bridge: Stockfish decides between the machines' proposals.
// Plain functions over numbers, texts and caller-owned buffers.
#pragma once

#include <cstdint>

namespace arbitre {

// Starts the engine once; 1 when its network check shows no failure, else 0
// with the collected text in texte_erreur.
int32_t sf_demarrer(const char* chemin_exe, int32_t hash_mo, char* texte_erreur, int32_t taille_erreur);

// One restricted search; 1 when a move was written to sortie_coup.
int32_t sf_chercher(const char* texte_fen, const char* coups_joues, const char* coups_permis, int32_t duree_ms,
                    char sortie_coup[8], int32_t* sortie_profondeur, int32_t* sortie_cp, int32_t* sortie_mat,
                    char* sortie_variante, int32_t taille_variante);

// Milliseconds left before the move's limit (the go's deadline), for the next
// query only: a new engine started inside it gets no more, and none is started
// with 0. Negative or never called: no limit beyond the query's own.
void sf_limite_requete(int32_t ms);

// 1 once for each time the engine became unusable during the queries (it
// could not be started again), with the reason in texte; 0 otherwise. A
// failure that sf_demarrer reported is not reported again.
int32_t sf_incident(char* texte, int32_t taille);

}  // namespace arbitre
