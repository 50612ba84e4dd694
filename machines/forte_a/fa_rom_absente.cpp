// Built without roms/cfortea.bin: no built-in image.
#include "forte_a.h"

namespace forte_a {
const uint8_t* const fa_rom = nullptr;
}
