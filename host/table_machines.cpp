// The program's machine table, in the order the machines are asked. A row
// whose module is not part of the program yet has no entry function and no
// stream slots: it is dead from the start and the journal says so. Plugging a
// module in means filling its row's last three fields (entry function and the
// addresses of its shell's flux_entree and flux_sortie) and linking its
// library into `talmere` (host/CMakeLists.txt).
#include "forte_a.h"
#include "hote.h"
#include "mm4.h"
#include "parex.h"

namespace hote {

CanalMachine canaux[NB_MACHINES] = {
    {"Novag Constellation Forte A", "Forte A", "FA_JOURNAL", forte_a::fa_main, &forte_a::coquille_fa.flux_entree,
     &forte_a::coquille_fa.flux_sortie},
    {"Mephisto MM IV (v7.10)", "MM IV", "MM4_JOURNAL", mm4::mm4_main, &mm4::coquille_mm4.flux_entree,
     &mm4::coquille_mm4.flux_sortie},
    {"Fidelity Par Excellence", "Par Excellence", "PAREX_JOURNAL", parex::parex_main, &parex::coquille_parex.flux_entree,
     &parex::coquille_parex.flux_sortie},
};

}  // namespace hote
