// The MM IV module's shell: its streams, flags, command ring and journal.
#pragma once

#include "coquille.h"

namespace mm4 {

extern coquille::Coquille coquille_mm4;

}  // namespace mm4
