// Hooks for the bridge's own tests only; the program never calls them.
#pragma once

namespace arbitre {

// Ends the engine and forgets every start-up result, as at program start.
void sf_oublier_pour_tests();

// Process id of the running engine, 0 when none.
long sf_id_moteur_pour_tests();

}  // namespace arbitre
