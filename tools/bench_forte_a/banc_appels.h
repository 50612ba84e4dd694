// The calls program's machine, apart from the module's: its translation and
// run-time pieces are built in a namespace of their own (see CMakeLists.txt),
// so that one run measures it beside the stand-in firmware.
#pragma once

#include <cstdint>

namespace banc_appels {

// Loads the image and powers on; false when the file is unreadable.
bool preparer(const char* image);
// From the power-on state, runs cycles in slices of tranche, on the
// interpreter alone or on the translation; returns the final state's digest.
uint64_t courir(bool traduit, uint64_t cycles, uint64_t tranche);

}  // namespace banc_appels
