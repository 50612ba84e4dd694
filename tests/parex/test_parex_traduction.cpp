// A translation of one image (PAREX_IMAGE_ESSAI, node hook PAREX_NOEUD_ESSAI)
// against the fallback-only run: from the power-on state and from random
// states, with the limits cut at random, both must leave the same registers,
// cycles, whole address space, tick, node count and the same I/O accesses in
// the same order. PAREX_PROGRAMME_ALEATOIRE marks the random programs,
// which must run mostly natively.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "empreinte_rom.h"
#include "opcodes.h"
#include "essais_fichiers.h"
#include "essais_traduction.h"
#include "parex_execution.h"

using namespace parex;

namespace {

std::vector<uint8_t> lire_image() { return essais::lire_octets(PAREX_IMAGE_ESSAI, PAREX_TAILLE_ROM); }

using essais::AccesEs;
std::vector<AccesEs> trace;
void noter(uint16_t adresse, uint8_t valeur, int ecriture) {
    if (trace.size() < 200000) trace.push_back({adresse, valeur, ecriture});
}

void interpreter_seulement(uint64_t limite) {
    parex_secours(limite, PAREX_NOEUD_ESSAI, [](uint16_t) { return false; });
}

// The machine's rule one step at a time, counting the instructions, those
// masked inside a window at a translated start (the translation runs these
// on the interpreter uncounted; the fallback counts the others), and the
// addresses run.
struct Mesure {
    uint64_t instructions = 0, masquees = 0;
    std::vector<uint8_t> vus = std::vector<uint8_t>(65536, 0);
} mesure;

void interpreter_en_comptant(uint64_t limite) {
    for (;;) {
        if (cpu.cycles >= limite) return;
        const uint64_t t = parex_tic;
        const bool masque = cpu.cycles >= parex_fenetre_debut(t);
        if (masque && cpu.cycles >= parex_fenetre_fin(t)) {
            parex_tic = t + 1;
        } else if (masque && !(cpu.p & 0x04)) {
            parex_irq();
        } else {
            if (cpu.pc == PAREX_NOEUD_ESSAI) ++parex_noeuds;
            mesure.vus[cpu.pc] = 1;
            ++mesure.instructions;
            mesure.masquees += masque && parex_traduite(cpu.pc);
            ProcesseurParex::cpu_interpreter();
        }
    }
}

struct Etat {
    cpu65c02::EtatCpu cpu;
    std::vector<uint8_t> memoire;
    uint64_t tic;
    uint8_t verrou;
};

// The whole address space: the ROM part must stay as it is.
Etat saisir() { return Etat{cpu, std::vector<uint8_t>(parex_memoire, parex_memoire + 0x10000), parex_tic, parex_verrou}; }

void remettre(const Etat& e) {
    cpu = e.cpu;
    std::memcpy(parex_memoire, e.memoire.data(), e.memoire.size());
    parex_tic = e.tic;
    parex_verrou = e.verrou;
}

struct Fin {
    Etat etat;
    uint64_t noeuds;
    std::vector<AccesEs> trace;
};

// Inputs set at a cycle count (relative to the start); every run is cut
// there too, so both runs see them at the same instruction boundary.
struct Evenement {
    uint64_t cycle;
    int32_t sq;
    uint8_t boutons;
};

// Runs to depart.cycles + duree in calls cut at random (graine).
template <class Executer>
Fin derouler(Executer executer, const Etat& depart, uint64_t duree, unsigned graine, uint64_t coupe_max,
             const std::vector<Evenement>& evenements = {}) {
    remettre(depart);
    trace.clear();
    const uint64_t n0 = parex_noeuds, debut = depart.cpu.cycles, fin = debut + duree;
    std::mt19937 coupes(graine);
    size_t e = 0;
    while (cpu.cycles < fin) {
        while (e < evenements.size() && cpu.cycles >= debut + evenements[e].cycle) {
            parex_case_pressee = evenements[e].sq;
            parex_boutons = evenements[e].boutons;
            ++e;
        }
        uint64_t limite = std::min<uint64_t>(cpu.cycles + 1 + coupes() % coupe_max, fin);
        if (e < evenements.size()) limite = std::min(limite, debut + evenements[e].cycle);
        executer(limite);
    }
    return Fin{saisir(), parex_noeuds - n0, trace};
}

void comparer(const Fin& a, const Fin& b) {
    EXPECT_EQ(a.etat.cpu.a, b.etat.cpu.a);
    EXPECT_EQ(a.etat.cpu.x, b.etat.cpu.x);
    EXPECT_EQ(a.etat.cpu.y, b.etat.cpu.y);
    EXPECT_EQ(a.etat.cpu.s, b.etat.cpu.s);
    EXPECT_EQ(a.etat.cpu.p, b.etat.cpu.p);
    EXPECT_EQ(a.etat.cpu.pc, b.etat.cpu.pc);
    EXPECT_EQ(a.etat.cpu.cycles, b.etat.cpu.cycles);
    EXPECT_EQ(a.etat.tic, b.etat.tic);
    EXPECT_EQ(a.etat.verrou, b.etat.verrou);
    EXPECT_EQ(a.noeuds, b.noeuds);
    size_t premier = a.etat.memoire.size();
    for (size_t i = 0; i < a.etat.memoire.size(); ++i)
        if (a.etat.memoire[i] != b.etat.memoire[i]) {
            premier = i;
            break;
        }
    EXPECT_EQ(premier, a.etat.memoire.size()) << "first differing byte of memory";
    EXPECT_EQ(a.trace.size(), b.trace.size());
    size_t k = 0;
    while (k < a.trace.size() && k < b.trace.size() && a.trace[k] == b.trace[k]) ++k;
    EXPECT_EQ(k, std::min(a.trace.size(), b.trace.size())) << "first differing I/O access";
}

class ParexTraduction : public ::testing::Test {
protected:
    void SetUp() override {
        image = lire_image();
        ASSERT_EQ(image.size(), PAREX_TAILLE_ROM) << PAREX_IMAGE_ESSAI;
        parex_espion_es = noter;
    }
    void TearDown() override { parex_espion_es = nullptr; }
    std::vector<uint8_t> image;
};

}  // namespace

TEST_F(ParexTraduction, TablesAgreeStartsDoNotOverlapAndTheHashIsTheImages) {
    EXPECT_EQ(parex_traduction_presente, 1);
    EXPECT_EQ(parex_empreinte_traduite, empreinte_rom::fnv1a(image.data(), image.size()));
    int departs = 0;
    uint32_t libre = 0;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const bool bit = (parex_traduites[a >> 3] >> (a & 7)) & 1;
        ASSERT_EQ(bit, parex_traduite(static_cast<uint16_t>(a)) != 0);
        ASSERT_EQ(bit, parex_bloc_par_pc[a] != 255) << std::hex << a;
        if (bit) {
            ++departs;
            ASSERT_GE(a, 0x8000u) << std::hex << a;
            ASSERT_GE(a, libre) << std::hex << a << " lies inside the instruction before it";
            libre = a + cpu65c02::OPCODES[image[a - 0x8000]].longueur;
        }
    }
    EXPECT_GT(departs, 0);
}

// Also both shares of the run: of the instructions run, those run natively,
// and of the translated starts, those run.
TEST_F(ParexTraduction, MatchesTheInterpreterFromPowerOn) {
    parex_allumer(image.data());
    const Etat depart = saisir();
    for (const uint64_t coupe : {uint64_t{PAREX_CYCLES_ESSAI}, uint64_t{40000}, uint64_t{97}}) {
        SCOPED_TRACE(coupe);
        const uint64_t i0 = parex_instructions;
        const Fin a = derouler(parex_executer, depart, PAREX_CYCLES_ESSAI, 1, coupe);
        const uint64_t interpretees = parex_instructions - i0;
        const Fin b = derouler(interpreter_seulement, depart, PAREX_CYCLES_ESSAI, 2, coupe);
        comparer(a, b);
        mesure = Mesure{};
        const Fin c = derouler(interpreter_en_comptant, depart, PAREX_CYCLES_ESSAI, 3, coupe);
        comparer(c, b);
        ASSERT_GT(mesure.instructions, 0u);
        const std::string titre = "coupes de " + std::to_string(coupe) + " : ";
        const essais::Parts parts = essais::parts_du_run(titre.c_str(), mesure.instructions,
                                                         interpretees + mesure.masquees, mesure.vus.data(),
                                                         parex_traduite);
        ASSERT_GT(parts.departs, 0u);
#ifdef PAREX_PROGRAMME_ALEATOIRE
        EXPECT_GE(parts.natives, 0.90);
        EXPECT_GE(parts.couverts, 0.50);
#endif
    }
#ifdef PAREX_PROGRAMME_ALEATOIRE
    // Past its first turns the program never leaves its translated code.
    parex_allumer(image.data());
    parex_executer(cpu.cycles + PAREX_CYCLES_ESSAI);
    const uint64_t p0 = parex_passages, i0 = parex_instructions;
    parex_executer(cpu.cycles + 2000000);
    EXPECT_EQ(parex_instructions, i0);
    EXPECT_EQ(parex_passages, p0);
#endif
}

#ifdef PAREX_FIXTURE_firmware
// The stand-in thinks after MOVE, shows its move after a second MOVE, and
// takes the operator's reply e7e5 square by square.
TEST_F(ParexTraduction, StandInThinksAndAnswersAlike) {
    parex_allumer(image.data());
    const Etat depart = saisir();
    const std::vector<Evenement> ev = {
        {2000000, -1, PAREX_MOVE}, {2750000, -1, 0},  {9000000, -1, PAREX_MOVE}, {9750000, -1, 0},
        {12000000, 52, 0},         {12750000, -1, 0}, {14500000, 36, 0},         {15250000, -1, 0},
    };
    const uint64_t n0 = parex_noeuds;
    const Fin a = derouler(parex_executer, depart, 20000000, 5, 200000, ev);
    EXPECT_GT(parex_noeuds - n0, 1000u) << "the stand-in did not think";
    const Fin b = derouler(interpreter_seulement, depart, 20000000, 6, 30000, ev);
    comparer(a, b);
}
#endif

// Random registers, RAM, PC (a translated start most often), tick and
// count, with a square or buttons held.
TEST_F(ParexTraduction, MatchesTheInterpreterFromRandomStates) {
    std::vector<uint16_t> departs;
    for (uint32_t a = 0x8000; a < 0x10000; ++a)
        if (parex_traduite(static_cast<uint16_t>(a))) departs.push_back(static_cast<uint16_t>(a));
    ASSERT_FALSE(departs.empty());
    std::mt19937 alea(7);
    for (int k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        parex_allumer(image.data());
        for (int i = 0; i < 0x2000; ++i) parex_memoire[i] = static_cast<uint8_t>(alea());
        cpu.a = static_cast<uint8_t>(alea());
        cpu.x = static_cast<uint8_t>(alea());
        cpu.y = static_cast<uint8_t>(alea());
        cpu.s = static_cast<uint8_t>(alea());
        cpu.p = static_cast<uint8_t>(alea() | 0x30);
        cpu.pc = alea() % 8 ? departs[alea() % departs.size()] : static_cast<uint16_t>(alea());
        parex_tic = 1 + alea() % 1000;
        // Near or inside the tick's window, or some windows behind it.
        cpu.cycles = parex_fenetre_debut(parex_tic) - 200 + alea() % 300 + (alea() % 4 == 0 ? 30000 : 0);
        parex_verrou = static_cast<uint8_t>(alea());
        parex_case_pressee = static_cast<int32_t>(alea() % 65) - 1;
        parex_boutons = static_cast<uint8_t>(alea());
        const Etat depart = saisir();
        const Fin a = derouler(parex_executer, depart, 300000, k, 1 + alea() % 20000);
        const Fin b = derouler(interpreter_seulement, depart, 300000, k + 100, 30000);
        comparer(a, b);
    }
}
