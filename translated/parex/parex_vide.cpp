// The Par Excellence run function with no translated start, used when the
// build has no ROM image to translate: the dispatch sends every PC to the
// fallback loop, which interprets everything until the limit.
#include "parex_execution.h"

namespace parex {

const uint8_t parex_traduites[8192] = {};
const int parex_traduction_presente = 0;
const uint64_t parex_empreinte_traduite = 0;

int parex_traduite(uint16_t adresse) { return (parex_traduites[adresse >> 3] >> (adresse & 7)) & 1; }

// The hook stays at the real image's node routine: a stand-in run here has
// its own counted only if it puts it at this address.
int parex_executer(uint64_t limite) {
    parex_secours(limite, 0xC8A0, [](uint16_t) { return false; });
    return 0;
}

}  // namespace parex
