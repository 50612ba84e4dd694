// Dispatcher of the Forte A translation, in its empty form: no chunk is
// translated, so every address runs on the interpreter. The build-time
// generator replaces this unit with the tables of the chunks it emits.
#include "fa_machine.h"

namespace forte_a {

// The eight chunk functions, never called: no address routes to a chunk.
int fa_bloc_0(uint64_t) { return 0; }
int fa_bloc_1(uint64_t) { return 0; }
int fa_bloc_2(uint64_t) { return 0; }
int fa_bloc_3(uint64_t) { return 0; }
int fa_bloc_4(uint64_t) { return 0; }
int fa_bloc_5(uint64_t) { return 0; }
int fa_bloc_6(uint64_t) { return 0; }
int fa_bloc_7(uint64_t) { return 0; }

const uint8_t fa_traduites[8192] = {};
#define FA_X4(...) __VA_ARGS__, __VA_ARGS__, __VA_ARGS__, __VA_ARGS__
#define FA_X16(...) FA_X4(FA_X4(__VA_ARGS__))
#define FA_X256(...) FA_X16(FA_X16(__VA_ARGS__))
#define FA_X4096(...) FA_X16(FA_X256(__VA_ARGS__))
const uint8_t fa_bloc_par_pc[65536] = {FA_X16(FA_X4096(255))};
#undef FA_X4096
#undef FA_X256
#undef FA_X16
#undef FA_X4
const FonctionBloc fa_blocs[8] = {fa_bloc_0, fa_bloc_1, fa_bloc_2, fa_bloc_3,
                                  fa_bloc_4, fa_bloc_5, fa_bloc_6, fa_bloc_7};
const int fa_traduction_presente = 0;
const uint64_t fa_empreinte_traduite = 0;

int fa_traduite(uint16_t adresse) { return (fa_traduites[adresse >> 3] >> (adresse & 7)) & 1; }

int fa_executer(uint64_t limite) {
    for (;;) {
        const uint8_t c = fa_bloc_par_pc[cpu.pc];
        if (c != 255) {
            if (fa_blocs[c](limite)) continue;
            return 0;
        }
        if (!fa_repli(limite)) return 0;
    }
}

}  // namespace forte_a
