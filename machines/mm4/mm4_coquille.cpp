#include "mm4_coquille.h"

namespace mm4 {

coquille::Coquille coquille_mm4;

}  // namespace mm4
