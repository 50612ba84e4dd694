// The translated run function against the interpreter: from the same
// machine states, to every limit of a range and along chains of slices with
// the keys and sensors changing between them, the two must leave the same
// registers, cycle count, NMI schedule, whole address space and I/O state,
// after the same I/O calls in the same order. Built once per translated
// image (MM4_IMAGE); MM4_PILOTE marks the stand-in firmware,
// MM4_PROGRAMME_ALEATOIRE the random programs, which must run mostly
// natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "empreinte_rom.h"
#include "essais_traduction.h"
#include "mm4_machine.h"

using namespace mm4;

namespace {

// The whole address space: the ROM part must stay as it is.
struct Etat {
    uint8_t memoire[0x10000];
    cpu65c02::EtatCpu cpu;
    uint64_t nmi;
    EntreesSorties es;
};

void garder(Etat& e) {
    std::memcpy(e.memoire, mm4_memoire, sizeof e.memoire);
    e.cpu = cpu;
    e.nmi = mm4_nmi_suivante;
    e.es = mm4_es;
}

void remettre(const Etat& e) {
    std::memcpy(mm4_memoire, e.memoire, sizeof e.memoire);
    cpu = e.cpu;
    mm4_nmi_suivante = e.nmi;
    mm4_es = e.es;
}

std::string difference(const Etat& t, const Etat& r) {
    char b[160];
    if (t.cpu.a != r.cpu.a || t.cpu.x != r.cpu.x || t.cpu.y != r.cpu.y || t.cpu.s != r.cpu.s || t.cpu.p != r.cpu.p ||
        t.cpu.pc != r.cpu.pc || t.cpu.cycles != r.cpu.cycles) {
        std::snprintf(b, sizeof b, "registres traduits a%02X x%02X y%02X s%02X p%02X pc%04X c%llu / interpretes a%02X x%02X y%02X s%02X p%02X pc%04X c%llu",
                      t.cpu.a, t.cpu.x, t.cpu.y, t.cpu.s, t.cpu.p, t.cpu.pc, static_cast<unsigned long long>(t.cpu.cycles),
                      r.cpu.a, r.cpu.x, r.cpu.y, r.cpu.s, r.cpu.p, r.cpu.pc, static_cast<unsigned long long>(r.cpu.cycles));
        return b;
    }
    if (t.nmi != r.nmi) return "nmi_suivante " + std::to_string(t.nmi) + " / " + std::to_string(r.nmi);
    for (int i = 0; i < 0x10000; ++i)
        if (t.memoire[i] != r.memoire[i]) {
            std::snprintf(b, sizeof b, "memoire %04X : %02X / %02X", i, t.memoire[i], r.memoire[i]);
            return b;
        }
    if (std::memcmp(&t.es, &r.es, sizeof t.es) != 0) return "etat des entrees-sorties";
    return "";
}

std::vector<uint8_t> image() {
    std::vector<uint8_t> v(MM4_TAILLE_ROM);
    FILE* f = std::fopen(MM4_IMAGE, "rb");
    if (!f) return {};
    const size_t n = std::fread(v.data(), 1, v.size(), f);
    std::fclose(f);
    if (n != v.size()) return {};
    return v;
}

void allumer(const std::vector<uint8_t>& rom) {
    std::memset(mm4_memoire, 0, sizeof mm4_memoire);
    std::memset(mm4_memoire + 0x4000, 0xFF, 0x4000);
    std::memcpy(mm4_memoire + 0x8000, rom.data(), MM4_TAILLE_ROM);
    mm4_es = EntreesSorties{};
    mm4_es.selection = 0xFF;
    mm4_es.capteurs[0] = 0x7F;  // the lockstep program's JMP ($3000) lands on 0x8080
    cpu = cpu65c02::EtatCpu{};
    ProcesseurMm4::cpu_reset();
    cpu.cycles = 8;
    mm4_nmi_suivante = MM4_PERIODE_NMI;
}

// The I/O calls of a run, in order.
using essais::AccesEs;
using essais::difference_es;
std::vector<AccesEs> acces;
void noter(uint16_t adresse, uint8_t valeur, int ecriture) { acces.push_back({adresse, valeur, ecriture}); }

// From s, one run of each kind to limite; "" when they agree, and the
// machine is then left in the translated run's state.
// Instructions the interpreter ran within the translated runs, and in all.
uint64_t instructions_traduites, instructions_interpretees;

std::string comparer(const Etat& s, uint64_t limite) {
    static Etat t, r;
    static std::vector<AccesEs> es_traduit;
    remettre(s);
    uint64_t i0 = mm4_instructions;
    acces.clear();
    mm4_executer(limite);
    instructions_traduites += mm4_instructions - i0;
    garder(t);
    es_traduit.swap(acces);
    remettre(s);
    i0 = mm4_instructions;
    acces.clear();
    mm4_executer_interprete(limite);
    instructions_interpretees += mm4_instructions - i0;
    garder(r);
    remettre(t);
    const std::string d = difference(t, r);
    return d.empty() ? difference_es(es_traduit, acces) : d;
}

// Every limit from the state's counter + 1 to + n.
void chaque_limite(const Etat& s, uint64_t n, const char* quoi) {
    for (uint64_t k = 1; k <= n; ++k) {
        const std::string d = comparer(s, s.cpu.cycles + k);
        if (!d.empty()) {
            ADD_FAILURE() << quoi << " : limite +" << k << " : " << d;
            return;
        }
    }
}

void secouer_entrees(std::mt19937& alea) {
    switch (alea() % 4) {
    case 0: mm4_es.touches[alea() % 2] = static_cast<uint8_t>(1u << (alea() % 8)); break;
    case 1: mm4_es.touches[0] = mm4_es.touches[1] = 0; break;
    case 2: mm4_es.capteurs[1 + alea() % 7] ^= static_cast<uint8_t>(1u << (alea() % 8)); break;
    default: break;
    }
}

class Mm4Traduction : public ::testing::Test {
protected:
    void SetUp() override {
        rom = image();
        ASSERT_FALSE(rom.empty()) << MM4_IMAGE;
        ASSERT_EQ(mm4_traduction_presente, 1);
        allumer(rom);
        mm4_espion_es = noter;
    }
    void TearDown() override { mm4_espion_es = nullptr; }
    std::vector<uint8_t> rom;
};

}  // namespace

TEST_F(Mm4Traduction, RecordsTheImageHashAndOnlyRomStarts) {
    EXPECT_EQ(mm4_empreinte_traduite, empreinte_rom::fnv1a(rom.data(), rom.size()));
    int n = 0;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        if (!mm4_traduite(static_cast<uint16_t>(a))) continue;
        ++n;
        EXPECT_GE(a, 0x8000u);
    }
    EXPECT_GT(n, 0);
}

TEST_F(Mm4Traduction, EveryLimitOfARangeFromSeveralStates) {
    Etat s;
    garder(s);
    chaque_limite(s, 3000, "mise sous tension");
    // Just before NMIs, and later in the run: the NMI lands at every offset.
    for (uint64_t fin : {uint64_t{8192 - 40}, uint64_t{5 * 8192 - 7}, uint64_t{300000}, uint64_t{2000000}}) {
        remettre(s);
        mm4_executer_interprete(fin);
        Etat e;
        garder(e);
        chaque_limite(e, 600, "etat intermediaire");
        if (HasFailure()) return;
    }
}

TEST_F(Mm4Traduction, ChainOfSlicesWithChangingInputs) {
    std::mt19937 alea(12345);
    Etat s;
    for (int i = 0; i < 600; ++i) {
        secouer_entrees(alea);
        garder(s);
        const uint64_t longueur = alea() % 3 == 0 ? 1 + alea() % 40 : 1 + alea() % 60000;
        const std::string d = comparer(s, s.cpu.cycles + longueur);
        ASSERT_EQ(d, "") << "tranche " << i << " de " << longueur << " cycles";
    }
#ifndef MM4_IMAGE_UTILISATEUR
    // The translation did the bulk of the work (a user's image may reach
    // much of its code through tables the closure does not follow).
    EXPECT_LT(instructions_traduites, instructions_interpretees / 2);
#endif
}

// A whole run from power-on against the interpreter one step at a time,
// with both shares: of the instructions run, those run natively, and of the
// translated starts, those run.
TEST_F(Mm4Traduction, WholeRunFromPowerOnRunsMostlyNatively) {
    Etat depart, fin_traduite, fin_interpretee;
    garder(depart);
    const uint64_t duree = 10000000;
    const uint64_t i0 = mm4_instructions;
    acces.clear();
    for (uint64_t fin = depart.cpu.cycles + duree; cpu.cycles < fin;) mm4_executer(std::min(cpu.cycles + 30011, fin));
    const uint64_t interpretees = mm4_instructions - i0;
    garder(fin_traduite);
    const std::vector<AccesEs> es_traduit = acces;
    remettre(depart);
    acces.clear();
    std::vector<uint8_t> vus(0x10000);
    uint64_t instructions = 0;
    for (const uint64_t fin = depart.cpu.cycles + duree; cpu.cycles < fin;) {
        if (cpu.cycles >= mm4_nmi_suivante) {
            mm4_nmi_suivante += MM4_PERIODE_NMI;
            ProcesseurMm4::cpu_nmi();
        } else {
            vus[cpu.pc] = 1;
            ++instructions;
            ProcesseurMm4::cpu_interpreter();
        }
    }
    garder(fin_interpretee);
    EXPECT_EQ(difference(fin_traduite, fin_interpretee), "");
    EXPECT_EQ(difference_es(es_traduit, acces), "");
    ASSERT_GT(instructions, 0u);
    [[maybe_unused]] const essais::Parts parts =
        essais::parts_du_run("", instructions, interpretees, vus.data(), mm4_traduite);
#ifdef MM4_PROGRAMME_ALEATOIRE
    EXPECT_GE(parts.natives, 0.90);
    EXPECT_GE(parts.couverts, 0.50);
    // Past its first turns the program never leaves its translated code.
    remettre(fin_traduite);
    const uint64_t p0 = mm4_passages, n0 = mm4_instructions;
    mm4_executer(cpu.cycles + 2000000);
    EXPECT_EQ(mm4_instructions, n0);
    EXPECT_EQ(mm4_passages, p0);
#endif
}

#ifdef MM4_PILOTE
#include "mm4_pilote.h"

// On the stand-in firmware, through its power-on and a move, then while it
// thinks and while it shows its reply.
TEST_F(Mm4Traduction, StandInFirmwareAtEachStage) {
    using namespace mm4_pilote;
    mm4_pilote::allumer(rom);
    Etat e;
    garder(e);
    chaque_limite(e, 2000, "reset");
    std::string niveau, ent;
    niveau_9(niveau, ent);
    EXPECT_EQ(ent, "PLAy");
    garder(e);
    chaque_limite(e, 2000, "jeu");
    regles::Echiquier pos;
    regles::position_initiale(pos);
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", 1));
    // The thinking loop runs translated: no interpreted instruction.
    const uint64_t p0 = mm4_passages, i0 = mm4_instructions;
    courir(MM4_HZ);
    EXPECT_EQ(mm4_instructions, i0);
    EXPECT_LE(mm4_passages - p0, 1u);
    garder(e);
    chaque_limite(e, 3000, "reflexion");
    mm4_appuyer_touche(5);
    garder(e);
    chaque_limite(e, 2000, "coup montre");
    EXPECT_EQ(reponse(pos), "a7a6");
}
#endif
