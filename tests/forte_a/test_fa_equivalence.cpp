// The run entry of the empty translation against a plain step-by-step loop
// of the interpreter: on the stand-in firmware
// while it thinks (IRQ handler, key and board scans, LED writes), both must
// leave the same registers, memory, I/O record, tick and counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forte_a.h"

using namespace forte_a;

namespace {

// The interpreter alone under the machine's rule, one step at a time, with
// the counters the run entry keeps while nothing is translated (this test
// links the empty translation): one passage per call.
void executer_reference(uint64_t limite) {
    ++fa_passages;
    for (;;) {
        if (cpu.cycles >= limite) return;
        const uint64_t d = fa_debut_irq(fa_tic);
        if (cpu.cycles < d) {
            ProcesseurFa::cpu_interpreter();
            ++fa_instructions;
        } else if (cpu.cycles >= d + FA_DUREE_IRQ) {
            ++fa_tic;
        } else if (cpu.p & 0x04) {
            ProcesseurFa::cpu_interpreter();
            ++fa_instructions;
        } else {
            fa_irq();
        }
    }
}

struct Etat {
    cpu65c02::EtatCpu cpu;
    int32_t extra;
    std::vector<uint8_t> memoire;
    EntreesSorties es;
    uint64_t tic, passages, instructions;
};

Etat saisir() {
    return Etat{cpu, MachineFa::cpu_cycles_extra, std::vector<uint8_t>(fa_memoire, fa_memoire + sizeof fa_memoire),
                fa_es, fa_tic, fa_passages, fa_instructions};
}

void remettre(const Etat& e) {
    cpu = e.cpu;
    MachineFa::cpu_cycles_extra = e.extra;
    std::memcpy(fa_memoire, e.memoire.data(), sizeof fa_memoire);
    fa_es = e.es;
    fa_tic = e.tic;
    fa_passages = e.passages;
    fa_instructions = e.instructions;
}

void comparer(const Etat& a, const Etat& b, const char* quand) {
    SCOPED_TRACE(quand);
    EXPECT_EQ(a.cpu.a, b.cpu.a);
    EXPECT_EQ(a.cpu.x, b.cpu.x);
    EXPECT_EQ(a.cpu.y, b.cpu.y);
    EXPECT_EQ(a.cpu.s, b.cpu.s);
    EXPECT_EQ(a.cpu.p, b.cpu.p);
    EXPECT_EQ(a.cpu.pc, b.cpu.pc);
    EXPECT_EQ(a.cpu.cycles, b.cpu.cycles);
    EXPECT_EQ(a.extra, b.extra);
    EXPECT_EQ(a.tic, b.tic);
    EXPECT_EQ(a.passages, b.passages);
    EXPECT_EQ(a.instructions, b.instructions);
    EXPECT_EQ(std::memcmp(&a.es, &b.es, sizeof a.es), 0);
    size_t premier = a.memoire.size();
    for (size_t i = 0; i < a.memoire.size(); ++i)
        if (a.memoire[i] != b.memoire[i]) {
            premier = i;
            break;
        }
    EXPECT_EQ(premier, a.memoire.size()) << "first differing byte";
}

// Calls of these lengths, in turn, until the total is reached; the board and
// keys change between some calls, the same way for both runs.
template <class Executer>
void derouler(Executer executer, const std::vector<uint64_t>& tranches, uint64_t total) {
    const uint64_t fin = cpu.cycles + total;
    for (size_t k = 0; cpu.cycles < fin; ++k) {
        if (k == 15) fa_es.capteurs[1] |= 0x10;   // e2 pressed
        if (k == 30) fa_es.touches[3] = 1;        // keys 6 and 7 held
        if (k == 45) std::memset(fa_es.touches, 0, sizeof fa_es.touches);
        if (k == 60) fa_es.capteurs[1] &= 0xEF;
        if (k % 25 == 0) std::memset(fa_es.diodes, 0, sizeof fa_es.diodes);  // as the module's LED reading does
        const uint64_t t = tranches[k % tranches.size()];
        executer(std::min(cpu.cycles + t, fin));
    }
}

TEST(FaEquivalence, RunEntryMatchesStepByStep) {
    const std::string image = std::string(FA_FIRMWARE_DIR) + "/fa_firmware.bin";
    coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom, image.c_str());
    ASSERT_TRUE(fa_demarrer());
    regles::Coup c;
    ASSERT_TRUE(regles::trouver_coup(partie.position, "e2e4", &c));
    ASSERT_EQ(fa_jouer_coup_adverse(c, 1), 1);  // the firmware now thinks

    // Limits on and around the IRQ windows, long stretches, one-cycle calls.
    const std::vector<uint64_t> courtes = {1, 3, 54, 55, 56, 7, 997, 19531, 19532, 123457, 2, 40000, 6};
    const std::vector<uint64_t> une = {3000000};
    for (const auto* tranches : {&courtes, &une}) {
        const Etat depart = saisir();
        derouler(fa_executer, *tranches, 3000000);
        const Etat rapide = saisir();
        remettre(depart);
        derouler(executer_reference, *tranches, 3000000);
        const Etat reference = saisir();
        comparer(rapide, reference, tranches == &une ? "one call" : "many calls");

        // The run really went through interrupts, scans and LED writes.
        EXPECT_GE(reference.tic - depart.tic, 150u);
        EXPECT_GT(reference.instructions - depart.instructions, 100000u);
        EXPECT_NE(reference.es.diodes[0] | reference.es.diodes[1] | reference.es.diodes[2] |
                      reference.es.registre_colonnes,
                  0);
    }
}

}  // namespace
