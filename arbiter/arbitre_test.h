// Hooks for the bridge's own tests only; the program never calls them.
#pragma once

#include <cstdint>

namespace arbitre {

// The milliseconds an engine start inside a query of `duree_ms` may take,
// with the move's limit `ms_limite` (negative: none); 0 for no start at all.
int32_t sf_ms_demarrage(int32_t duree_ms, int32_t ms_limite);

// Ends the engine and forgets every start-up result, as at program start.
void sf_oublier_pour_tests();

// Process id of the running engine, 0 when none.
long sf_id_moteur_pour_tests();

// Engine processes started since the program began, however far each got.
long sf_lancements_pour_tests();

}  // namespace arbitre
