// 65C02 (Rockwell, with RMB/SMB/BBR/BBS, without WAI/STP) cycle-counting
// interpreter. One instance per machine: Processeur<Machine> is bound at
// compile time to the machine's register record and bus, so every bus call
// is a direct, inlinable call.
#pragma once

#include <cstdint>

#include "opcodes.h"

#if defined(__GNUC__)
// Forces inlining even where the compiler's own size heuristics would refuse; the interpreter's
// large switch would otherwise tend to stay an out-of-line call, and the locals in Registres would
// have to live in memory.
#define CPU65C02_INLINE inline __attribute__((always_inline))
#else
// Only a hint here: results are the same, but the compiler may keep pas and the helpers as real
// calls.
#define CPU65C02_INLINE inline
#endif

namespace cpu65c02 {

// Register record that outlives single instructions and that the machine owns. Bits of p: 0x80 N,
// 0x40 V, 0x20 unused, 0x10 B, 0x08 D, 0x04 I, 0x02 Z, 0x01 C. cycles only grows in this code;
// cpu_reset leaves it alone, so limits given to cpu_executer are absolute counts.
struct EtatCpu {
    uint8_t a, x, y, s, p;
    uint16_t pc;
    uint64_t cycles;
};

// Machine supplies: static inline EtatCpu cpu; static inline int32_t cpu_cycles_extra;
//   static uint8_t lire(uint16_t adresse); static void ecrire(uint16_t adresse, uint8_t valeur);  (all inline-able)
// lire may return a wider integer; only its low 8 bits are used. For speed
// keep the RAM/ROM path of the bus inline and the I/O decode out of line.
// cpu_interpreter is force-inlined so a caller's loop keeps the registers
// close; a caller with many call sites can wrap it in one function of its own.
template <class Machine>
struct Processeur {
    // Runs exactly one instruction on Machine::cpu, adds its cost to cpu.cycles and returns that
    // cost.
    static int cpu_interpreter();
    static uint8_t cpu_lire_pc();
    // This one, cpu_adc and cpu_sbc apply a single step to the shared record and add to
    // cpu_cycles_extra; none of the three touches cpu.cycles, so the caller has to account for the
    // time.
    static void cpu_branche(int condition);
    static void cpu_adc(uint8_t m);
    static void cpu_sbc(uint8_t m);
    static void cpu_reset();
    // Must be called between instructions, when Machine::cpu holds the current registers. During
    // cpu_executer the live copy is in locals, and the final ranger would overwrite what this
    // method changed.
    static void cpu_nmi();

    // Runs instructions while cycles < limite, registers kept in locals.
    // Same effect as calling cpu_interpreter in a loop; during the run only
    // cpu.cycles is kept current for the bus (the count before the
    // instruction). Returns the number of instructions run.
    static uint64_t cpu_executer(uint64_t limite);
    // The same, also stopping before an instruction whose address satisfies
    // arret(pc) (e.g. a translated address); arret must be inlinable.
    template <class Arret>
    static uint64_t cpu_executer_jusqua(uint64_t limite, Arret arret);

    // Register file held in locals by the interpreter; the extra-cycle count
    // travels with it so the hot loop touches no global but the bus.
    struct Registres {
        uint8_t a, x, y, s, p;
        uint16_t pc;
        // Cycles beyond the table's base count for the current instruction: page crossings, taken
        // branches, decimal arithmetic. pas clears it first.
        int32_t extra;
    };

    // Copies the registers out of the shared record with extra at 0. The cycle count is not part
    // of the copy, so each caller handles cpu.cycles itself.
    static CPU65C02_INLINE Registres charger() {
        const EtatCpu& c = Machine::cpu;
        return Registres{c.a, c.x, c.y, c.s, c.p, c.pc, 0};
    }
    // Writes back registers only. Neither extra nor cpu.cycles is stored here, so callers that
    // need them publish them separately.
    static CPU65C02_INLINE void ranger(const Registres& r) {
        EtatCpu& c = Machine::cpu;
        c.a = r.a; c.x = r.x; c.y = r.y; c.s = r.s; c.p = r.p; c.pc = r.pc;
    }

    // The cast drops anything above bit 7 when the bus returns a wider integer, so the flag and
    // address arithmetic sees a true byte.
    static CPU65C02_INLINE uint8_t lire(uint16_t adr) { return static_cast<uint8_t>(Machine::lire(adr)); }
    static CPU65C02_INLINE void ecrire(uint16_t adr, uint8_t v) { Machine::ecrire(adr, v); }

    // Fetches at pc and steps over the byte; the cast makes pc wrap from 0xFFFF to 0x0000.
    static CPU65C02_INLINE uint8_t octet_pc(Registres& r) {
        uint8_t v = lire(r.pc);
        r.pc = static_cast<uint16_t>(r.pc + 1);
        return v;
    }
    // Little-endian operand. The low byte is fetched in a statement of its own because both
    // fetches advance pc and their order must be fixed: bytes 0x34 0x12 give 0x1234.
    static CPU65C02_INLINE uint16_t mot_pc(Registres& r) {
        uint16_t lo = octet_pc(r);
        return static_cast<uint16_t>(lo | (octet_pc(r) << 8));
    }
    // s names the next free slot, so the write comes before the decrement. The stack stays in page
    // 1: after a push at s = 0x00 the next one goes to 0x01FF.
    static CPU65C02_INLINE void empiler(Registres& r, uint8_t v) {
        ecrire(static_cast<uint16_t>(0x0100 | r.s), v);
        r.s = static_cast<uint8_t>(r.s - 1);
    }
    // Mirror of empiler: increments first, because s points just below the last byte pushed.
    static CPU65C02_INLINE uint8_t depiler(Registres& r) {
        r.s = static_cast<uint8_t>(r.s + 1);
        return lire(static_cast<uint16_t>(0x0100 | r.s));
    }
    // Mask 0x7D clears N and Z and keeps the other flags, so a carry stored just before the call
    // survives. 0x00 sets Z alone, 0x80 sets N alone.
    static CPU65C02_INLINE void nz(Registres& r, uint8_t v) {
        r.p = static_cast<uint8_t>((r.p & 0x7D) | (v & 0x80) | (v == 0 ? 0x02 : 0));
    }

    // Effective addresses. The _l variants (reads) add the page-crossing cycle.
    static CPU65C02_INLINE uint16_t ad_zpx(Registres& r) { return static_cast<uint8_t>(octet_pc(r) + r.x); }
    // The sum is cut to 8 bits, so the address stays in page zero: operand 0xF0 with Y = 0x20
    // gives 0x0010, not 0x0110.
    static CPU65C02_INLINE uint16_t ad_zpy(Registres& r) { return static_cast<uint8_t>(octet_pc(r) + r.y); }
    // Indexing without a crossing cycle, for stores, read-modify-writes and JMP (abs,X), whose
    // base count in OPCODES is already the full cost.
    static CPU65C02_INLINE uint16_t ad_abs_idx(Registres& r, uint8_t i) {
        return static_cast<uint16_t>(mot_pc(r) + i);
    }
    // The exclusive-or leaves high bits only if the page changed: 0x20F0 + 0x20 = 0x2110 costs one
    // more cycle, 0x2010 + 0x20 = 0x2030 costs none.
    static CPU65C02_INLINE uint16_t ad_abs_idx_l(Registres& r, uint8_t i) {
        uint16_t base = mot_pc(r);
        uint16_t ea = static_cast<uint16_t>(base + i);
        r.extra += ((base ^ ea) >> 8) != 0;
        return ea;
    }
    // Reads a pointer from page zero. The address of its high byte is cut to 8 bits, so a pointer
    // at 0xFF takes its high byte from 0x00 and not from 0x0100.
    static CPU65C02_INLINE uint16_t mot_zp(uint8_t z) {
        uint16_t lo = lire(z);
        return static_cast<uint16_t>(lo | (lire(static_cast<uint8_t>(z + 1)) << 8));
    }
    // X is added to the pointer's location before the pointer is read, with wrap inside page zero;
    // the address found there is used unchanged, so no crossing can occur.
    static CPU65C02_INLINE uint16_t ad_indx(Registres& r) { return mot_zp(static_cast<uint8_t>(octet_pc(r) + r.x)); }
    static CPU65C02_INLINE uint16_t ad_indz(Registres& r) { return mot_zp(octet_pc(r)); }
    // Y is added after the pointer is read, in 16 bits. Used by STA (zp),Y, which costs 6 cycles
    // whether or not a page is crossed.
    static CPU65C02_INLINE uint16_t ad_indy(Registres& r) {
        return static_cast<uint16_t>(mot_zp(octet_pc(r)) + r.y);
    }
    // Compares the pointer with the indexed address, as ad_abs_idx_l does with its base: pointer
    // 0x12FF with Y = 1 lands on 0x1300 and adds a cycle.
    static CPU65C02_INLINE uint16_t ad_indy_l(Registres& r) {
        uint16_t w = mot_zp(octet_pc(r));
        uint16_t ea = static_cast<uint16_t>(w + r.y);
        r.extra += ((w ^ ea) >> 8) != 0;
        return ea;
    }

    // The displacement is fetched even when the branch is not taken, so that pc ends up on the
    // next instruction.
    static CPU65C02_INLINE void branche(Registres& r, bool condition) {
        uint8_t d = octet_pc(r);
        if (condition) {
            // The displacement is signed and counts from the byte after the branch: 0xFE is -2,
            // which makes a two-byte branch jump to itself.
            uint16_t t = static_cast<uint16_t>(r.pc + static_cast<int8_t>(d));
            // One cycle for being taken, another if the target lies in a different page from the
            // following instruction: from 0x10F0, +0x20 reaches 0x1110 and adds 2.
            r.extra += 1 + (((t ^ r.pc) >> 8) != 0);
            r.pc = t;
        }
    }

    // Adds m and the carry to A, in binary or BCD according to flag D. V comes from the binary sum
    // in both modes, while N and Z come from the final result.
    static CPU65C02_INLINE void adc(Registres& r, uint8_t m) {
        unsigned a = r.a, c = r.p & 0x01;
        unsigned bin = a + m + c;
        // Signed overflow: both operands share a sign and the sum has the other one. 0x50 + 0x50 =
        // 0xA0 sets V; 0x50 + 0xD0 does not.
        uint8_t v = ((~(a ^ m) & (a ^ bin)) & 0x80) ? 0x40 : 0;
        uint8_t resultat;
        uint8_t retenue;
        if (r.p & 0x08) {
            unsigned lo = (a & 0x0F) + (m & 0x0F) + c;
            unsigned hi = (a & 0xF0) + (m & 0xF0);
            // Adding 6 skips the digits A to F and passes a ten to the high digit. For 0x58 + 0x46
            // with carry: lo = 15 becomes 21, digit 5, and hi goes from 0x90 to 0xA0.
            if (lo > 9) { lo += 6; hi += 0x10; }
            // Corrects the high digit in the same way. Continuing the example, hi = 0xA0 becomes
            // 0x100, so the result is 0x05 with carry set: 58 + 46 + 1 = 105.
            if (hi > 0x90) { hi += 0x60; retenue = 1; } else { retenue = 0; }
            resultat = static_cast<uint8_t>((lo & 0x0F) | (hi & 0xF0));
            r.extra += 1;
        } else {
            retenue = bin > 0xFF;
            resultat = static_cast<uint8_t>(bin);
        }
        r.a = resultat;
        // 0x3C keeps bits 2 to 5 (I, D, B, unused); N, V, Z and C are all replaced.
        r.p = static_cast<uint8_t>((r.p & 0x3C) | (resultat & 0x80) | v | (resultat == 0 ? 0x02 : 0) | retenue);
    }

    // Here the carry is an inverted borrow: set means nothing to borrow. In binary, A - m - (1 -
    // C) equals A + ~m + C modulo 256, so adc does the work; D is clear on that path, so adc
    // cannot take its decimal branch.
    static CPU65C02_INLINE void sbc(Registres& r, uint8_t m) {
        if (!(r.p & 0x08)) {
            adc(r, static_cast<uint8_t>(m ^ 0xFF));
            return;
        }
        int a = r.a, b = 1 - (r.p & 0x01);
        int res = a - m - b;
        int lo = (a & 0x0F) - (m & 0x0F) - b;
        int hi = (a & 0xF0) - (m & 0xF0);
        // A negative digit is brought back to 0-9 by subtracting 6, and a ten is borrowed. 0x12 -
        // 0x05 without borrow: lo = -3 becomes -9, whose low nibble is 7, and hi drops from 0x10
        // to 0, giving 0x07.
        if (lo < 0) { lo -= 6; hi -= 0x10; }
        if (hi < 0) hi -= 0x60;
        // Carry and overflow are taken from the plain binary difference res, not from the
        // corrected digits.
        uint8_t retenue = res >= 0;
        uint8_t v = (((a ^ m) & (a ^ res)) & 0x80) ? 0x40 : 0;
        uint8_t resultat = static_cast<uint8_t>((lo & 0x0F) | (hi & 0xF0));
        r.a = resultat;
        r.p = static_cast<uint8_t>((r.p & 0x3C) | (resultat & 0x80) | v | (resultat == 0 ? 0x02 : 0) | retenue);
        r.extra += 1;
    }

    // Flags of reg - m without storing the difference; V is left alone. Carry means reg >= m
    // unsigned, so equal values set both Z and C.
    static CPU65C02_INLINE void cmp(Registres& r, uint8_t reg, uint8_t m) {
        nz(r, static_cast<uint8_t>(reg - m));
        r.p = static_cast<uint8_t>((r.p & 0xFE) | (reg >= m));
    }
    // N and V are copied from bits 7 and 6 of the memory byte, not from the AND; only Z depends on
    // A.
    static CPU65C02_INLINE void bit(Registres& r, uint8_t m) {
        r.p = static_cast<uint8_t>((r.p & 0x3D) | (m & 0xC0) | ((r.a & m) == 0 ? 0x02 : 0));
    }
    // The bit shifted out must reach the carry before m is overwritten; nz keeps it there.
    static CPU65C02_INLINE uint8_t asl(Registres& r, uint8_t m) {
        r.p = static_cast<uint8_t>((r.p & 0xFE) | (m >> 7));
        m = static_cast<uint8_t>(m << 1);
        nz(r, m);
        return m;
    }
    static CPU65C02_INLINE uint8_t lsr(Registres& r, uint8_t m) {
        r.p = static_cast<uint8_t>((r.p & 0xFE) | (m & 1));
        m = static_cast<uint8_t>(m >> 1);
        nz(r, m);
        return m;
    }
    // The old carry is saved first, since it enters at bit 0 while bit 7 replaces it: 0x80 with
    // carry clear gives 0x00 with Z and C set.
    static CPU65C02_INLINE uint8_t rol(Registres& r, uint8_t m) {
        uint8_t c = r.p & 1;
        r.p = static_cast<uint8_t>((r.p & 0xFE) | (m >> 7));
        m = static_cast<uint8_t>((m << 1) | c);
        nz(r, m);
        return m;
    }
    // The old carry enters at bit 7 and so becomes N; the old bit 0 becomes the new carry.
    static CPU65C02_INLINE uint8_t ror(Registres& r, uint8_t m) {
        uint8_t c = r.p & 1;
        r.p = static_cast<uint8_t>((r.p & 0xFE) | (m & 1));
        m = static_cast<uint8_t>((m >> 1) | (c << 7));
        nz(r, m);
        return m;
    }
    // Wraps from 0xFF to 0x00 with Z set; the carry is not touched, unlike an addition.
    static CPU65C02_INLINE uint8_t inc(Registres& r, uint8_t m) { m = static_cast<uint8_t>(m + 1); nz(r, m); return m; }
    static CPU65C02_INLINE uint8_t dec(Registres& r, uint8_t m) { m = static_cast<uint8_t>(m - 1); nz(r, m); return m; }
    // Z tells whether A and the old memory value had a bit in common, and is computed before the
    // bits of A are set in the result. N, V and C do not change.
    static CPU65C02_INLINE uint8_t tsb(Registres& r, uint8_t m) {
        r.p = static_cast<uint8_t>((r.p & 0xFD) | ((r.a & m) == 0 ? 0x02 : 0));
        return static_cast<uint8_t>(m | r.a);
    }
    static CPU65C02_INLINE uint8_t trb(Registres& r, uint8_t m) {
        r.p = static_cast<uint8_t>((r.p & 0xFD) | ((r.a & m) == 0 ? 0x02 : 0));
        return static_cast<uint8_t>(m & ~r.a);
    }

    // One instruction on r; returns its cycle count (base + extra).
    static CPU65C02_INLINE int pas(Registres& r);
};

// Read-modify-write helper: one read, one write.
#define CPU65C02_RMW(ADR, OP) { uint16_t ad_ = (ADR); ecrire(ad_, OP(r, lire(ad_))); }

// Fetches the opcode, then one case does the whole work: its address helper consumes the operand
// bytes, adds any page-crossing cycle and yields an address for lire or ecrire. pc is therefore
// past the instruction before a jump or branch replaces it.
template <class Machine>
CPU65C02_INLINE int Processeur<Machine>::pas(Registres& r) {
    // Makes the cost returned belong to this instruction alone when a loop reuses the same r.
    r.extra = 0;
    const uint8_t op = octet_pc(r);
    switch (op) {
    // ORA
    case 0x09: r.a |= octet_pc(r); nz(r, r.a); break;
    case 0x05: r.a |= lire(octet_pc(r)); nz(r, r.a); break;
    case 0x15: r.a |= lire(ad_zpx(r)); nz(r, r.a); break;
    case 0x0D: r.a |= lire(mot_pc(r)); nz(r, r.a); break;
    case 0x1D: r.a |= lire(ad_abs_idx_l(r, r.x)); nz(r, r.a); break;
    case 0x19: r.a |= lire(ad_abs_idx_l(r, r.y)); nz(r, r.a); break;
    case 0x01: r.a |= lire(ad_indx(r)); nz(r, r.a); break;
    case 0x11: r.a |= lire(ad_indy_l(r)); nz(r, r.a); break;
    case 0x12: r.a |= lire(ad_indz(r)); nz(r, r.a); break;
    // AND
    case 0x29: r.a &= octet_pc(r); nz(r, r.a); break;
    case 0x25: r.a &= lire(octet_pc(r)); nz(r, r.a); break;
    case 0x35: r.a &= lire(ad_zpx(r)); nz(r, r.a); break;
    case 0x2D: r.a &= lire(mot_pc(r)); nz(r, r.a); break;
    case 0x3D: r.a &= lire(ad_abs_idx_l(r, r.x)); nz(r, r.a); break;
    case 0x39: r.a &= lire(ad_abs_idx_l(r, r.y)); nz(r, r.a); break;
    case 0x21: r.a &= lire(ad_indx(r)); nz(r, r.a); break;
    case 0x31: r.a &= lire(ad_indy_l(r)); nz(r, r.a); break;
    case 0x32: r.a &= lire(ad_indz(r)); nz(r, r.a); break;
    // EOR
    case 0x49: r.a ^= octet_pc(r); nz(r, r.a); break;
    case 0x45: r.a ^= lire(octet_pc(r)); nz(r, r.a); break;
    case 0x55: r.a ^= lire(ad_zpx(r)); nz(r, r.a); break;
    case 0x4D: r.a ^= lire(mot_pc(r)); nz(r, r.a); break;
    case 0x5D: r.a ^= lire(ad_abs_idx_l(r, r.x)); nz(r, r.a); break;
    case 0x59: r.a ^= lire(ad_abs_idx_l(r, r.y)); nz(r, r.a); break;
    case 0x41: r.a ^= lire(ad_indx(r)); nz(r, r.a); break;
    case 0x51: r.a ^= lire(ad_indy_l(r)); nz(r, r.a); break;
    case 0x52: r.a ^= lire(ad_indz(r)); nz(r, r.a); break;
    // ADC
    case 0x69: adc(r, octet_pc(r)); break;
    case 0x65: adc(r, lire(octet_pc(r))); break;
    case 0x75: adc(r, lire(ad_zpx(r))); break;
    case 0x6D: adc(r, lire(mot_pc(r))); break;
    case 0x7D: adc(r, lire(ad_abs_idx_l(r, r.x))); break;
    case 0x79: adc(r, lire(ad_abs_idx_l(r, r.y))); break;
    case 0x61: adc(r, lire(ad_indx(r))); break;
    case 0x71: adc(r, lire(ad_indy_l(r))); break;
    case 0x72: adc(r, lire(ad_indz(r))); break;
    // SBC
    case 0xE9: sbc(r, octet_pc(r)); break;
    case 0xE5: sbc(r, lire(octet_pc(r))); break;
    case 0xF5: sbc(r, lire(ad_zpx(r))); break;
    case 0xED: sbc(r, lire(mot_pc(r))); break;
    case 0xFD: sbc(r, lire(ad_abs_idx_l(r, r.x))); break;
    case 0xF9: sbc(r, lire(ad_abs_idx_l(r, r.y))); break;
    case 0xE1: sbc(r, lire(ad_indx(r))); break;
    case 0xF1: sbc(r, lire(ad_indy_l(r))); break;
    case 0xF2: sbc(r, lire(ad_indz(r))); break;
    // CMP
    case 0xC9: cmp(r, r.a, octet_pc(r)); break;
    case 0xC5: cmp(r, r.a, lire(octet_pc(r))); break;
    case 0xD5: cmp(r, r.a, lire(ad_zpx(r))); break;
    case 0xCD: cmp(r, r.a, lire(mot_pc(r))); break;
    case 0xDD: cmp(r, r.a, lire(ad_abs_idx_l(r, r.x))); break;
    case 0xD9: cmp(r, r.a, lire(ad_abs_idx_l(r, r.y))); break;
    case 0xC1: cmp(r, r.a, lire(ad_indx(r))); break;
    case 0xD1: cmp(r, r.a, lire(ad_indy_l(r))); break;
    case 0xD2: cmp(r, r.a, lire(ad_indz(r))); break;
    // CPX, CPY
    case 0xE0: cmp(r, r.x, octet_pc(r)); break;
    case 0xE4: cmp(r, r.x, lire(octet_pc(r))); break;
    case 0xEC: cmp(r, r.x, lire(mot_pc(r))); break;
    case 0xC0: cmp(r, r.y, octet_pc(r)); break;
    case 0xC4: cmp(r, r.y, lire(octet_pc(r))); break;
    case 0xCC: cmp(r, r.y, lire(mot_pc(r))); break;
    // BIT
    case 0x89: r.p = static_cast<uint8_t>((r.p & 0xFD) | ((r.a & octet_pc(r)) == 0 ? 0x02 : 0)); break;
    // The memory forms also load N and V through bit; the immediate form above changes Z only.
    case 0x24: bit(r, lire(octet_pc(r))); break;
    case 0x34: bit(r, lire(ad_zpx(r))); break;
    case 0x2C: bit(r, lire(mot_pc(r))); break;
    case 0x3C: bit(r, lire(ad_abs_idx_l(r, r.x))); break;
    // LDA
    case 0xA9: r.a = octet_pc(r); nz(r, r.a); break;
    case 0xA5: r.a = lire(octet_pc(r)); nz(r, r.a); break;
    case 0xB5: r.a = lire(ad_zpx(r)); nz(r, r.a); break;
    case 0xAD: r.a = lire(mot_pc(r)); nz(r, r.a); break;
    case 0xBD: r.a = lire(ad_abs_idx_l(r, r.x)); nz(r, r.a); break;
    case 0xB9: r.a = lire(ad_abs_idx_l(r, r.y)); nz(r, r.a); break;
    case 0xA1: r.a = lire(ad_indx(r)); nz(r, r.a); break;
    case 0xB1: r.a = lire(ad_indy_l(r)); nz(r, r.a); break;
    case 0xB2: r.a = lire(ad_indz(r)); nz(r, r.a); break;
    // LDX
    case 0xA2: r.x = octet_pc(r); nz(r, r.x); break;
    case 0xA6: r.x = lire(octet_pc(r)); nz(r, r.x); break;
    // LDX indexes with Y, since X is the destination; STX zp,Y does the same.
    case 0xB6: r.x = lire(ad_zpy(r)); nz(r, r.x); break;
    case 0xAE: r.x = lire(mot_pc(r)); nz(r, r.x); break;
    case 0xBE: r.x = lire(ad_abs_idx_l(r, r.y)); nz(r, r.x); break;
    // LDY
    case 0xA0: r.y = octet_pc(r); nz(r, r.y); break;
    case 0xA4: r.y = lire(octet_pc(r)); nz(r, r.y); break;
    case 0xB4: r.y = lire(ad_zpx(r)); nz(r, r.y); break;
    case 0xAC: r.y = lire(mot_pc(r)); nz(r, r.y); break;
    case 0xBC: r.y = lire(ad_abs_idx_l(r, r.x)); nz(r, r.y); break;
    // STA
    case 0x85: ecrire(octet_pc(r), r.a); break;
    case 0x95: ecrire(ad_zpx(r), r.a); break;
    case 0x8D: ecrire(mot_pc(r), r.a); break;
    // Stores use the address helpers without the _l suffix, so they never pay a crossing cycle;
    // OPCODES gives them a fixed count.
    case 0x9D: ecrire(ad_abs_idx(r, r.x), r.a); break;
    case 0x99: ecrire(ad_abs_idx(r, r.y), r.a); break;
    case 0x81: ecrire(ad_indx(r), r.a); break;
    case 0x91: ecrire(ad_indy(r), r.a); break;
    case 0x92: ecrire(ad_indz(r), r.a); break;
    // STX, STY, STZ
    case 0x86: ecrire(octet_pc(r), r.x); break;
    case 0x96: ecrire(ad_zpy(r), r.x); break;
    case 0x8E: ecrire(mot_pc(r), r.x); break;
    case 0x84: ecrire(octet_pc(r), r.y); break;
    case 0x94: ecrire(ad_zpx(r), r.y); break;
    case 0x8C: ecrire(mot_pc(r), r.y); break;
    case 0x64: ecrire(octet_pc(r), 0); break;
    case 0x74: ecrire(ad_zpx(r), 0); break;
    case 0x9C: ecrire(mot_pc(r), 0); break;
    case 0x9E: ecrire(ad_abs_idx(r, r.x), 0); break;
    // Shifts and rotations; abs,X is 7 cycles with or without a crossing.
    case 0x0A: r.a = asl(r, r.a); break;
    // The macro evaluates its address once, into ad_. That matters because the expression fetches
    // operand bytes: a second evaluation would move pc again and write elsewhere.
    case 0x06: CPU65C02_RMW(octet_pc(r), asl); break;
    case 0x16: CPU65C02_RMW(ad_zpx(r), asl); break;
    case 0x0E: CPU65C02_RMW(mot_pc(r), asl); break;
    case 0x1E: CPU65C02_RMW(ad_abs_idx(r, r.x), asl); break;
    case 0x4A: r.a = lsr(r, r.a); break;
    case 0x46: CPU65C02_RMW(octet_pc(r), lsr); break;
    case 0x56: CPU65C02_RMW(ad_zpx(r), lsr); break;
    case 0x4E: CPU65C02_RMW(mot_pc(r), lsr); break;
    case 0x5E: CPU65C02_RMW(ad_abs_idx(r, r.x), lsr); break;
    case 0x2A: r.a = rol(r, r.a); break;
    case 0x26: CPU65C02_RMW(octet_pc(r), rol); break;
    case 0x36: CPU65C02_RMW(ad_zpx(r), rol); break;
    case 0x2E: CPU65C02_RMW(mot_pc(r), rol); break;
    case 0x3E: CPU65C02_RMW(ad_abs_idx(r, r.x), rol); break;
    case 0x6A: r.a = ror(r, r.a); break;
    case 0x66: CPU65C02_RMW(octet_pc(r), ror); break;
    case 0x76: CPU65C02_RMW(ad_zpx(r), ror); break;
    case 0x6E: CPU65C02_RMW(mot_pc(r), ror); break;
    case 0x7E: CPU65C02_RMW(ad_abs_idx(r, r.x), ror); break;
    // INC, DEC
    case 0x1A: r.a = inc(r, r.a); break;
    case 0xE6: CPU65C02_RMW(octet_pc(r), inc); break;
    case 0xF6: CPU65C02_RMW(ad_zpx(r), inc); break;
    case 0xEE: CPU65C02_RMW(mot_pc(r), inc); break;
    case 0xFE: CPU65C02_RMW(ad_abs_idx(r, r.x), inc); break;
    case 0x3A: r.a = dec(r, r.a); break;
    case 0xC6: CPU65C02_RMW(octet_pc(r), dec); break;
    case 0xD6: CPU65C02_RMW(ad_zpx(r), dec); break;
    case 0xCE: CPU65C02_RMW(mot_pc(r), dec); break;
    case 0xDE: CPU65C02_RMW(ad_abs_idx(r, r.x), dec); break;
    // TSB, TRB
    case 0x04: CPU65C02_RMW(octet_pc(r), tsb); break;
    case 0x0C: CPU65C02_RMW(mot_pc(r), tsb); break;
    case 0x14: CPU65C02_RMW(octet_pc(r), trb); break;
    case 0x1C: CPU65C02_RMW(mot_pc(r), trb); break;
    // Register increments, transfers
    case 0xE8: r.x = static_cast<uint8_t>(r.x + 1); nz(r, r.x); break;
    case 0xC8: r.y = static_cast<uint8_t>(r.y + 1); nz(r, r.y); break;
    case 0xCA: r.x = static_cast<uint8_t>(r.x - 1); nz(r, r.x); break;
    case 0x88: r.y = static_cast<uint8_t>(r.y - 1); nz(r, r.y); break;
    case 0xAA: r.x = r.a; nz(r, r.x); break;
    case 0xA8: r.y = r.a; nz(r, r.y); break;
    case 0x8A: r.a = r.x; nz(r, r.a); break;
    case 0x98: r.a = r.y; nz(r, r.a); break;
    case 0xBA: r.x = r.s; nz(r, r.x); break;
    // TXS sets no flags, whereas TSX above sets N and Z.
    case 0x9A: r.s = r.x; break;
    // Flags
    case 0x18: r.p &= 0xFE; break;
    case 0x38: r.p |= 0x01; break;
    case 0x58: r.p &= 0xFB; break;
    case 0x78: r.p |= 0x04; break;
    case 0xB8: r.p &= 0xBF; break;
    case 0xD8: r.p &= 0xF7; break;
    case 0xF8: r.p |= 0x08; break;
    // Stack
    case 0x48: empiler(r, r.a); break;
    case 0xDA: empiler(r, r.x); break;
    case 0x5A: empiler(r, r.y); break;
    // The pushed copy has B and the unused bit set, as BRK does; cpu_nmi pushes B clear.
    case 0x08: empiler(r, static_cast<uint8_t>(r.p | 0x30)); break;
    case 0x68: r.a = depiler(r); nz(r, r.a); break;
    case 0xFA: r.x = depiler(r); nz(r, r.x); break;
    case 0x7A: r.y = depiler(r); nz(r, r.y); break;
    // Bits 4 and 5 of the pulled byte have no effect: both are set again at the end of pas.
    case 0x28: r.p = depiler(r); break;
    // Jumps, calls, returns
    case 0x4C: r.pc = mot_pc(r); break;
    // The pointer's high byte is read at q + 1 with a full 16-bit carry, so a pointer at 0x10FF
    // takes it from 0x1100.
    case 0x6C: {
        uint16_t q = mot_pc(r);
        uint16_t lo = lire(q);
        r.pc = static_cast<uint16_t>(lo | (lire(static_cast<uint16_t>(q + 1)) << 8));
        break;
    }
    // X is added to the pointer's address, not to the target read from it, which suits tables of
    // two-byte entries.
    case 0x7C: {
        uint16_t q = ad_abs_idx(r, r.x);
        uint16_t lo = lire(q);
        r.pc = static_cast<uint16_t>(lo | (lire(static_cast<uint16_t>(q + 1)) << 8));
        break;
    }
    case 0x20: {
        uint16_t cible = mot_pc(r);
        // JSR saves the address of its own last byte: at 0x1000, pc is now 0x1003 and 0x1002 is
        // pushed. RTS adds the missing 1.
        uint16_t retour = static_cast<uint16_t>(r.pc - 1);
        // High byte first, so that the low byte is pulled first by RTS and RTI.
        empiler(r, static_cast<uint8_t>(retour >> 8));
        empiler(r, static_cast<uint8_t>(retour));
        r.pc = cible;
        break;
    }
    case 0x60: {
        uint16_t lo = depiler(r);
        uint16_t hi = depiler(r);
        r.pc = static_cast<uint16_t>((lo | (hi << 8)) + 1);
        break;
    }
    // Pulls P, then pc, in the reverse of the order used by BRK and cpu_nmi. Both push the exact
    // resume address, so nothing is added here as RTS does.
    case 0x40: {
        r.p = depiler(r);
        uint16_t lo = depiler(r);
        uint16_t hi = depiler(r);
        r.pc = static_cast<uint16_t>(lo | (hi << 8));
        break;
    }
    case 0x00: {
        // The byte after the opcode is skipped, never read.
        uint16_t retour = static_cast<uint16_t>(r.pc + 1);
        // The address saved is the opcode's address plus 2: a BRK at 0x1000 resumes at 0x1002
        // after RTI.
        empiler(r, static_cast<uint8_t>(retour >> 8));
        empiler(r, static_cast<uint8_t>(retour));
        empiler(r, static_cast<uint8_t>(r.p | 0x30));
        r.p = static_cast<uint8_t>((r.p & 0xF7) | 0x04);
        uint16_t lo = lire(0xFFFE);
        r.pc = static_cast<uint16_t>(lo | (lire(0xFFFF) << 8));
        break;
    }
    // Branches
    case 0x10: branche(r, !(r.p & 0x80)); break;
    case 0x30: branche(r, (r.p & 0x80) != 0); break;
    case 0x50: branche(r, !(r.p & 0x40)); break;
    case 0x70: branche(r, (r.p & 0x40) != 0); break;
    case 0x90: branche(r, !(r.p & 0x01)); break;
    case 0xB0: branche(r, (r.p & 0x01) != 0); break;
    case 0xD0: branche(r, !(r.p & 0x02)); break;
    case 0xF0: branche(r, (r.p & 0x02) != 0); break;
    case 0x80: branche(r, true); break;
    // RMBn, SMBn, BBRn, BBSn: bit n = (opcode >> 4) & 7.
#define CPU65C02_BITS(N)                                                                         \
    case 0x07 + 0x10 * N: { uint8_t z = octet_pc(r); ecrire(z, static_cast<uint8_t>(lire(z) & ~(1u << N))); break; } \
    case 0x87 + 0x10 * N: { uint8_t z = octet_pc(r); ecrire(z, static_cast<uint8_t>(lire(z) | (1u << N))); break; }  \
    case 0x0F + 0x10 * N: { uint8_t z = octet_pc(r); uint8_t m = lire(z); branche(r, !(m & (1u << N))); break; } \
    case 0x8F + 0x10 * N: { uint8_t z = octet_pc(r); uint8_t m = lire(z); branche(r, (m & (1u << N)) != 0); break; }
    // Each use expands to four opcodes. For N = 3: 0x37 clears bit 3, 0xB7 sets it, 0x3F branches
    // if it is clear and 0xBF if it is set. The branches read the zero-page byte before fetching
    // the displacement, and no flag changes.
    CPU65C02_BITS(0) CPU65C02_BITS(1) CPU65C02_BITS(2) CPU65C02_BITS(3)
    CPU65C02_BITS(4) CPU65C02_BITS(5) CPU65C02_BITS(6) CPU65C02_BITS(7)
#undef CPU65C02_BITS
    case 0xEA: break;
    // Undefined opcodes: operand bytes are stepped over without being read.
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xC2: case 0xE2:
    // The step must agree with the length OPCODES gives these opcodes, here 2 bytes and below 3.
    case 0x44: case 0x54: case 0xD4: case 0xF4:
        r.pc = static_cast<uint16_t>(r.pc + 1); break;
    case 0x5C: case 0xDC: case 0xFC:
        r.pc = static_cast<uint16_t>(r.pc + 2); break;
    default: break;  // low nibble 3 or 0xB, 0xCB and 0xDB included
    }
    // Keeps B and the unused bit set in the live register after every instruction, whatever PLP or
    // RTI pulled.
    r.p |= 0x30;
    // Base count plus extras: ADC abs,X in decimal mode across a page costs 4 + 1 + 1 = 6.
    return OPCODES[op].cycles + r.extra;
}

#undef CPU65C02_RMW

// Loads the registers, runs pas and stores them back. While pas runs, the bus sees the registers
// and cycle count in Machine::cpu as they were before the instruction.
template <class Machine>
CPU65C02_INLINE int Processeur<Machine>::cpu_interpreter() {
    Registres r = charger();
    int n = pas(r);
    ranger(r);
    Machine::cpu_cycles_extra = r.extra;
    Machine::cpu.cycles += static_cast<uint64_t>(n);
    return n;
}

// limite is an absolute cycle count and is tested between instructions, so the last one may pass
// it: from 100 with limite 103, two 2-cycle instructions run and the count ends at 104. If the
// limit is already reached, or arret accepts the first pc, nothing runs and 0 is returned.
template <class Machine>
template <class Arret>
CPU65C02_INLINE uint64_t Processeur<Machine>::cpu_executer_jusqua(uint64_t limite, Arret arret) {
    Registres r = charger();
    uint64_t cycles = Machine::cpu.cycles;
    uint64_t instructions = 0;
    // Two dispatch sites predict better than one.
    while (cycles < limite && !arret(r.pc)) {
        // Published before each instruction so that a device read through the bus can tell the
        // time; registers in Machine::cpu stay stale until ranger.
        Machine::cpu.cycles = cycles;
        cycles += static_cast<uint64_t>(pas(r));
        ++instructions;
        // Repeats the loop's full test between the two sites; without it one instruction could run
        // beyond the limit or at a stop address.
        if (cycles >= limite || arret(r.pc)) break;
        Machine::cpu.cycles = cycles;
        cycles += static_cast<uint64_t>(pas(r));
        ++instructions;
    }
    ranger(r);
    // Holds the extras of the last instruction only, or 0 if none ran.
    Machine::cpu_cycles_extra = r.extra;
    Machine::cpu.cycles = cycles;
    return instructions;
}

// The predicate is constantly false, so only the cycle limit can end the run.
template <class Machine>
inline uint64_t Processeur<Machine>::cpu_executer(uint64_t limite) {
    return cpu_executer_jusqua(limite, [](uint16_t) { return false; });
}

// Counterpart of octet_pc that works directly on the shared record, for use outside a run.
template <class Machine>
inline uint8_t Processeur<Machine>::cpu_lire_pc() {
    EtatCpu& c = Machine::cpu;
    uint8_t v = lire(c.pc);
    c.pc = static_cast<uint16_t>(c.pc + 1);
    return v;
}

// Fetches the displacement at cpu.pc, so pc must already be past the opcode. Any nonzero condition
// takes the branch.
template <class Machine>
inline void Processeur<Machine>::cpu_branche(int condition) {
    Registres r = charger();
    // charger starts extra at 0; reloading the machine's count makes this step add to it instead
    // of replacing it.
    r.extra = Machine::cpu_cycles_extra;
    branche(r, condition != 0);
    ranger(r);
    Machine::cpu_cycles_extra = r.extra;
}

// Uses the same adc as the opcodes, so D in cpu.p selects BCD here too and adds one extra cycle.
template <class Machine>
inline void Processeur<Machine>::cpu_adc(uint8_t m) {
    Registres r = charger();
    r.extra = Machine::cpu_cycles_extra;
    adc(r, m);
    ranger(r);
    Machine::cpu_cycles_extra = r.extra;
}

// The carry in cpu.p must be set beforehand for a subtraction without borrow.
template <class Machine>
inline void Processeur<Machine>::cpu_sbc(uint8_t m) {
    Registres r = charger();
    r.extra = Machine::cpu_cycles_extra;
    sbc(r, m);
    ranger(r);
    Machine::cpu_cycles_extra = r.extra;
}

// A, X, Y and the cycle count keep their values. pc comes from the vector at 0xFFFC, low byte
// first: bytes 0x00 0x80 start at 0x8000. The bus must therefore be able to serve the vector
// before this is called.
template <class Machine>
inline void Processeur<Machine>::cpu_reset() {
    EtatCpu& c = Machine::cpu;
    c.s = 0xFD;
    c.p = static_cast<uint8_t>((c.p & 0xF7) | 0x34);
    uint16_t lo = lire(0xFFFC);
    c.pc = static_cast<uint16_t>(lo | (lire(0xFFFD) << 8));
}

template <class Machine>
inline void Processeur<Machine>::cpu_nmi() {
    Registres r = charger();
    empiler(r, static_cast<uint8_t>(r.pc >> 8));
    empiler(r, static_cast<uint8_t>(r.pc));
    // B is cleared in the pushed copy only, which lets a handler tell this entry from BRK: a live
    // P of 0x31 is pushed as 0x21.
    empiler(r, static_cast<uint8_t>((r.p & 0xEF) | 0x20));
    r.p = static_cast<uint8_t>((r.p & 0xF7) | 0x04);
    uint16_t lo = lire(0xFFFA);
    r.pc = static_cast<uint16_t>(lo | (lire(0xFFFB) << 8));
    ranger(r);
    // The entry's cost goes straight into the count, since no opcode and no table entry is
    // involved; cpu_cycles_extra is unchanged.
    Machine::cpu.cycles += 7;
}

}  // namespace cpu65c02
