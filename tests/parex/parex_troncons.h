// A Par Excellence test image laid out as the real program's nine stretches
// of code: each stretch has the stretch's first address, last byte,
// instruction count and closing instruction, and is filled with subroutines,
// the main loop, the IRQ handler and the handlers of an indirect jump table.
//
// The main loop (reset, start of stretch 4) calls a tree of subroutines,
// stretch 1 once, then jumps to the tail of stretch 6, which goes on through
// JMP (0xA000,X) to one of four handlers in turn: the starts of stretches 7
// and 8, the last piece of stretch 3 (its closing JMP (0x0080) returns to the
// loop) and one in the gap at 0xB000, left to the interpreter. The handlers
// and their subroutines are reached only through that table, so a closure
// from the vectors misses them. The IRQ handler lies inside stretch 9; the
// node routine is at 0xC8A0.
//
// Stretch 1 is fixed, for edits that miss the table by one instruction:
//   8002 A5 10     LDA $10        800C 20 A0 C8  JSR $C8A0      8014 0A  ASL A
//   8004 18        CLC            800F 1F 12 01  BBR1 $12,$8013 8015 AA  TAX
//   8005 69 07     ADC #$07       8012 C8        INY            8016 98  TYA
//   8007 85 10     STA $10        8013 8A        TXA            8017 4A  LSR A
//   8009 90 01     BCC $800C                                    8018 60  RTS
//   800B E8        INX
// and the node routine: C8A0 E6 89 INC $89 ; D0 02 BNE ; E6 8A INC $8A ; 60 RTS.
#pragma once

#include <cstdint>
#include <vector>

namespace parex_troncons {

struct Troncon {
    uint16_t debut, dernier;
    uint32_t instructions;
    uint8_t fin;  // opcode of the last instruction
};
extern const Troncon TRONCONS[9];

struct Image {
    std::vector<uint8_t> rom;       // 32 KB, 0x8000-0xFFFF
    std::vector<uint16_t> departs;  // every instruction start of the stretches, ascending
    uint16_t jmp_abs = 0;           // the main loop's JMP abs to stretch 6's tail
    uint16_t bra = 0;               // the main loop's BRA back to its head
};

Image image_troncons(uint64_t graine);

}  // namespace parex_troncons
