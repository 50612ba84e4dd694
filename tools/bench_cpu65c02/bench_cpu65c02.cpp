// Emulated cycles per host second on a loop-heavy program, on a flat 64 KB
// RAM and on a machine-like bus (RAM, an I/O page decoded by exact address,
// ROM that drops writes).
#include <benchmark/benchmark.h>

#include <cstring>

#include "cpu65c02/cpu65c02.h"

namespace {

// At 0xF000: copy a page with (zp),Y, sum a table with abs,X and compare,
// touch two I/O registers, call a subroutine, loop forever.
constexpr uint8_t programme[] = {
    0xA0, 0x00,              // F000 ldy #0
    0xB1, 0xF0,              // F002 lda ($F0),y
    0x91, 0xF2,              // F004 sta ($F2),y
    0xC8,                    // F006 iny
    0xD0, 0xF9,              // F007 bne F002
    0xA2, 0x00,              // F009 ldx #0
    0xBD, 0x00, 0xF1,        // F00B lda $F100,x
    0x18,                    // F00E clc
    0x65, 0x40,              // F00F adc $40
    0x85, 0x40,              // F011 sta $40
    0xC9, 0x80,              // F013 cmp #$80
    0x90, 0x02,              // F015 bcc F019
    0xE6, 0x41,              // F017 inc $41
    0xCA,                    // F019 dex
    0xD0, 0xEF,              // F01A bne F00B
    0xAD, 0x00, 0x1E,        // F01C lda $1E00
    0x8D, 0x00, 0x1F,        // F01F sta $1F00
    0x20, 0x28, 0xF0,        // F022 jsr F028
    0x4C, 0x00, 0xF0,        // F025 jmp F000
    0xA5, 0x41,              // F028 lda $41
    0x0A,                    // F02A asl a
    0x85, 0x42,              // F02B sta $42
    0x60,                    // F02D rts
};

void preparer(uint8_t* memoire) {
    std::memset(memoire, 0, 65536);
    std::memcpy(memoire + 0xF000, programme, sizeof programme);
    for (int i = 0; i < 256; ++i) memoire[0xF100 + i] = static_cast<uint8_t>(i * 37);
    memoire[0xF0] = 0x00; memoire[0xF1] = 0xF1;  // source: the table
    memoire[0xF2] = 0x00; memoire[0xF3] = 0x04;  // destination: RAM page 4
    memoire[0xFFFC] = 0x00; memoire[0xFFFD] = 0xF0;
}

struct BusPlat {
    static inline cpu65c02::EtatCpu cpu{};
    static inline int32_t cpu_cycles_extra = 0;
    static inline uint8_t memoire[65536];
    [[gnu::always_inline]] static uint8_t lire(uint16_t a) { return memoire[a]; }
    [[gnu::always_inline]] static void ecrire(uint16_t a, uint8_t v) { memoire[a] = v; }
};

// RAM and ROM inline; the I/O page decoded by exact address out of line, as
// a machine bus would do it.
struct BusMachine {
    static inline cpu65c02::EtatCpu cpu{};
    static inline int32_t cpu_cycles_extra = 0;
    static inline uint8_t memoire[65536];
    static inline uint8_t touches = 0xFF, colonne = 0, donnee = 0;

    [[gnu::noinline]] static uint8_t lire_es(uint16_t a) {
        switch (a) {
        case 0x1E00: return touches;
        case 0x1F00: return donnee;
        default: return 0xFF;
        }
    }
    [[gnu::noinline]] static void ecrire_es(uint16_t a, uint8_t v) {
        switch (a) {
        case 0x1E00: colonne = v; break;
        case 0x1F00: donnee = v; break;
        default: break;
        }
    }
    [[gnu::always_inline]] static uint8_t lire(uint16_t a) {
        if (static_cast<uint16_t>(a - 0x1000) < 0x1000) [[unlikely]] return lire_es(a);
        return memoire[a];
    }
    [[gnu::always_inline]] static void ecrire(uint16_t a, uint8_t v) {
        if (a < 0x1000) [[likely]] {
            memoire[a] = v;
        } else if (a < 0x2000) {
            ecrire_es(a, v);
        }
    }
};

template <class Bus>
void demarrer() {
    preparer(Bus::memoire);
    Bus::cpu = cpu65c02::EtatCpu{};
    cpu65c02::Processeur<Bus>::cpu_reset();
}

constexpr uint64_t tranche = 1'000'000;

template <class Bus>
void bm_executer(benchmark::State& state) {
    demarrer<Bus>();
    uint64_t debut = Bus::cpu.cycles;
    for (auto _ : state) cpu65c02::Processeur<Bus>::cpu_executer(Bus::cpu.cycles + tranche);
    state.counters["cycles"] =
        benchmark::Counter(static_cast<double>(Bus::cpu.cycles - debut), benchmark::Counter::kIsRate);
}

// Stopping on a bitmap of addresses, as a machine's fallback loop does at
// translated addresses (none marked here).
uint8_t carte[65536 / 8];

template <class Bus>
void bm_executer_jusqua(benchmark::State& state) {
    demarrer<Bus>();
    uint64_t debut = Bus::cpu.cycles;
    auto marquee = [](uint16_t pc) { return (carte[pc >> 3] >> (pc & 7)) & 1; };
    for (auto _ : state) cpu65c02::Processeur<Bus>::cpu_executer_jusqua(Bus::cpu.cycles + tranche, marquee);
    state.counters["cycles"] =
        benchmark::Counter(static_cast<double>(Bus::cpu.cycles - debut), benchmark::Counter::kIsRate);
}

// One cpu_interpreter call per instruction, as the machines' fallback loops do.
template <class Bus>
void bm_interpreter(benchmark::State& state) {
    demarrer<Bus>();
    uint64_t debut = Bus::cpu.cycles;
    for (auto _ : state) {
        uint64_t limite = Bus::cpu.cycles + tranche;
        while (Bus::cpu.cycles < limite) cpu65c02::Processeur<Bus>::cpu_interpreter();
    }
    state.counters["cycles"] =
        benchmark::Counter(static_cast<double>(Bus::cpu.cycles - debut), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(bm_executer<BusPlat>)->Name("executer/plat");
BENCHMARK(bm_executer<BusMachine>)->Name("executer/machine");
BENCHMARK(bm_executer_jusqua<BusMachine>)->Name("executer_jusqua/machine");
BENCHMARK(bm_interpreter<BusPlat>)->Name("interpreter/plat");
BENCHMARK(bm_interpreter<BusMachine>)->Name("interpreter/machine");
BENCHMARK_MAIN();
