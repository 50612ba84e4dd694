// Built without roms/mm4.bin: no built-in image.
#include "mm4.h"

namespace mm4 {
const uint8_t* const mm4_rom = nullptr;
}
