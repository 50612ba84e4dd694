// Every translated instruction form, one instruction at a time, against
// cpu_interpreter from the same state (registers, cycles, RAM, I/O state and
// the I/O calls in order); ADC and SBC over every A, operand, C and D; and
// the chunk frame's cases run against the interpreter-only reference.
#include <random>

#include "cas_instructions.h"
#include "fa_reference.h"

namespace {

using namespace fa_essai;

// Runs translated code through fa_executer and the interpreter from the same saved state, then
// compares what each left behind. The processor, memory, I/O state and tick are globals, so saisir
// and remettre carry them between the two runs, while a spy collects the I/O calls. The fixture
// loads the image once, and each test sets the state it starts from. Single steps are checked
// against cpu_interpreter, longer runs with IRQ windows against executer_reference.
struct AppelEs {
    uint16_t adresse;
    uint8_t valeur;
    int ecriture;
    bool operator==(const AppelEs&) const = default;
};
std::vector<AppelEs> appels;

void noter(uint16_t adresse, uint8_t valeur, int ecriture) { appels.push_back(AppelEs{adresse, valeur, ecriture}); }

class FaInstructions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        image = image_instructions();
        // Once is enough for the single-step tests: etat_aleatoire rewrites only 0000 to 0FFF, so
        // the image copied from 2000 up stays in place.
        allumer(image);
        fa_espion_es = noter;
    }
    // The spy is a global pointer; clearing it stops later suites from filling this list.
    static void TearDownTestSuite() { fa_espion_es = nullptr; }
    static std::vector<uint8_t> image;
};
std::vector<uint8_t> FaInstructions::image;

// A state far from the IRQ window, so that one call with limit cycles + 1
// runs exactly one instruction.
void etat_aleatoire(std::mt19937& g, uint16_t pc) {
    for (unsigned i = 0; i < 0x1000; ++i) fa_memoire[i] = static_cast<uint8_t>(g());
    // About half the draws take an index from this list, to hit page crossings and zero-page wraps
    // often: operand F0 with X = 10 wraps to 00.
    const uint8_t index[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0xF0, 0xFF};
    cpu.a = static_cast<uint8_t>(g());
    cpu.x = (g() & 1) ? index[g() % 8] : static_cast<uint8_t>(g());
    cpu.y = (g() & 1) ? index[g() % 8] : static_cast<uint8_t>(g());
    cpu.s = static_cast<uint8_t>(g());
    cpu.p = static_cast<uint8_t>(g() | 0x30);
    cpu.pc = pc;
    cpu.cycles = 1000 + g() % 1000;
    fa_tic = 1;
    fa_es.registre_colonnes = static_cast<uint8_t>(g());
    fa_es.registre_donnees = static_cast<uint8_t>(g());
    for (auto& t : fa_es.touches) t = static_cast<uint8_t>(g() & 3);
    for (auto& c : fa_es.capteurs) c = static_cast<uint8_t>(g());
    std::memset(fa_es.diodes, 0, sizeof fa_es.diodes);
}

// One instruction translated, then interpreted from the same state.
std::string un_pas(const char* quoi) {
    const Etat depart = saisir();
    appels.clear();
    // The limit is tested between instructions and a translated one takes at least two cycles, so
    // cycles + 1 lets exactly one run.
    fa_executer(cpu.cycles + 1);
    const Etat traduit = saisir();
    // Copied before the list is cleared for the interpreter's run.
    const std::vector<AppelEs> es_traduit = appels;
    remettre(depart);
    appels.clear();
    ProcesseurFa::cpu_interpreter();
    const Etat interprete = saisir();
    std::string d = difference(traduit, interprete);
    if (d.empty() && es_traduit != appels) d = "I/O calls";
    if (!d.empty()) {
        char t[80];
        std::snprintf(t, sizeof t, "%s at %04X (state a=%02X x=%02X y=%02X s=%02X p=%02X): ", quoi, depart.cpu.pc,
                      depart.cpu.a, depart.cpu.x, depart.cpu.y, depart.cpu.s, depart.cpu.p);
        d = t + d;
    }
    return d;
}

TEST_F(FaInstructions, TablesAgreeWithTheChunks) { EXPECT_EQ(verifier_tables(8), ""); }

TEST_F(FaInstructions, EveryFormMatchesTheInterpreterOneInstructionAtATime) {
    // The fixed seed gives the same states at each run, so a failure can be repeated.
    std::mt19937 g(7);
    int traduits = 0;
    for (const Cas& c : cas_instructions()) {
        const auto& o = cpu65c02::OPCODES[c.octets[0]];
        // BRK and undefined opcodes must be left to the interpreter. The bitmap is checked for
        // them as well before they are skipped.
        const bool attendu = o.op != cpu65c02::Op::brk && o.op != cpu65c02::Op::indefini;
        ASSERT_EQ(fa_traduite(c.adresse), attendu ? 1 : 0) << std::hex << c.adresse;
        if (!attendu) continue;
        ++traduits;
        for (int k = 0; k < 24; ++k) {
            etat_aleatoire(g, c.adresse);
            char quoi[32];
            std::snprintf(quoi, sizeof quoi, "%02X %02X %02X", c.octets[0], c.octets[1], c.octets[2]);
            const std::string d = un_pas(quoi);
            ASSERT_EQ(d, "");
        }
    }
    // Keeps the test from passing on a list that has shrunk or is mostly skipped.
    EXPECT_GT(traduits, 700);
}

// A, operand and carry over all values, D clear and set.
TEST_F(FaInstructions, AdcAndSbcMatchForEveryOperandCarryAndMode) {
    for (const uint16_t pc : {ADC_ZP, SBC_ZP}) {
        for (unsigned p = 0; p < 4; ++p)
            for (unsigned a = 0; a < 256; ++a)
                for (unsigned m = 0; m < 256; ++m) {
                    // Bit 0 of p is the carry and bit 1 selects decimal mode. The C2 mask also
                    // varies N, V and Z on entry, so a flag left stale shows up. With p = 3, a =
                    // 80 and m = 00, P starts as B9.
                    const uint8_t pp = static_cast<uint8_t>(0x30 | (p & 1) | ((p & 2) ? 0x08 : 0) | ((a ^ m) & 0xC2));
                    cpu = cpu65c02::EtatCpu{static_cast<uint8_t>(a), 0, 0, 0xFF, pp, pc, 5000};
                    fa_memoire[0x10] = static_cast<uint8_t>(m);
                    fa_tic = 1;
                    fa_executer(5001);
                    const cpu65c02::EtatCpu t = cpu;
                    // Only the registers need setting again: ADC and SBC read their operand at 10
                    // and write no memory.
                    cpu = cpu65c02::EtatCpu{static_cast<uint8_t>(a), 0, 0, 0xFF, pp, pc, 5000};
                    ProcesseurFa::cpu_interpreter();
                    if (t.a != cpu.a || t.p != cpu.p || t.cycles != cpu.cycles || t.pc != cpu.pc) {
                        ADD_FAILURE() << (pc == ADC_ZP ? "ADC" : "SBC") << " a=" << a << " m=" << m << " p=" << +pp
                                      << ": " << +t.a << "/" << +cpu.a << " p " << +t.p << "/" << +cpu.p;
                        // Stops at the first mismatch, since a single error could otherwise report
                        // many thousands of failures.
                        return;
                    }
                }
    }
}

struct CasCadre {
    const char* nom;
    uint16_t pc;
    uint8_t p;
    uint64_t cycles;   // at the start
    uint64_t tic;
    std::vector<uint64_t> limites;  // relative to the start
};

// The frame's worked cases, each against the reference over its calls.
TEST_F(FaInstructions, FrameCasesMatchTheReference) {
    const uint64_t d1 = fa_debut_irq(1), d3 = fa_debut_irq(3);
    // Starts are placed relative to the IRQ windows. In the second case d1 - 7 with a first step
    // of 7 puts the limit exactly on the window's first cycle. The stale tick starts past window 3
    // with tick 0, so the tick must catch up before the right window is considered.
    const std::vector<CasCadre> cas = {
        {"limit already reached", BOUCLE_APPEL, 0x30, 100, 0, {0, 0, 5}},
        {"limit and IRQ due together", BOUCLE_APPEL, 0x30, d1 - 7, 1, {7, 7, 3, 60, 20000}},
        {"IRQ inside a masked window", BOUCLE_SEI, 0x34, d1 - 30, 1, {10, 40, 20, 200, 40000}},
        {"CLI in a window", BOUCLE_CLI, 0x34, d1 - 1, 1, {1, 2, 2, 2, 2, 5, 100, 50000}},
        {"stale tick", BOUCLE_APPEL, 0x30, d3 + 100, 0, {1, 1, 1, 1, 500, 30000}},
        {"branch to itself", BOUCLE_SUR_ELLE, 0x30, 50, 0, {1, 2, 3, 19480, 100, 19587, 60000}},
        {"branch to itself, masked", BOUCLE_SUR_ELLE, 0x34, 50, 0, {19480, 30, 30, 60000}},
    };
    for (const CasCadre& c : cas) {
        SCOPED_TRACE(c.nom);
        // Powers on for each case, because the programs change RAM; the registers set next replace
        // those of the reset.
        allumer(image);
        cpu.pc = c.pc;
        cpu.p = c.p;
        cpu.cycles = c.cycles;
        fa_tic = c.tic;
        // Each run continues from its own state, so a deviation would carry into the following
        // calls instead of being hidden.
        Etat traduit = saisir(), reference = traduit;
        uint64_t fin = c.cycles;
        for (uint64_t l : c.limites) {
            // The steps add up: 7, 7, 3 from a start s give the limits s + 7, s + 14 and s + 17.
            fin += l;
            remettre(traduit);
            fa_executer(fin);
            traduit = saisir();
            remettre(reference);
            executer_reference(fin);
            reference = saisir();
            ASSERT_EQ(difference(traduit, reference), "") << "call to " << fin;
        }
    }
}

TEST_F(FaInstructions, LimitReachedRunsNothingAndIrqWaitsForTheNextCall) {
    allumer(image);
    cpu.pc = BOUCLE_APPEL;
    cpu.p = 0x30;
    cpu.cycles = fa_debut_irq(1);
    fa_tic = 1;
    const Etat avant = saisir();
    // The limit equals the current count while an unmasked IRQ is due. The limit is tested first,
    // so not even the IRQ entry may happen.
    fa_executer(cpu.cycles);
    EXPECT_EQ(difference(saisir(), avant), "");
    // The next call enters the IRQ before any instruction: return address
    // and P on the stack, the vector's routine under way.
    fa_executer(cpu.cycles + 1);
    // The entry pushes the high byte, the low byte and P, hence S lower by 3. The casts keep the
    // stack address within page one when S wraps.
    EXPECT_EQ(fa_memoire[0x0100 | avant.cpu.s], BOUCLE_APPEL >> 8);
    EXPECT_EQ(fa_memoire[0x0100 | static_cast<uint8_t>(avant.cpu.s - 1)], BOUCLE_APPEL & 0xFF);
    EXPECT_EQ(cpu.s, static_cast<uint8_t>(avant.cpu.s - 3));
    // The entry alone takes 7 cycles; the routine may already have added more.
    EXPECT_GE(cpu.cycles, avant.cpu.cycles + 7);
}

TEST_F(FaInstructions, MaskedStepsInAWindowAreNotCounted) {
    allumer(image);
    cpu.pc = BOUCLE_SEI;
    cpu.p = 0x34;
    cpu.cycles = fa_debut_irq(1);
    fa_tic = 1;
    // Running totals that earlier tests have moved, so they are compared with their values before
    // the call, not with zero.
    const uint64_t passages = fa_passages, instructions = fa_instructions;
    fa_executer(fa_debut_irq(1) + 200);
    EXPECT_EQ(fa_passages, passages);
    EXPECT_EQ(fa_instructions, instructions);
    EXPECT_EQ(fa_tic, 2u);
}

}  // namespace
