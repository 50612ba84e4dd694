// The one description of the 65C02 (Rockwell set, WAI/STP run as 1-byte
// no-operations): per opcode its operation, addressing mode, length, base
// cycles and the extras it can pay. The interpreter takes its base cycles
// from here and the build-time translator its whole decoding, so the two
// cannot drift apart. The tests keep tables of their own.
#pragma once

#include <array>
#include <cstdint>

namespace cpu65c02 {

// The mode fixes the instruction's length through longueur_mode, with BRK as the exception. A new
// mode must be placed in that switch, or it counts as 3 bytes.
enum class Mode : uint8_t {
    implicite,      // also the accumulator forms
    immediat,
    zp,
    zp_x,
    zp_y,
    abs,
    abs_x,
    abs_y,
    ind_abs,        // JMP (abs)
    ind_abs_x,      // JMP (abs,X)
    ind_zp_x,       // (zp,X)
    ind_zp_y,       // (zp),Y
    ind_zp,         // (zp)
    relatif,        // branches
    zp_relatif,     // BBR/BBS: zp, displacement
};

// Operations are split where their effect differs and not only their address: the _a forms work on
// the accumulator instead of memory, and bit_imm changes Z alone while bit also loads N and V.
enum class Op : uint8_t {
    lda, ldx, ldy, sta, stx, sty, stz,
    ora, and_, eor, adc, sbc, cmp, cpx, cpy, bit, bit_imm,
    asl, lsr, rol, ror, inc, dec, asl_a, lsr_a, rol_a, ror_a, inc_a, dec_a,
    tsb, trb, inx, iny, dex, dey,
    tax, tay, txa, tya, tsx, txs,
    clc, sec, cli, sei, clv, cld, sed,
    pha, phx, phy, php, pla, plx, ply, plp,
    jmp, jmp_ind, jmp_ind_x, jsr, rts, rti, brk,
    branche,        // conditional: taken when (P & masque) == valeur
    bra,
    rmb, smb, bbr, bbs,   // bit number: (opcode >> 4) & 7
    nop,
    indefini,       // undefined opcode: a no-operation of its length
};

// One row of the table. Branch extras have no flag of their own: a taken branch costs 1 more, and
// 1 again if it changes page, for branche, bra, bbr and bbs alike.
struct Opcode {
    Op op;
    Mode mode;
    // The interpreter moves pc by fetching operands and does not read this field, so a changed
    // length must be matched in pas.
    uint8_t longueur;       // bytes, opcode included (BRK: 2, its padding byte)
    uint8_t cycles;         // base count
    bool page;              // +1 when an indexed read crosses a page
    bool decimal;           // +1 in decimal mode (ADC, SBC)
    // Both are 0 for everything except the eight conditional branches, so they mean something only
    // when op is branche.
    uint8_t masque, valeur; // conditional branches
};

namespace detail {

// Builds a row without branch condition; decrire fills in masque and valeur afterwards where they
// are needed.
constexpr Opcode o(Op op, Mode m, uint8_t n, uint8_t c, bool page = false, bool dec = false) {
    return Opcode{op, m, n, c, page, dec, 0, 0};
}

// Independent statement of the lengths, used by the static_assert below to check the numbers typed
// by hand in the rows.
constexpr uint8_t longueur_mode(Mode m) {
    switch (m) {
    case Mode::implicite: return 1;
    case Mode::immediat: case Mode::zp: case Mode::zp_x: case Mode::zp_y:
    case Mode::ind_zp_x: case Mode::ind_zp_y: case Mode::ind_zp: case Mode::relatif: return 2;
    // Covers the absolute family and zp_relatif, whose two operand bytes are an address and a
    // displacement.
    default: return 3;
    }
}

// The eight ALU groups share one mode/cycle pattern.
constexpr Opcode alu(Op op, uint8_t colonne, bool dec) {
    // The column is the opcode's low five bits. Only the three modes that index after forming a
    // base address carry the page flag: abs,X, abs,Y and (zp),Y.
    switch (colonne) {
    case 0x09: return o(op, Mode::immediat, 2, 2, false, dec);
    case 0x05: return o(op, Mode::zp, 2, 3, false, dec);
    case 0x15: return o(op, Mode::zp_x, 2, 4, false, dec);
    case 0x0D: return o(op, Mode::abs, 3, 4, false, dec);
    case 0x1D: return o(op, Mode::abs_x, 3, 4, true, dec);
    case 0x19: return o(op, Mode::abs_y, 3, 4, true, dec);
    case 0x01: return o(op, Mode::ind_zp_x, 2, 6, false, dec);
    case 0x11: return o(op, Mode::ind_zp_y, 2, 5, true, dec);
    default: return o(op, Mode::ind_zp, 2, 5, false, dec);  // 0x12
    }
}

// Describes one opcode, c from 0 to 255, from the most regular pattern to the least: the ALU
// columns, the explicit list, the three bit patterns, then the undefined opcodes. The first match
// returns, so an opcode reaching the end has matched nothing before.
constexpr Opcode decrire(unsigned c) {
    using M = Mode;
    // ORA, AND, EOR, ADC, (STA), LDA, CMP, SBC by their high 3 bits.
    const unsigned bas = c & 0x1F;
    // 0xBD, for example, has low bits 0x1D and group 5, hence LDA abs,X with 3 bytes and 4 cycles,
    // plus 1 on a crossing.
    const unsigned groupe = c >> 5;
    const bool colonne_alu = bas == 0x09 || bas == 0x05 || bas == 0x15 || bas == 0x0D || bas == 0x1D ||
                             bas == 0x19 || bas == 0x01 || bas == 0x11 || bas == 0x12;
    // Group 4 is left out because STA does not fit the pattern: its indexed forms have a fixed
    // cost, and 0x89, where an immediate store would fall, is BIT immediate.
    if (colonne_alu && groupe != 4) {
        // The sta entry is never selected, but it keeps the later operations at the index given by
        // their high three bits.
        constexpr Op ops[8] = {Op::ora, Op::and_, Op::eor, Op::adc, Op::sta, Op::lda, Op::cmp, Op::sbc};
        // Groups 3 and 7 are ADC and SBC, the only operations with a decimal-mode cycle.
        return alu(ops[groupe], static_cast<uint8_t>(bas), groupe == 3 || groupe == 7);
    }
    switch (c) {
    // STA
    case 0x85: return o(Op::sta, M::zp, 2, 3);
    case 0x95: return o(Op::sta, M::zp_x, 2, 4);
    case 0x8D: return o(Op::sta, M::abs, 3, 4);
    // 5 cycles and no page flag, against 4 plus a possible 1 for the loads; pas matches this by
    // using ad_abs_idx.
    case 0x9D: return o(Op::sta, M::abs_x, 3, 5);
    case 0x99: return o(Op::sta, M::abs_y, 3, 5);
    case 0x81: return o(Op::sta, M::ind_zp_x, 2, 6);
    case 0x91: return o(Op::sta, M::ind_zp_y, 2, 6);
    case 0x92: return o(Op::sta, M::ind_zp, 2, 5);
    case 0x89: return o(Op::bit_imm, M::immediat, 2, 2);
    // CPX, CPY, BIT
    case 0xE0: return o(Op::cpx, M::immediat, 2, 2);
    case 0xE4: return o(Op::cpx, M::zp, 2, 3);
    case 0xEC: return o(Op::cpx, M::abs, 3, 4);
    case 0xC0: return o(Op::cpy, M::immediat, 2, 2);
    case 0xC4: return o(Op::cpy, M::zp, 2, 3);
    case 0xCC: return o(Op::cpy, M::abs, 3, 4);
    case 0x24: return o(Op::bit, M::zp, 2, 3);
    case 0x34: return o(Op::bit, M::zp_x, 2, 4);
    case 0x2C: return o(Op::bit, M::abs, 3, 4);
    // An indexed read outside the ALU groups, so the page flag is given by hand, as for LDX abs,Y
    // and LDY abs,X below.
    case 0x3C: return o(Op::bit, M::abs_x, 3, 4, true);
    // LDX, LDY
    case 0xA2: return o(Op::ldx, M::immediat, 2, 2);
    case 0xA6: return o(Op::ldx, M::zp, 2, 3);
    case 0xB6: return o(Op::ldx, M::zp_y, 2, 4);
    case 0xAE: return o(Op::ldx, M::abs, 3, 4);
    case 0xBE: return o(Op::ldx, M::abs_y, 3, 4, true);
    case 0xA0: return o(Op::ldy, M::immediat, 2, 2);
    case 0xA4: return o(Op::ldy, M::zp, 2, 3);
    case 0xB4: return o(Op::ldy, M::zp_x, 2, 4);
    case 0xAC: return o(Op::ldy, M::abs, 3, 4);
    case 0xBC: return o(Op::ldy, M::abs_x, 3, 4, true);
    // STX, STY, STZ
    case 0x86: return o(Op::stx, M::zp, 2, 3);
    case 0x96: return o(Op::stx, M::zp_y, 2, 4);
    case 0x8E: return o(Op::stx, M::abs, 3, 4);
    case 0x84: return o(Op::sty, M::zp, 2, 3);
    case 0x94: return o(Op::sty, M::zp_x, 2, 4);
    case 0x8C: return o(Op::sty, M::abs, 3, 4);
    case 0x64: return o(Op::stz, M::zp, 2, 3);
    case 0x74: return o(Op::stz, M::zp_x, 2, 4);
    case 0x9C: return o(Op::stz, M::abs, 3, 4);
    case 0x9E: return o(Op::stz, M::abs_x, 3, 5);
    // Shifts, rotations, INC, DEC: abs,X costs 7 whether or not it crosses.
    case 0x0A: return o(Op::asl_a, M::implicite, 1, 2);
    case 0x06: return o(Op::asl, M::zp, 2, 5);
    case 0x16: return o(Op::asl, M::zp_x, 2, 6);
    case 0x0E: return o(Op::asl, M::abs, 3, 6);
    case 0x1E: return o(Op::asl, M::abs_x, 3, 7);
    case 0x4A: return o(Op::lsr_a, M::implicite, 1, 2);
    case 0x46: return o(Op::lsr, M::zp, 2, 5);
    case 0x56: return o(Op::lsr, M::zp_x, 2, 6);
    case 0x4E: return o(Op::lsr, M::abs, 3, 6);
    case 0x5E: return o(Op::lsr, M::abs_x, 3, 7);
    case 0x2A: return o(Op::rol_a, M::implicite, 1, 2);
    case 0x26: return o(Op::rol, M::zp, 2, 5);
    case 0x36: return o(Op::rol, M::zp_x, 2, 6);
    case 0x2E: return o(Op::rol, M::abs, 3, 6);
    case 0x3E: return o(Op::rol, M::abs_x, 3, 7);
    case 0x6A: return o(Op::ror_a, M::implicite, 1, 2);
    case 0x66: return o(Op::ror, M::zp, 2, 5);
    case 0x76: return o(Op::ror, M::zp_x, 2, 6);
    case 0x6E: return o(Op::ror, M::abs, 3, 6);
    case 0x7E: return o(Op::ror, M::abs_x, 3, 7);
    case 0x1A: return o(Op::inc_a, M::implicite, 1, 2);
    case 0xE6: return o(Op::inc, M::zp, 2, 5);
    case 0xF6: return o(Op::inc, M::zp_x, 2, 6);
    case 0xEE: return o(Op::inc, M::abs, 3, 6);
    case 0xFE: return o(Op::inc, M::abs_x, 3, 7);
    case 0x3A: return o(Op::dec_a, M::implicite, 1, 2);
    case 0xC6: return o(Op::dec, M::zp, 2, 5);
    case 0xD6: return o(Op::dec, M::zp_x, 2, 6);
    case 0xCE: return o(Op::dec, M::abs, 3, 6);
    case 0xDE: return o(Op::dec, M::abs_x, 3, 7);
    case 0x04: return o(Op::tsb, M::zp, 2, 5);
    case 0x0C: return o(Op::tsb, M::abs, 3, 6);
    case 0x14: return o(Op::trb, M::zp, 2, 5);
    case 0x1C: return o(Op::trb, M::abs, 3, 6);
    // Implied
    case 0xE8: return o(Op::inx, M::implicite, 1, 2);
    case 0xC8: return o(Op::iny, M::implicite, 1, 2);
    case 0xCA: return o(Op::dex, M::implicite, 1, 2);
    case 0x88: return o(Op::dey, M::implicite, 1, 2);
    case 0xAA: return o(Op::tax, M::implicite, 1, 2);
    case 0xA8: return o(Op::tay, M::implicite, 1, 2);
    case 0x8A: return o(Op::txa, M::implicite, 1, 2);
    case 0x98: return o(Op::tya, M::implicite, 1, 2);
    case 0xBA: return o(Op::tsx, M::implicite, 1, 2);
    case 0x9A: return o(Op::txs, M::implicite, 1, 2);
    case 0x18: return o(Op::clc, M::implicite, 1, 2);
    case 0x38: return o(Op::sec, M::implicite, 1, 2);
    case 0x58: return o(Op::cli, M::implicite, 1, 2);
    case 0x78: return o(Op::sei, M::implicite, 1, 2);
    case 0xB8: return o(Op::clv, M::implicite, 1, 2);
    case 0xD8: return o(Op::cld, M::implicite, 1, 2);
    case 0xF8: return o(Op::sed, M::implicite, 1, 2);
    case 0x48: return o(Op::pha, M::implicite, 1, 3);
    case 0xDA: return o(Op::phx, M::implicite, 1, 3);
    case 0x5A: return o(Op::phy, M::implicite, 1, 3);
    case 0x08: return o(Op::php, M::implicite, 1, 3);
    case 0x68: return o(Op::pla, M::implicite, 1, 4);
    case 0xFA: return o(Op::plx, M::implicite, 1, 4);
    case 0x7A: return o(Op::ply, M::implicite, 1, 4);
    case 0x28: return o(Op::plp, M::implicite, 1, 4);
    // Control
    case 0x4C: return o(Op::jmp, M::abs, 3, 3);
    case 0x6C: return o(Op::jmp_ind, M::ind_abs, 3, 6);
    case 0x7C: return o(Op::jmp_ind_x, M::ind_abs_x, 3, 6);
    case 0x20: return o(Op::jsr, M::abs, 3, 6);
    case 0x60: return o(Op::rts, M::implicite, 1, 6);
    case 0x40: return o(Op::rti, M::implicite, 1, 6);
    // Length 2 although the mode is implied: the return address pushed by pas skips the padding
    // byte.
    case 0x00: return o(Op::brk, M::implicite, 2, 7);
    // The base count is that of a branch not taken; as this one is always taken, branche brings it
    // to 3 or 4.
    case 0x80: return o(Op::bra, M::relatif, 2, 2);
    case 0xEA: return o(Op::nop, M::implicite, 1, 2);
    default: break;
    }
    // Bits 6 and 7 select the flag and bit 5 the value wanted. 0xD0 gives index 3, mask 0x02 and
    // value 0, so it is taken when Z is clear (BNE); 0xF0 wants 0x02 (BEQ).
    if ((c & 0x1F) == 0x10) {  // BPL BMI BVC BVS BCC BCS BNE BEQ
        constexpr uint8_t masques[4] = {0x80, 0x40, 0x01, 0x02};
        Opcode r = o(Op::branche, M::relatif, 2, 2);
        r.masque = masques[c >> 6];
        r.valeur = (c & 0x20) ? r.masque : 0;
        return r;
    }
    // Bit 7 of the opcode separates set from clear, and bits 4 to 6 hold the bit number, which is
    // not stored in the row: 0xB7 is smb on bit 3.
    if ((c & 0x0F) == 0x07) return o(c & 0x80 ? Op::smb : Op::rmb, M::zp, 2, 5);
    // 5 cycles if not taken; pas adds the usual branch extras.
    if ((c & 0x0F) == 0x0F) return o(c & 0x80 ? Op::bbs : Op::bbr, M::zp_relatif, 3, 5);
    switch (c) {
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xC2: case 0xE2:
    case 0x44: case 0x54: case 0xD4: case 0xF4:
        // The mode only conveys the length here. The same opcodes are listed in pas, which steps
        // over one operand byte; the two lists must stay equal.
        return o(Op::indefini, M::immediat, 2, 2);
    case 0x5C: case 0xDC: case 0xFC:
        return o(Op::indefini, M::abs, 3, 2);
    default:
        // Everything left over is one byte and one cycle, 0xCB and 0xDB included, as in the
        // default case of pas.
        return o(Op::indefini, M::implicite, 1, 1);
    }
}

// The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
// would not end.
constexpr std::array<Opcode, 256> construire() {
    std::array<Opcode, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = decrire(c);
    return t;
}

}  // namespace detail

// Computed at compile time, so it can feed the static_assert below and needs no start-up
// initialisation; inline gives all including sources one shared table.
inline constexpr std::array<Opcode, 256> OPCODES = detail::construire();

// Lengths follow from the modes, BRK and the undefined opcodes apart.
static_assert([] {
    // A wrong length in any row stops the build instead of shifting the decoding of everything
    // after it.
    for (unsigned c = 0; c < 256; ++c) {
        const Opcode& d = OPCODES[c];
        // BRK has to be exempt: its mode gives 1 byte and its row says 2.
        if (d.op != Op::brk && d.op != Op::indefini && d.longueur != detail::longueur_mode(d.mode)) return false;
    }
    return true;
}());

}  // namespace cpu65c02
