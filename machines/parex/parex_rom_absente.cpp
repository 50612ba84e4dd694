// The build had no roms/par_ex.bin: no built-in image.
#include <cstdint>

namespace parex {
extern const uint8_t* const parex_rom;
const uint8_t* const parex_rom = nullptr;
}  // namespace parex
