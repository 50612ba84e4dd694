// Built without roms/cfortea.bin: no built-in image.
#include <cstdint>

namespace forte_a {
extern const uint8_t* const fa_rom;
const uint8_t* const fa_rom = nullptr;
}
