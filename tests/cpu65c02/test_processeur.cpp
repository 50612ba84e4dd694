// Table tests of the 65C02 core on the recording bus: lengths, cycles and bus
// accesses of every opcode, page-crossing and branch penalties, decimal mode,
// bus order of the multi-access instructions, reset and NMI entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "bus_enregistreur.h"

namespace {

using test65c02::Acces;
using test65c02::BusEnregistreur;
using test65c02::Cpu;
using Bus = BusEnregistreur;

// Status register masks. Bits 4 and 5 have no constant and appear in the tests as 0x30, so 0x30 |
// N | C is 0xB1.
constexpr uint8_t N = 0x80, V = 0x40, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;

// Writes memory directly rather than through ecrire, so a set-up leaves no trace in the journal.
// The address is 16 bits wide and wraps from 0xFFFF to 0x0000.
void poser(uint16_t adresse, std::initializer_list<uint8_t> octets) {
    for (uint8_t o : octets) Bus::memoire[adresse++] = o;
}

// Copies the accesses so that they outlive the next pas(), which restarts the journal. nb_acces
// goes on counting past capacite while the array stops filling, so the bound keeps the copy inside
// it: after 100 accesses the result holds the first 64.
std::vector<Acces> journal() {
    return std::vector<Acces>(Bus::journal, Bus::journal + (Bus::nb_acces < Bus::capacite ? Bus::nb_acces : Bus::capacite));
}

// One "R0200=EE@0 " entry per access, address and value in hexadecimal and cycles in decimal.
// Tests compare two of these strings so that a failure shows both whole sequences. The longest
// entry is 30 characters with a 20-digit count, which fits in tampon.
std::string texte(const std::vector<Acces>& j) {
    std::string s;
    char tampon[40];
    for (const Acces& a : j) {
        std::snprintf(tampon, sizeof tampon, "%c%04X=%02X@%llu ", a.ecriture ? 'W' : 'R', a.adresse, a.valeur,
                      static_cast<unsigned long long>(a.cycles));
        s += tampon;
    }
    return s;
}

// Shorthand for an expected read, and for an expected write below. The default count of 0 suits
// tests that start with cpu.cycles at 0; the others must pass the count in force before the
// instruction, as Acces equality includes it.
Acces R(uint16_t adr, uint8_t v, uint64_t cyc = 0) { return Acces{adr, v, false, cyc}; }
Acces W(uint16_t adr, uint8_t v, uint64_t cyc = 0) { return Acces{adr, v, true, cyc}; }

// Reference opcode map, standard set-up: opcode at 0x0200, everything else
// zero (operands, pointers, x, y), s = 0xFF, p = 0x30. Branches then have a
// displacement of 0, so BPL, BVC, BCC, BNE, BRA and BBRn are taken (+1).
// Length 0: control transfer, the next PC is not the following byte.
constexpr uint8_t longueurs[256] = {
    0, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3,  // 0x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // 1x
    0, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3,  // 2x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // 3x
    0, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 0, 3, 3, 3,  // 4x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // 5x
    0, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 0, 3, 3, 3,  // 6x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 0, 3, 3, 3,  // 7x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3,  // 8x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // 9x
    2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3,  // Ax
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // Bx
    2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3,  // Cx
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // Dx
    2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3,  // Ex
    2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3,  // Fx
};
// Totals for the same standard set-up as the lengths. The +1 of a taken branch is therefore
// included (0x10 gives 3, 0x30 gives 2), while page crossings and the decimal cycle are not.
// EveryIndexedOpcodePaysThePageCrossingOnlyWhenItReads adds the crossing to these values itself.
constexpr uint8_t cycles[256] = {
    7, 6, 2, 1, 5, 3, 5, 5, 3, 2, 2, 1, 6, 4, 6, 6,  // 0x
    3, 5, 5, 1, 5, 4, 6, 5, 2, 4, 2, 1, 6, 4, 7, 6,  // 1x
    6, 6, 2, 1, 3, 3, 5, 5, 4, 2, 2, 1, 4, 4, 6, 6,  // 2x
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 2, 1, 4, 4, 7, 6,  // 3x
    6, 6, 2, 1, 2, 3, 5, 5, 3, 2, 2, 1, 3, 4, 6, 6,  // 4x
    3, 5, 5, 1, 2, 4, 6, 5, 2, 4, 3, 1, 2, 4, 7, 6,  // 5x
    6, 6, 2, 1, 3, 3, 5, 5, 4, 2, 2, 1, 6, 4, 6, 6,  // 6x
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 4, 1, 6, 4, 7, 6,  // 7x
    3, 6, 2, 1, 3, 3, 3, 5, 2, 2, 2, 1, 4, 4, 4, 5,  // 8x
    3, 6, 5, 1, 4, 4, 4, 5, 2, 5, 2, 1, 4, 5, 5, 5,  // 9x
    2, 6, 2, 1, 3, 3, 3, 5, 2, 2, 2, 1, 4, 4, 4, 5,  // Ax
    2, 5, 5, 1, 4, 4, 4, 5, 2, 4, 2, 1, 4, 4, 4, 5,  // Bx
    2, 6, 2, 1, 3, 3, 5, 5, 2, 2, 2, 1, 4, 4, 6, 5,  // Cx
    3, 5, 5, 1, 2, 4, 6, 5, 2, 4, 3, 1, 2, 4, 7, 5,  // Dx
    2, 6, 2, 1, 3, 3, 5, 5, 2, 2, 2, 1, 4, 4, 6, 5,  // Ex
    2, 5, 5, 1, 2, 4, 6, 5, 2, 4, 4, 1, 2, 4, 7, 5,  // Fx
};
// Bus accesses: operand fetches, pointer reads, data reads and writes, with
// no dummy access and one read plus one write for read-modify-write.
constexpr uint8_t acces[256] = {
    6, 5, 1, 1, 4, 3, 4, 4, 2, 2, 1, 1, 5, 4, 5, 4,  // 0x
    2, 5, 5, 1, 4, 3, 4, 4, 1, 4, 1, 1, 5, 4, 5, 4,  // 1x
    5, 5, 1, 1, 3, 3, 4, 4, 2, 2, 1, 1, 4, 4, 5, 4,  // 2x
    2, 5, 5, 1, 3, 3, 4, 4, 1, 4, 1, 1, 4, 4, 5, 4,  // 3x
    4, 5, 1, 1, 1, 3, 4, 4, 2, 2, 1, 1, 3, 4, 5, 4,  // 4x
    2, 5, 5, 1, 1, 3, 4, 4, 1, 4, 2, 1, 1, 4, 5, 4,  // 5x
    3, 5, 1, 1, 3, 3, 4, 4, 2, 2, 1, 1, 5, 4, 5, 4,  // 6x
    2, 5, 5, 1, 3, 3, 4, 4, 1, 4, 2, 1, 5, 4, 5, 4,  // 7x
    2, 5, 1, 1, 3, 3, 3, 4, 1, 2, 1, 1, 4, 4, 4, 4,  // 8x
    2, 5, 5, 1, 3, 3, 3, 4, 1, 4, 1, 1, 4, 4, 4, 4,  // 9x
    2, 5, 2, 1, 3, 3, 3, 4, 1, 2, 1, 1, 4, 4, 4, 4,  // Ax
    2, 5, 5, 1, 3, 3, 3, 4, 1, 4, 1, 1, 4, 4, 4, 4,  // Bx
    2, 5, 1, 1, 3, 3, 4, 4, 1, 2, 1, 1, 4, 4, 5, 4,  // Cx
    2, 5, 5, 1, 1, 3, 4, 4, 1, 4, 2, 1, 1, 4, 5, 4,  // Dx
    2, 5, 1, 1, 3, 3, 4, 4, 1, 2, 1, 1, 4, 4, 5, 4,  // Ex
    2, 5, 5, 1, 1, 3, 4, 4, 1, 4, 2, 1, 1, 4, 5, 4,  // Fx
};

// The bus is entirely static, so registers, memory and journal survive from one test to the next
// unless they are reset. Tests that loop over cases call SetUp() again inside the loop for the
// same reason.
class cpu65c02Processeur : public ::testing::Test {
protected:
    // effacer() must come first because it replaces the whole register record. With s at 0xFF the
    // first push lands at 0x01FF.
    void SetUp() override {
        Bus::effacer();
        Bus::cpu.s = 0xFF;
        Bus::cpu.p = 0x30;
        Bus::cpu.pc = 0x0200;
    }
    // Runs one instruction; checks that cycles grew by its result.
    int pas() {
        uint64_t avant = Bus::cpu.cycles;
        // Restarts the journal so that it holds this instruction alone. Registers and memory are
        // left as they are, so successive calls run a program step by step.
        Bus::nb_acces = 0;
        int n = Cpu::cpu_interpreter();
        // Checked on every step: the returned count and the growth of cpu.cycles must agree, extra
        // cycles included.
        EXPECT_EQ(Bus::cpu.cycles, avant + static_cast<uint64_t>(n));
        return n;
    }
};

TEST_F(cpu65c02Processeur, EveryOpcodeHasItsLengthCyclesAndBusAccesses) {
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << op);
        // Each opcode starts from cleared memory, because the previous one may have written to
        // page 0 or to the stack.
        Bus::effacer();
        Bus::cpu.s = 0xFF;
        Bus::cpu.p = 0x30;
        Bus::cpu.pc = 0x0200;
        // A starting count other than 0 separates an access stamped with the count before the
        // instruction from one whose count was left at zero.
        Bus::cpu.cycles = 1000;
        Bus::memoire[0x0200] = static_cast<uint8_t>(op);
        int n = pas();
        EXPECT_EQ(n, cycles[op]);
        EXPECT_EQ(Bus::cpu.cycles, 1000u + cycles[op]);
        // The entries of 0 are BRK, JSR, RTI, RTS and the three JMP forms. Branches keep their
        // length because a displacement of 0 leads to the next instruction either way.
        if (longueurs[op] != 0) {
            EXPECT_EQ(Bus::cpu.pc, 0x0200 + longueurs[op]);
        }
        // This matters for PLP and RTI, which pull a zero byte here: bits 4 and 5 must come out
        // set all the same.
        EXPECT_EQ(Bus::cpu.p & 0x30, 0x30);
        std::vector<Acces> j = journal();
        EXPECT_EQ(j.size(), acces[op]) << texte(j);
        // Stops before j[0] is read from an empty vector.
        ASSERT_FALSE(j.empty());
        EXPECT_EQ(j[0], R(0x0200, static_cast<uint8_t>(op), 1000));
        for (const Acces& a : j) EXPECT_EQ(a.cycles, 1000u) << "the bus sees the count from before the instruction";
    }
}

// A leftover of 5 extra cycles must neither enter the result of the NOP, which stays at 2, nor
// remain in the counter.
TEST_F(cpu65c02Processeur, ExtraCyclesAreResetAtEachInstruction) {
    Bus::cpu_cycles_extra = 5;
    Bus::memoire[0x0200] = 0xEA;
    EXPECT_EQ(pas(), 2);
    EXPECT_EQ(Bus::cpu.pc, 0x0201);
    EXPECT_EQ(Bus::cpu_cycles_extra, 0);
    // Even an instruction that touches no flag leaves bits 4 and 5 set, so p goes from 0x00 to
    // 0x30.
    Bus::cpu.p = 0x00;
    Bus::memoire[0x0201] = 0xEA;
    pas();
    EXPECT_EQ(Bus::cpu.p, 0x30);
}

// One instruction placed at 0x0200 with its index registers. Two-byte instructions leave the third
// byte at 0. For LDA 0x12F8,X with x = 0x10 the data address is 0x1308; the high byte goes from
// 0x12 to 0x13, hence 4 + 1 = 5 cycles.
struct CasIndexe {
    const char* nom;
    uint8_t octets[3];
    uint8_t x, y;
    uint16_t pointeur;  // word at zero page 0x80 for the indirect modes
    // cycles is the full count returned, with extra already in it; extra is the part expected in
    // cpu_cycles_extra.
    int cycles, extra;
    uint16_t donnee;    // address of the data access (the last one)
};

// Page crossing costs one cycle on reads only; stores, read-modify-write
// (ASL/LSR/ROL/ROR abs,X included) and JMP (abs,X) do not depend on it.
const CasIndexe cas_indexes[] = {
    {"LDA abs,X crossing", {0xBD, 0xF8, 0x12}, 0x10, 0, 0, 5, 1, 0x1308},
    {"LDA abs,X same page", {0xBD, 0x80, 0x12}, 0x10, 0, 0, 4, 0, 0x1290},
    {"LDA abs,Y crossing", {0xB9, 0xF8, 0x12}, 0, 0x10, 0, 5, 1, 0x1308},
    {"LDX abs,Y crossing", {0xBE, 0xFF, 0x12}, 0, 0x01, 0, 5, 1, 0x1300},
    {"LDY abs,X crossing", {0xBC, 0xFF, 0x12}, 0x01, 0, 0, 5, 1, 0x1300},
    {"ORA abs,X crossing", {0x1D, 0xFF, 0x12}, 0x01, 0, 0, 5, 1, 0x1300},
    {"AND abs,Y crossing", {0x39, 0xFF, 0x12}, 0, 0x01, 0, 5, 1, 0x1300},
    {"EOR abs,X crossing", {0x5D, 0xFF, 0x12}, 0x01, 0, 0, 5, 1, 0x1300},
    {"ADC abs,Y crossing", {0x79, 0xFF, 0x12}, 0, 0x01, 0, 5, 1, 0x1300},
    {"SBC abs,X crossing", {0xFD, 0xFF, 0x12}, 0x01, 0, 0, 5, 1, 0x1300},
    {"CMP abs,Y crossing", {0xD9, 0xFF, 0x12}, 0, 0x01, 0, 5, 1, 0x1300},
    {"BIT abs,X crossing", {0x3C, 0xFF, 0x12}, 0x01, 0, 0, 5, 1, 0x1300},
    {"LDA abs,X wraps at 0xFFFF", {0xBD, 0xFF, 0xFF}, 0x02, 0, 0, 5, 1, 0x0001},
    {"LDA (zp),Y crossing", {0xB1, 0x80, 0}, 0, 0x10, 0x12F8, 6, 1, 0x1308},
    {"LDA (zp),Y same page", {0xB1, 0x80, 0}, 0, 0x10, 0x1280, 5, 0, 0x1290},
    {"CMP (zp),Y crossing", {0xD1, 0x80, 0}, 0, 0x01, 0x12FF, 6, 1, 0x1300},
    {"LDA (zp,X)", {0xA1, 0x70, 0}, 0x10, 0, 0x1234, 6, 0, 0x1234},
    {"LDA (zp)", {0xB2, 0x80, 0}, 0, 0, 0x1234, 5, 0, 0x1234},
    {"STA abs,X crossing", {0x9D, 0xF8, 0x12}, 0x10, 0, 0, 5, 0, 0x1308},
    {"STA abs,X same page", {0x9D, 0x80, 0x12}, 0x10, 0, 0, 5, 0, 0x1290},
    {"STA abs,Y crossing", {0x99, 0xF8, 0x12}, 0, 0x10, 0, 5, 0, 0x1308},
    {"STZ abs,X crossing", {0x9E, 0xF8, 0x12}, 0x10, 0, 0, 5, 0, 0x1308},
    {"STA (zp),Y crossing", {0x91, 0x80, 0}, 0, 0x10, 0x12F8, 6, 0, 0x1308},
    {"STA (zp),Y same page", {0x91, 0x80, 0}, 0, 0x10, 0x1280, 6, 0, 0x1290},
    {"ASL abs,X same page", {0x1E, 0x80, 0x12}, 0x10, 0, 0, 7, 0, 0x1290},
    {"ASL abs,X crossing", {0x1E, 0xF8, 0x12}, 0x10, 0, 0, 7, 0, 0x1308},
    {"LSR abs,X crossing", {0x5E, 0xF8, 0x12}, 0x10, 0, 0, 7, 0, 0x1308},
    {"ROL abs,X same page", {0x3E, 0x80, 0x12}, 0x10, 0, 0, 7, 0, 0x1290},
    {"ROR abs,X crossing", {0x7E, 0xF8, 0x12}, 0x10, 0, 0, 7, 0, 0x1308},
    {"INC abs,X crossing", {0xFE, 0xF8, 0x12}, 0x10, 0, 0, 7, 0, 0x1308},
    {"DEC abs,X same page", {0xDE, 0x80, 0x12}, 0x10, 0, 0, 7, 0, 0x1290},
    {"LDA zp,X stays in page 0", {0xB5, 0xF0, 0}, 0x20, 0, 0, 4, 0, 0x0010},
    {"LDX zp,Y stays in page 0", {0xB6, 0xF0, 0}, 0, 0x20, 0, 4, 0, 0x0010},
    {"STA zp,X stays in page 0", {0x95, 0xFF, 0}, 0x02, 0, 0, 4, 0, 0x0001},
    {"JMP (abs,X) crossing", {0x7C, 0xFF, 0x12}, 0x01, 0, 0, 6, 0, 0x1301},
};

TEST_F(cpu65c02Processeur, IndexedModesAddressAndPageCrossingCycles) {
    for (const CasIndexe& c : cas_indexes) {
        SCOPED_TRACE(c.nom);
        SetUp();
        Bus::effacer();
        // pc and p are set after effacer(), which has just zeroed the registers. s stays at 0,
        // which is harmless as none of these cases uses the stack.
        Bus::cpu.pc = 0x0200;
        Bus::cpu.p = 0x30;
        Bus::cpu.x = c.x;
        Bus::cpu.y = c.y;
        poser(0x0200, {c.octets[0], c.octets[1], c.octets[2]});
        // The pointer is stored low byte first. Absolute and zero-page rows write zeros here and
        // do not read them. (zp,X) reaches the same place through 0x70 + 0x10 = 0x80.
        Bus::memoire[0x80] = static_cast<uint8_t>(c.pointeur);
        Bus::memoire[0x81] = static_cast<uint8_t>(c.pointeur >> 8);
        int n = pas();
        EXPECT_EQ(n, c.cycles);
        // The total alone does not tell the two causes apart: LDA abs,X with a crossing and STA
        // abs,X both take 5 cycles, but the load has 1 extra cycle and the store has 0.
        EXPECT_EQ(Bus::cpu_cycles_extra, c.extra);
        std::vector<Acces> j = journal();
        ASSERT_FALSE(j.empty());
        // For a read-modify-write the last access is the write, at the address just read. For JMP
        // (abs,X) it is the high byte of the pointer: 0x12FF + 1 = 0x1300, so 0x1301.
        EXPECT_EQ(j.back().adresse, c.donnee) << texte(j);
    }
}

// Every indexed opcode with and without a page crossing: reads pay one cycle
// for it, stores and read-modify-writes never do.
TEST_F(cpu65c02Processeur, EveryIndexedOpcodePaysThePageCrossingOnlyWhenItReads) {
    // One addressing form: the opcodes that only read their data, those that store or modify it,
    // and whether the base address comes from a zero-page pointer.
    struct Forme {
        std::vector<uint8_t> lectures, autres;
        bool indirect;
    };
    // In order: absolute,X, then absolute,Y, then (zp),Y.
    const Forme formes[] = {
        {{0x1D, 0x3D, 0x5D, 0x7D, 0xBD, 0xDD, 0xFD, 0x3C, 0xBC}, {0x9D, 0x9E, 0x1E, 0x3E, 0x5E, 0x7E, 0xDE, 0xFE}, false},
        {{0x19, 0x39, 0x59, 0x79, 0xB9, 0xD9, 0xF9, 0xBE}, {0x99}, false},
        {{0x11, 0x31, 0x51, 0x71, 0xB1, 0xD1, 0xF1}, {0x91}, true},
    };
    for (const Forme& f : formes)
        for (int lit = 0; lit < 2; ++lit)
            for (uint8_t op : lit ? f.lectures : f.autres)
                for (uint8_t index : {0x0F, 0x10, 0xFF}) {
                    SetUp();
                    // Both registers receive the index, so the same loop body serves the X and the
                    // Y forms.
                    Bus::cpu.x = index;
                    Bus::cpu.y = index;
                    // Both branches produce the base 0x02F0. Index 0x0F gives 0x02FF, the last
                    // address of the page; 0x10 gives 0x0300, the first one past it; 0xFF gives
                    // 0x03EF.
                    if (f.indirect) {
                        poser(0x0200, {op, 0x40});
                        poser(0x0040, {0xF0, 0x02});
                    } else {
                        poser(0x0200, {op, 0xF0, 0x02});
                    }
                    // The table was taken with an index of 0, so a crossing read costs one more:
                    // 0xBD goes from 4 to 5, while 0x9D stays at 5. SetUp() leaves D clear, which
                    // keeps the decimal cycle of ADC and SBC out of the sum.
                    const int croise = lit && index >= 0x10;
                    EXPECT_EQ(pas(), cycles[op] + croise) << std::hex << "opcode " << +op << " index " << +index;
                }
}

TEST_F(cpu65c02Processeur, IndirectPointersWrap) {
    // JMP (abs) at a page end takes the high byte from the next page.
    poser(0x0200, {0x6C, 0xFF, 0x12});
    poser(0x12FF, {0x34});
    poser(0x1300, {0x56});
    // A decoy: a core that wrapped the pointer inside its page would take 0x99 as the high byte
    // and jump to 0x9934.
    poser(0x1200, {0x99});
    EXPECT_EQ(pas(), 6);
    EXPECT_EQ(Bus::cpu.pc, 0x5634);

    // (zp),Y with the pointer at 0xFF takes its high byte from 0x0000.
    SetUp();
    poser(0x0200, {0xB1, 0xFF});
    // Low byte 0x00 from 0xFF and high byte 0x30 from 0x00 make 0x3000. Adding y = 5 stays in that
    // page, so the load takes 5 cycles with no penalty.
    Bus::memoire[0xFF] = 0x00;
    Bus::memoire[0x00] = 0x30;
    Bus::memoire[0x3005] = 0xA5;
    Bus::cpu.y = 5;
    EXPECT_EQ(pas(), 5);
    EXPECT_EQ(Bus::cpu.a, 0xA5);

    // (zp,X) wraps the pointer's address and its high byte within page 0.
    SetUp();
    poser(0x0200, {0xA1, 0xFE});
    // 0xFE + 1 puts the low byte at 0xFF; the high byte then comes from 0x00 and not 0x0100,
    // giving 0x4010.
    Bus::cpu.x = 1;
    Bus::memoire[0xFF] = 0x10;
    Bus::memoire[0x00] = 0x40;
    Bus::memoire[0x4010] = 0x77;
    pas();
    EXPECT_EQ(Bus::cpu.a, 0x77);

    // An opcode at 0xFFFF takes its operand from 0x0000.
    SetUp();
    // The program counter wraps between the opcode and its operand, then ends one past the
    // operand, at 0x0001.
    Bus::cpu.pc = 0xFFFF;
    Bus::memoire[0xFFFF] = 0xA9;
    Bus::memoire[0x0000] = 0x42;
    EXPECT_EQ(pas(), 2);
    EXPECT_EQ(Bus::cpu.a, 0x42);
    EXPECT_EQ(Bus::cpu.pc, 0x0001);
}

// One branch placed at pc. p is both the status before and the status expected after, since a
// branch changes no flag. cycles is the total, with the cycle for being taken and the one for
// changing page.
struct CasBranche {
    const char* nom;
    uint16_t pc;
    uint8_t octets[3];
    uint8_t p;
    uint8_t zp;  // byte at zero page 0x10 for BBR/BBS
    uint16_t suivant;
    int cycles;
};

// The displacement is signed and counts from the next instruction; the page is compared from there
// too. BNE at 0x04FC with 0x02 goes from 0x04FE to 0x0500, so 2 + 1 + 1 = 4 cycles. BEQ with 0x80
// goes back 128 bytes, from 0x0202 to 0x0182. BBS3 is three bytes long, so 0x04FF + 1 = 0x0500 and
// 5 + 1 + 1 = 7.
const CasBranche cas_branches[] = {
    {"BNE taken across a page", 0x04FC, {0xD0, 0x02}, 0x30, 0, 0x0500, 4},
    {"BNE taken same page", 0x04FC, {0xD0, 0x01}, 0x30, 0, 0x04FF, 3},
    {"BNE not taken", 0x04FC, {0xD0, 0x02}, 0x30 | Z, 0, 0x04FE, 2},
    {"BRA to itself", 0x0200, {0x80, 0xFE}, 0x30, 0, 0x0200, 3},
    {"BRA backwards across a page", 0x0300, {0x80, 0xFC}, 0x30, 0, 0x02FE, 4},
    {"BRA wraps at the top of memory", 0xFFF0, {0x80, 0x20}, 0x30, 0, 0x0012, 4},
    {"BPL taken", 0x0200, {0x10, 0x10}, 0x30, 0, 0x0212, 3},
    {"BPL not taken", 0x0200, {0x10, 0x10}, 0x30 | N, 0, 0x0202, 2},
    {"BMI taken", 0x0200, {0x30, 0x10}, 0x30 | N, 0, 0x0212, 3},
    {"BMI not taken", 0x0200, {0x30, 0x10}, 0x30, 0, 0x0202, 2},
    {"BVC taken", 0x0200, {0x50, 0x10}, 0x30, 0, 0x0212, 3},
    {"BVC not taken", 0x0200, {0x50, 0x10}, 0x30 | V, 0, 0x0202, 2},
    {"BVS taken", 0x0200, {0x70, 0x10}, 0x30 | V, 0, 0x0212, 3},
    {"BVS not taken", 0x0200, {0x70, 0x10}, 0x30, 0, 0x0202, 2},
    {"BCC taken", 0x0200, {0x90, 0x10}, 0x30, 0, 0x0212, 3},
    {"BCC not taken", 0x0200, {0x90, 0x10}, 0x30 | C, 0, 0x0202, 2},
    {"BCS taken", 0x0200, {0xB0, 0x10}, 0x30 | C, 0, 0x0212, 3},
    {"BCS not taken", 0x0200, {0xB0, 0x10}, 0x30, 0, 0x0202, 2},
    {"BEQ taken", 0x0200, {0xF0, 0x80}, 0x30 | Z, 0, 0x0182, 4},
    {"BEQ not taken", 0x0200, {0xF0, 0x80}, 0x30, 0, 0x0202, 2},
    {"BBS3 taken across a page", 0x04FC, {0xBF, 0x10, 0x01}, 0x30, 0x08, 0x0500, 7},
    {"BBR3 not taken", 0x04FC, {0x3F, 0x10, 0x01}, 0x30, 0x08, 0x04FF, 5},
    {"BBR3 taken", 0x0200, {0x3F, 0x10, 0x10}, 0x30, 0xF7, 0x0213, 6},
    {"BBS0 not taken", 0x0200, {0x8F, 0x10, 0x10}, 0x30, 0xFE, 0x0203, 5},
    {"BBS7 taken backwards", 0x0200, {0xFF, 0x10, 0xFD}, 0x30, 0x80, 0x0200, 6},
    {"BBR7 taken", 0x0200, {0x7F, 0x10, 0x10}, 0x30, 0x7F, 0x0213, 6},
};

TEST_F(cpu65c02Processeur, BranchesTakenNotTakenAndPagePenalty) {
    for (const CasBranche& c : cas_branches) {
        SCOPED_TRACE(c.nom);
        SetUp();
        Bus::cpu.pc = c.pc;
        Bus::cpu.p = c.p;
        poser(c.pc, {c.octets[0], c.octets[1], c.octets[2]});
        // Written for every case, though the two-byte branches do not read it.
        Bus::memoire[0x10] = c.zp;
        int n = pas();
        EXPECT_EQ(n, c.cycles);
        EXPECT_EQ(Bus::cpu.pc, c.suivant);
        EXPECT_EQ(Bus::cpu.p, c.p);
    }
}

// retenue is the carry going in. For a subtraction 1 means no borrow, so 0x40 - 0x13 with retenue
// 0 gives 0x26. flags lists all of N, V, Z and C that must be set afterwards; those left out must
// be clear.
struct CasArith {
    const char* nom;
    bool soustraction, decimal;
    uint8_t a, m, retenue;
    uint8_t resultat, flags;  // expected N V Z C
};

// In the decimal rows N and Z follow the adjusted result, while V agrees with the plain binary
// sum. 0x58 + 0x46 + 1 is 0x9F in binary, a sign overflow, so V is set although the result is
// 0x05. 0x79 + 0x00 + 1 is 0x7A in binary, so V stays clear although the result 0x80 sets N.
const CasArith cas_arith[] = {
    {"BCD 58+46+1", false, true, 0x58, 0x46, 1, 0x05, V | C},
    {"BCD 99+01", false, true, 0x99, 0x01, 0, 0x00, Z | C},
    {"BCD 50+50", false, true, 0x50, 0x50, 0, 0x00, Z | V | C},
    {"BCD 79+00+1", false, true, 0x79, 0x00, 1, 0x80, N},
    {"BCD 12+34", false, true, 0x12, 0x34, 0, 0x46, 0},
    {"BCD 09+01 carries a digit", false, true, 0x09, 0x01, 0, 0x10, 0},
    {"BCD 0F+0F non-decimal digits", false, true, 0x0F, 0x0F, 0, 0x14, 0},
    {"BCD FF+FF non-decimal digits", false, true, 0xFF, 0xFF, 0, 0x54, C},
    {"BCD 00-0A with borrow", true, true, 0x00, 0x0A, 0, 0x9F, N},
    {"BCD 00-01", true, true, 0x00, 0x01, 1, 0x99, N},
    {"BCD 10-01", true, true, 0x10, 0x01, 1, 0x09, C},
    {"BCD 46-12", true, true, 0x46, 0x12, 1, 0x34, C},
    {"BCD 40-13 with borrow", true, true, 0x40, 0x13, 0, 0x26, C},
    {"BCD 12-12", true, true, 0x12, 0x12, 1, 0x00, Z | C},
    {"BCD AA-55 non-decimal digits", true, true, 0xAA, 0x55, 1, 0x55, V | C},
    {"BCD 80-01 overflow", true, true, 0x80, 0x01, 1, 0x79, V | C},
    {"BCD 90-10 no overflow", true, true, 0x90, 0x10, 1, 0x80, N | C},
    {"bin 7F+01", false, false, 0x7F, 0x01, 0, 0x80, N | V},
    {"bin FF+01", false, false, 0xFF, 0x01, 0, 0x00, Z | C},
    {"bin 80+80", false, false, 0x80, 0x80, 0, 0x00, Z | V | C},
    {"bin 12+34+1", false, false, 0x12, 0x34, 1, 0x47, 0},
    {"bin 00-01", true, false, 0x00, 0x01, 1, 0xFF, N},
    {"bin 80-01", true, false, 0x80, 0x01, 1, 0x7F, V | C},
    {"bin 05-03 with borrow", true, false, 0x05, 0x03, 0, 0x01, C},
    {"bin 7F-FF", true, false, 0x7F, 0xFF, 1, 0x80, N | V},
};

TEST_F(cpu65c02Processeur, AddAndSubtractBinaryAndDecimal) {
    for (const CasArith& c : cas_arith) {
        SCOPED_TRACE(c.nom);
        SetUp();
        // I is set to check that only N, V, Z and C change.
        uint8_t autres = static_cast<uint8_t>(0x30 | I | (c.decimal ? D : 0));
        // Z and V start at the opposite of what is expected, so an instruction that failed to
        // write them would be caught. For 0x7F + 0x01 in binary, p starts at 0x36 and must end at
        // 0xF4.
        Bus::cpu.p = static_cast<uint8_t>(autres | c.retenue | (c.resultat == 0 ? 0 : Z) | (c.flags & V ? 0 : V));
        Bus::cpu.a = c.a;
        // SBC and ADC with an immediate operand: no address is formed, so the decimal cycle is the
        // only possible extra.
        poser(0x0200, {static_cast<uint8_t>(c.soustraction ? 0xE9 : 0x69), c.m});
        int n = pas();
        EXPECT_EQ(Bus::cpu.a, c.resultat);
        EXPECT_EQ(Bus::cpu.p, autres | c.flags);
        EXPECT_EQ(n, c.decimal ? 3 : 2);
        EXPECT_EQ(Bus::cpu_cycles_extra, c.decimal ? 1 : 0);
    }
}

// The two penalties add up: 0x12FF + 1 crosses into 0x1300, so 4 + 1 + 1 = 6 cycles, of which 2
// are extra.
TEST_F(cpu65c02Processeur, DecimalCycleAddsToPageCrossing) {
    Bus::cpu.p = 0x30 | D;
    Bus::cpu.x = 1;
    poser(0x0200, {0x7D, 0xFF, 0x12});  // ADC 0x12FF,X
    EXPECT_EQ(pas(), 6);
    EXPECT_EQ(Bus::cpu_cycles_extra, 2);
}

// These routines are called without cpu_interpreter(), which is what clears cpu_cycles_extra. The
// counter therefore accumulates from one call to the next, and the order of the calls determines
// the values checked.
TEST_F(cpu65c02Processeur, PublicRoutinesWorkOnTheRegisterRecord) {
    Bus::cpu.a = 0x58;
    Bus::cpu.p = 0x30 | D | C;
    Bus::cpu_cycles_extra = 0;
    Cpu::cpu_adc(0x46);
    EXPECT_EQ(Bus::cpu.a, 0x05);
    EXPECT_EQ(Bus::cpu.p, 0x30 | D | V | C);
    Bus::cpu.p = 0x30 | D;
    Bus::cpu.a = 0x00;
    // C is clear, so this subtracts a borrow as well: 0x00 - 0x0A - 1 gives 0x9F in decimal mode,
    // as in the table above.
    Cpu::cpu_sbc(0x0A);
    EXPECT_EQ(Bus::cpu.a, 0x9F);
    // One decimal cycle from the addition and one from the subtraction.
    EXPECT_EQ(Bus::cpu_cycles_extra, 2);

    Bus::cpu.pc = 0x04FC;
    // cpu_branche() expects pc on the displacement byte, not on an opcode. Taken, it reads 0x02 at
    // 0x04FC and goes from 0x04FD to 0x04FF in the same page, adding one extra cycle.
    poser(0x04FC, {0x02, 0x05});
    Cpu::cpu_branche(1);
    EXPECT_EQ(Bus::cpu.pc, 0x04FF);
    EXPECT_EQ(Bus::cpu_cycles_extra, 3);
    Bus::cpu.pc = 0x04FD;
    // Not taken, the displacement byte 0x05 is still stepped over, at no extra cost.
    Cpu::cpu_branche(0);
    EXPECT_EQ(Bus::cpu.pc, 0x04FE);
    EXPECT_EQ(Bus::cpu_cycles_extra, 3);

    Bus::cpu.pc = 0xFFFF;
    Bus::memoire[0xFFFF] = 0xAB;
    EXPECT_EQ(Cpu::cpu_lire_pc(), 0xAB);
    EXPECT_EQ(Bus::cpu.pc, 0x0000);
    // None of the direct calls has advanced cpu.cycles; their cost shows only in cpu_cycles_extra.
    EXPECT_EQ(Bus::cpu.cycles, 0u);
}

TEST_F(cpu65c02Processeur, BusOrderOfMultiAccessInstructions) {
    // programme goes to pc, memoire lists the other bytes to plant as address and value, and
    // attendu is the complete access sequence in order. R and W leave its counts at 0.
    struct Cas {
        const char* nom;
        std::vector<uint8_t> programme;
        uint16_t pc;
        uint8_t p;
        std::vector<std::pair<uint16_t, uint8_t>> memoire;
        std::vector<Acces> attendu;
    };
    // JSR pushes 0x0202, the address of its last byte, which is why both pushed bytes are 0x02.
    // BRK at 0x0200 pushes the same value, as pc + 2. SMB5 turns 0x01 into 0x01 | 0x20 = 0x21. STA
    // (zp),Y reaches 0x12F8 + 0x10 = 0x1308 and stores a, which is 0.
    const Cas cas[] = {
        {"INC abs reads once and writes once", {0xEE, 0x34, 0x12}, 0x0200, 0x30, {{0x1234, 0x41}},
         {R(0x0200, 0xEE), R(0x0201, 0x34), R(0x0202, 0x12), R(0x1234, 0x41), W(0x1234, 0x42)}},
        {"JSR fetches its address, then pushes high and low", {0x20, 0x34, 0x12}, 0x0200, 0x30, {},
         {R(0x0200, 0x20), R(0x0201, 0x34), R(0x0202, 0x12), W(0x01FF, 0x02), W(0x01FE, 0x02)}},
        {"BBS reads the byte before fetching the displacement", {0xBF, 0x10, 0x01}, 0x04FC, 0x30, {{0x0010, 0x08}},
         {R(0x04FC, 0xBF), R(0x04FD, 0x10), R(0x0010, 0x08), R(0x04FE, 0x01)}},
        {"BBR likewise", {0x3F, 0x10, 0x01}, 0x04FC, 0x30, {{0x0010, 0x08}},
         {R(0x04FC, 0x3F), R(0x04FD, 0x10), R(0x0010, 0x08), R(0x04FE, 0x01)}},
        {"BRK pushes then reads the vector, never its signature byte", {0x00, 0x99}, 0x0200, 0x3B,
         {{0xFFFE, 0x00}, {0xFFFF, 0x90}},
         {R(0x0200, 0x00), W(0x01FF, 0x02), W(0x01FE, 0x02), W(0x01FD, 0x3B), R(0xFFFE, 0x00), R(0xFFFF, 0x90)}},
        {"RTI pulls p, then pc low and high", {0x40}, 0x0200, 0x30, {{0x01FD, 0xC3}, {0x01FE, 0x02}, {0x01FF, 0x04}},
         {R(0x0200, 0x40), R(0x01FD, 0xC3), R(0x01FE, 0x02), R(0x01FF, 0x04)}},
        {"RTS pulls low then high", {0x60}, 0x0200, 0x30, {{0x01FE, 0x02}, {0x01FF, 0x04}},
         {R(0x0200, 0x60), R(0x01FE, 0x02), R(0x01FF, 0x04)}},
        {"JMP (abs,X) reads the pointer low then high", {0x7C, 0x00, 0x30}, 0x0200, 0x30,
         {{0x3004, 0x78}, {0x3005, 0x56}},
         {R(0x0200, 0x7C), R(0x0201, 0x00), R(0x0202, 0x30), R(0x3004, 0x78), R(0x3005, 0x56)}},
        {"SMB5 reads then writes the zero-page byte", {0xD7, 0x10}, 0x0200, 0x30, {{0x0010, 0x01}},
         {R(0x0200, 0xD7), R(0x0201, 0x10), R(0x0010, 0x01), W(0x0010, 0x21)}},
        {"STA (zp),Y: pointer low, high, then the store, no read", {0x91, 0x80}, 0x0200, 0x30,
         {{0x0080, 0xF8}, {0x0081, 0x12}},
         {R(0x0200, 0x91), R(0x0201, 0x80), R(0x0080, 0xF8), R(0x0081, 0x12), W(0x1308, 0x00)}},
        {"three-byte undefined NOP fetches its opcode only", {0x5C, 0xAD, 0xDE}, 0x0200, 0x30, {},
         {R(0x0200, 0x5C)}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SetUp();
        Bus::cpu.pc = c.pc;
        Bus::cpu.p = c.p;
        // A pull first increments s. RTI needs 0xFC to take its three bytes from 0x01FD to 0x01FF,
        // and RTS needs 0xFD to take two from 0x01FE. The other cases push from the top or leave
        // the stack alone.
        Bus::cpu.s = c.programme[0] == 0x40 ? 0xFC : c.programme[0] == 0x60 ? 0xFD : 0xFF;
        // Shared by all cases: x moves the JMP (abs,X) pointer from 0x3000 to 0x3004, and y
        // completes the STA (zp),Y address.
        Bus::cpu.x = 4;
        Bus::cpu.y = 0x10;
        Bus::cpu.cycles = 0;
        for (size_t i = 0; i < c.programme.size(); ++i) Bus::memoire[c.pc + i] = c.programme[i];
        for (auto [adr, v] : c.memoire) Bus::memoire[adr] = v;
        pas();
        EXPECT_EQ(texte(journal()), texte(c.attendu));
    }
}

TEST_F(cpu65c02Processeur, StackAndSubroutineEdgeCases) {
    // PHA with s = 0 writes 0x0100 and wraps to 0xFF; PLA comes back.
    Bus::cpu.s = 0x00;
    Bus::cpu.a = 0x5A;
    // PHA, LDA #0, PLA. The load clears a in between, so the 0x5A found at the end can only come
    // from the stack.
    poser(0x0200, {0x48, 0xA9, 0x00, 0x68});
    EXPECT_EQ(pas(), 3);
    EXPECT_EQ(Bus::memoire[0x0100], 0x5A);
    EXPECT_EQ(Bus::cpu.s, 0xFF);
    pas();
    EXPECT_EQ(pas(), 4);
    EXPECT_EQ(Bus::cpu.a, 0x5A);
    EXPECT_EQ(Bus::cpu.s, 0x00);
    // pas() has already added the 4 cycles of PLA, while the access carries the count from before
    // it.
    EXPECT_EQ(journal().back(), R(0x0100, 0x5A, Bus::cpu.cycles - 4));

    // JSR pushes its last byte's address; RTS goes on after it.
    SetUp();
    poser(0x0200, {0x20, 0x34, 0x12});
    poser(0x1234, {0x60});
    EXPECT_EQ(pas(), 6);
    EXPECT_EQ(Bus::cpu.pc, 0x1234);
    // The return address on the stack is 0x0202; RTS adds 1 to it and resumes at 0x0203.
    EXPECT_EQ(Bus::memoire[0x01FF], 0x02);
    EXPECT_EQ(Bus::memoire[0x01FE], 0x02);
    EXPECT_EQ(pas(), 6);
    EXPECT_EQ(Bus::cpu.pc, 0x0203);
    EXPECT_EQ(Bus::cpu.s, 0xFF);

    // RTI does not add 1 and sets bits 4 and 5.
    SetUp();
    Bus::cpu.s = 0xFC;
    // Laid out in pull order: p, then pc low, then pc high. 0xC3 | 0x30 gives 0xF3, and pc is
    // 0x0402 as stored, where RTS would have given 0x0403.
    poser(0x01FD, {0xC3, 0x02, 0x04});
    poser(0x0200, {0x40});
    EXPECT_EQ(pas(), 6);
    EXPECT_EQ(Bus::cpu.p, 0xF3);
    EXPECT_EQ(Bus::cpu.pc, 0x0402);
    EXPECT_EQ(Bus::cpu.s, 0xFF);

    // PHP pushes bits 4 and 5 set; PLP sets them again whatever it pulls.
    SetUp();
    Bus::cpu.p = 0x03;
    // PHP, LDA #0, PLP. The pushed byte is 0x03 | 0x30 = 0x33.
    poser(0x0200, {0x08, 0xA9, 0x00, 0x28});
    pas();
    EXPECT_EQ(Bus::memoire[0x01FF], 0x33);
    // Replaces the pushed status with one that has bits 4 and 5 clear, so that PLP has to set them
    // itself: 0xC0 becomes 0xF0.
    Bus::memoire[0x01FF] = 0xC0;
    pas();
    pas();
    EXPECT_EQ(Bus::cpu.p, 0xF0);

    // BRK: pushes pc + 2 and p | 0x30, clears D, sets I.
    SetUp();
    Bus::cpu.p = 0x3B;
    poser(0xFFFE, {0x00, 0x90});
    poser(0x0200, {0x00});
    EXPECT_EQ(pas(), 7);
    EXPECT_EQ(Bus::cpu.p, 0x37);
    EXPECT_EQ(Bus::cpu.s, 0xFC);
    EXPECT_EQ(Bus::cpu.pc, 0x9000);
}

TEST_F(cpu65c02Processeur, BitTestAndSetReset) {
    // m is the operand byte before the instruction and m_apres the one after it. p_avant and
    // p_apres hold the whole status, so a flag changed by mistake shows up too.
    struct Cas {
        const char* nom;
        uint8_t opcode, a, m, p_avant;
        uint8_t m_apres, p_apres;
    };
    // TSB and TRB take Z from a & m before the write. 0x0F & 0xF0 is 0, so TSB sets Z while
    // storing 0xFF. In the last row TRB stores 0x00 but Z stays clear, because 0xFF & 0x81 is not
    // 0.
    const Cas cas[] = {
        {"BIT # sets Z only", 0x89, 0xFF, 0x00, 0x30 | N | V, 0x00, 0x30 | N | V | Z},
        {"BIT # clears Z only", 0x89, 0x01, 0x01, 0x30 | Z, 0x01, 0x30},
        {"BIT zp takes N and V from memory", 0x24, 0x01, 0xC0, 0x30, 0xC0, 0x30 | N | V | Z},
        {"BIT zp clears N and V", 0x24, 0x01, 0x01, 0x30 | N | V | Z, 0x01, 0x30},
        {"TSB sets Z from the old byte", 0x04, 0x0F, 0xF0, 0x30 | N | V | C, 0xFF, 0x30 | N | V | C | Z},
        {"TRB clears Z from the old byte", 0x14, 0x0F, 0xFF, 0x30 | Z, 0xF0, 0x30},
        {"TRB to zero keeps Z clear", 0x14, 0xFF, 0x81, 0x30, 0x00, 0x30},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SetUp();
        Bus::cpu.a = c.a;
        Bus::cpu.p = c.p_avant;
        bool immediat = c.opcode == 0x89;
        // The immediate form carries m in the instruction; the others carry the address 0x10,
        // where the next line puts m.
        poser(0x0200, {c.opcode, immediat ? c.m : uint8_t{0x10}});
        Bus::memoire[0x10] = c.m;
        pas();
        EXPECT_EQ(Bus::cpu.p, c.p_apres);
        EXPECT_EQ(Bus::cpu.a, c.a);
        if (!immediat) {
            EXPECT_EQ(Bus::memoire[0x10], c.m_apres);
        }
    }
}

// The bit number is the high digit of the opcode for RMB, and that digit less 8 for SMB. With n =
// 3, 0x37 turns 0xFF into 0xF7 and 0xB7 turns 0x00 into 0x08.
TEST_F(cpu65c02Processeur, BitInstructionsUseOpcodeBitNumber) {
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        SetUp();
        Bus::memoire[0x10] = 0xFF;
        poser(0x0200, {static_cast<uint8_t>(0x07 + 0x10 * n), 0x10});  // RMBn
        EXPECT_EQ(pas(), 5);
        EXPECT_EQ(Bus::memoire[0x10], static_cast<uint8_t>(~(1u << n)));
        Bus::memoire[0x10] = 0x00;
        // Placed at 0x0202, where the two-byte RMB has just left pc.
        poser(0x0202, {static_cast<uint8_t>(0x87 + 0x10 * n), 0x10});  // SMBn
        pas();
        EXPECT_EQ(Bus::memoire[0x10], 1u << n);
        EXPECT_EQ(Bus::cpu.p, 0x30) << "no flag changes";
    }
}

// Registers are set once, before the loop, and must hold through the whole list; pc alone is put
// back each time. Some 65C02 variants use 0xCB and 0xDB to wait or stop; here they must pass like
// the other NOPs.
TEST_F(cpu65c02Processeur, UndefinedOpcodesAreNops) {
    Bus::cpu.a = 0x11;
    Bus::cpu.x = 0x22;
    Bus::cpu.y = 0x33;
    Bus::cpu.p = 0x30 | N | C;
    for (int op : {0x02, 0x22, 0x42, 0x62, 0x82, 0xC2, 0xE2, 0x44, 0x54, 0xD4, 0xF4, 0x5C, 0xDC, 0xFC, 0x03, 0x0B,
                   0x13, 0x5B, 0xCB, 0xDB, 0xEB, 0xFB}) {
        SCOPED_TRACE(op);
        Bus::cpu.pc = 0x0300;
        poser(0x0300, {static_cast<uint8_t>(op), 0xFF, 0xFF});
        pas();
        EXPECT_EQ(Bus::cpu.a, 0x11);
        EXPECT_EQ(Bus::cpu.x, 0x22);
        EXPECT_EQ(Bus::cpu.y, 0x33);
        EXPECT_EQ(Bus::cpu.s, 0xFF);
        EXPECT_EQ(Bus::cpu.p, 0x30 | N | C);
        // The operand bytes are 0xFF 0xFF, so a stray write of a through them would reach 0x00FF
        // or 0xFFFF, both still 0 if nothing was stored.
        EXPECT_EQ(Bus::memoire[0x00FF] | Bus::memoire[0xFFFF], 0);
    }
}

// Runs the same program twice, stepping cpu_interpreter() and then through cpu_executer(), and
// requires the same instruction count, registers, cycles and memory.
TEST_F(cpu65c02Processeur, ExecuterMatchesTheInterpreter) {
    // A loop mixing decimal arithmetic, indexed stores, a subroutine and BBR.
    const std::vector<uint8_t> programme = {
        0xF8,              // 0200 sed
        0xA2, 0x00,        // 0201 ldx #0
        0x8A,              // 0203 txa
        0x7D, 0xF0, 0x12,  // 0204 adc $12F0,x
        0x9D, 0x00, 0x30,  // 0207 sta $3000,x
        0x20, 0x20, 0x02,  // 020A jsr $0220
        0xE8,              // 020D inx
        0xD0, 0xF3,        // 020E bne $0203
        0xD8,              // 0210 cld
        0xE6, 0x40,        // 0211 inc $40
        0x80, 0xEC,        // 0213 bra $0201
    };
    const std::vector<uint8_t> sous_programme = {
        0x1F, 0x40, 0x01,  // 0220 bbr1 $40,+1
        0xEA,              // 0223 nop
        0x60,              // 0224 rts
    };
    // Both runs share the static bus, so everything is rebuilt before each one, including memory
    // that the program has modified.
    auto preparer = [&] {
        Bus::effacer();
        for (size_t i = 0; i < programme.size(); ++i) Bus::memoire[0x0200 + i] = programme[i];
        for (size_t i = 0; i < sous_programme.size(); ++i) Bus::memoire[0x0220 + i] = sous_programme[i];
        // Covers 0x12F0 to 0x14EF, all that adc $12F0,x can reach. The values include non-decimal
        // digits, and reads cross a page from x = 0x10 on.
        for (int i = 0; i < 0x200; ++i) Bus::memoire[0x12F0 + i] = static_cast<uint8_t>(i * 7);
        Bus::cpu.s = 0xFF;
        Bus::cpu.p = 0x34;
        Bus::cpu.pc = 0x0200;
    };
    constexpr uint64_t limite = 200000;
    preparer();
    uint64_t instructions = 0;
    // The limit is tested before each instruction, so the last one may run past it. cpu_executer()
    // must overshoot by the same amount.
    while (Bus::cpu.cycles < limite) {
        Cpu::cpu_interpreter();
        ++instructions;
    }
    // Registers and memory are saved here because preparer() is about to erase them.
    cpu65c02::EtatCpu attendu = Bus::cpu;
    std::vector<uint8_t> memoire(Bus::memoire, Bus::memoire + 65536);

    preparer();
    Bus::nb_acces = 0;
    EXPECT_EQ(Cpu::cpu_executer(limite), instructions);
    EXPECT_EQ(Bus::cpu.a, attendu.a);
    EXPECT_EQ(Bus::cpu.x, attendu.x);
    EXPECT_EQ(Bus::cpu.y, attendu.y);
    EXPECT_EQ(Bus::cpu.s, attendu.s);
    EXPECT_EQ(Bus::cpu.p, attendu.p);
    EXPECT_EQ(Bus::cpu.pc, attendu.pc);
    EXPECT_EQ(Bus::cpu.cycles, attendu.cycles);
    EXPECT_TRUE(std::equal(memoire.begin(), memoire.end(), Bus::memoire));
    // The first instructions' accesses see the count from before each one.
    std::vector<Acces> j = journal();
    // The journal keeps the first 64 accesses of the run, enough for its start. sed takes 2
    // cycles, so ldx is fetched at 2 and txa at 4; j[2] is the operand of ldx.
    EXPECT_EQ(j[0], R(0x0200, 0xF8, 0));
    EXPECT_EQ(j[1], R(0x0201, 0xA2, 2));
    EXPECT_EQ(j[3], R(0x0203, 0x8A, 4));

    // A limit already reached runs nothing.
    EXPECT_EQ(Cpu::cpu_executer(limite), 0u);

    // Stopping on an address: before the instruction at 0x0220, each time.
    preparer();
    auto sur_0220 = [](uint16_t pc) { return pc == 0x0220; };
    // The predicate sees pc before each instruction, so the run ends with jsr done and the
    // subroutine not begun.
    EXPECT_EQ(Cpu::cpu_executer_jusqua(limite, sur_0220), 6u);  // sed ldx txa adc sta jsr
    EXPECT_EQ(Bus::cpu.pc, 0x0220);
    // The adc takes 4 cycles plus the decimal one, without a crossing since x is 0.
    EXPECT_EQ(Bus::cpu.cycles, 2u + 2 + 2 + 5 + 5 + 6);
    // pc is still on the stop address and the predicate is tested before the first instruction, so
    // nothing runs.
    EXPECT_EQ(Cpu::cpu_executer_jusqua(limite, sur_0220), 0u);
    // A caller that wants to go on must step over the stop address itself. This runs the bbr1,
    // which is taken as $40 is 0 and lands on the rts at 0x0224.
    Cpu::cpu_interpreter();
    EXPECT_EQ(Cpu::cpu_executer_jusqua(Bus::cpu.cycles + 1, sur_0220), 1u) << "the limit still applies";
}

TEST(cpu65c02Entrees, ResetSetsStackFlagsAndVector) {
    struct Cas {
        uint8_t p_avant, p_apres;
    };
    for (Cas c : {Cas{0xFF, 0xF7}, Cas{0x00, 0x34}, Cas{0xC3, 0xF7}, Cas{0x08, 0x34}}) {
        SCOPED_TRACE(c.p_avant);
        Bus::effacer();
        poser(0xFFFC, {0x34, 0x12});
        // s and pc get values that the reset must replace; a, x, y and the cycle count get
        // distinct ones that it must leave alone.
        Bus::cpu = cpu65c02::EtatCpu{0x11, 0x22, 0x33, 0x44, c.p_avant, 0x5555, 1234};
        Cpu::cpu_reset();
        EXPECT_EQ(Bus::cpu.p, c.p_apres);
        EXPECT_EQ(Bus::cpu.s, 0xFD);
        EXPECT_EQ(Bus::cpu.pc, 0x1234);
        EXPECT_EQ(Bus::cpu.a, 0x11);
        EXPECT_EQ(Bus::cpu.x, 0x22);
        EXPECT_EQ(Bus::cpu.y, 0x33);
        EXPECT_EQ(Bus::cpu.cycles, 1234u);
        // The two vector reads are the only accesses: nothing is pushed, and both carry the
        // unchanged count.
        EXPECT_EQ(texte(journal()), texte({R(0xFFFC, 0x34, 1234), R(0xFFFD, 0x12, 1234)}));
    }
}

TEST(cpu65c02Entrees, NmiPushesAndTakesItsVector) {
    // ecritures holds the three pushes alone, as the vector reads are the same for all cases and
    // are added in the loop.
    struct Cas {
        const char* nom;
        uint8_t s, p;
        uint16_t pc;
        std::vector<Acces> ecritures;
        uint8_t s_apres, p_apres;
    };
    // The pushed status has bit 5 set and bit 4 clear: 0x00 goes out as 0x20, 0xFF as 0xEF, 0x18
    // as 0x28. The live p only loses D and gains I, without bits 4 and 5 being forced, so 0x00
    // becomes 0x04 and 0x18 becomes 0x14. With s = 0x01 the third push wraps to 0x01FF.
    const Cas cas[] = {
        {"s = 0xFF", 0xFF, 0x00, 0xABCD, {W(0x01FF, 0xAB, 50), W(0x01FE, 0xCD, 50), W(0x01FD, 0x20, 50)}, 0xFC, 0x04},
        {"stack wraps", 0x01, 0x30, 0xABCD, {W(0x0101, 0xAB, 50), W(0x0100, 0xCD, 50), W(0x01FF, 0x20, 50)}, 0xFE, 0x34},
        {"p = 0xFF", 0xFF, 0xFF, 0x0102, {W(0x01FF, 0x01, 50), W(0x01FE, 0x02, 50), W(0x01FD, 0xEF, 50)}, 0xFC, 0xF7},
        {"B and D set: B stays", 0xFF, 0x18, 0x0102, {W(0x01FF, 0x01, 50), W(0x01FE, 0x02, 50), W(0x01FD, 0x28, 50)}, 0xFC,
         0x14},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Bus::effacer();
        poser(0xFFFA, {0x00, 0x80});
        Bus::cpu = cpu65c02::EtatCpu{1, 2, 3, c.s, c.p, c.pc, 50};
        // Must come out unchanged: cpu_nmi() adds its 7 cycles straight to cpu.cycles, 50 to 57,
        // without using or clearing the extra counter.
        Bus::cpu_cycles_extra = 9;
        Cpu::cpu_nmi();
        std::vector<Acces> attendu = c.ecritures;
        attendu.push_back(R(0xFFFA, 0x00, 50));
        attendu.push_back(R(0xFFFB, 0x80, 50));
        EXPECT_EQ(texte(journal()), texte(attendu));
        EXPECT_EQ(Bus::cpu.s, c.s_apres);
        EXPECT_EQ(Bus::cpu.p, c.p_apres);
        EXPECT_EQ(Bus::cpu.pc, 0x8000);
        EXPECT_EQ(Bus::cpu.cycles, 57u);
        EXPECT_EQ(Bus::cpu_cycles_extra, 9);
        EXPECT_EQ(Bus::cpu.a, 1);
    }
}

TEST(cpu65c02Entrees, RtiAfterNmiRestoresTheState) {
    Bus::effacer();
    poser(0xFFFA, {0x00, 0x80});
    poser(0x8000, {0x40});
    Bus::cpu = cpu65c02::EtatCpu{0, 0, 0, 0xF0, 0xC3 | 0x30, 0x1234, 0};
    Cpu::cpu_nmi();
    Cpu::cpu_interpreter();
    EXPECT_EQ(Bus::cpu.pc, 0x1234);
    EXPECT_EQ(Bus::cpu.p, 0xC3 | 0x30);
    EXPECT_EQ(Bus::cpu.s, 0xF0);
    EXPECT_EQ(Bus::cpu.cycles, 13u);
}

}  // namespace
