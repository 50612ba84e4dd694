// The MM IV run function in its empty form: no address is translated, so
// every instruction runs on the interpreter. The build-time generator
// replaces this unit with the translated program of a ROM image.
#include "mm4_machine.h"

namespace mm4 {

const uint8_t mm4_traduites[8192] = {};
const int mm4_traduction_presente = 0;
const uint64_t mm4_empreinte_traduite = 0;

int mm4_traduite(uint16_t adresse) { return mm4_marquee(adresse); }

int mm4_executer(uint64_t limite) { return mm4_executer_interprete(limite); }

}  // namespace mm4
