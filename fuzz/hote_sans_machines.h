// The front end's table for a harness: no machine module.
#pragma once

#include "hote.h"

namespace hote {
CanalMachine canaux[NB_MACHINES] = {
    {"Novag Constellation Forte A", "Forte A", "FA_JOURNAL", nullptr, nullptr, nullptr},
    {"Mephisto MM IV (v7.10)", "MM IV", "MM4_JOURNAL", nullptr, nullptr, nullptr},
    {"Fidelity Par Excellence", "Par Excellence", "PAREX_JOURNAL", nullptr, nullptr, nullptr},
};
}  // namespace hote
