// Par Excellence power-on, snapshots, ROM hash and the press primitives.
#include <cstring>

#include "empreinte_rom.h"
#include "parex_machine.h"

namespace parex {

// Brings the machine to power-on state, saves and restores it, and simulates presses by running
// the processor. Power-on loads the ROM before the reset and starts at tick 1, whose IRQ window
// opens at cycle 8334. Snapshots hold the 8 KB of RAM but no ROM, so they suit only the image that
// is loaded.
void parex_allumer(const uint8_t* image) {
    std::memset(parex_memoire, 0, sizeof parex_memoire);
    std::memcpy(parex_memoire + 0x8000, image, PAREX_TAILLE_ROM);
    parex_boutons = 0;
    parex_case_pressee = -1;
    std::memset(parex_diodes_cumul, 0, sizeof parex_diodes_cumul);
    parex_verrou = 0;
    parex_diodes_horodatage = 0;
    cpu = cpu65c02::EtatCpu{};
    ProcesseurParex::cpu_reset();
    parex_tic = 1;
}

uint64_t parex_empreinte_rom() { return empreinte_rom::fnv1a(parex_memoire + 0x8000, PAREX_TAILLE_ROM); }

void garder_instantane(Instantane& inst) {
    std::memcpy(inst.ram, parex_memoire, sizeof inst.ram);
    inst.cpu = cpu;
    inst.tic = parex_tic;
    inst.verrou = parex_verrou;
    inst.boutons = parex_boutons;
    inst.valide = 1;
}

// Inputs come back released whatever was saved, and LED timing restarts at the restored cycle
// count so that no stretch from the abandoned run is credited.
void restaurer_instantane(const Instantane& inst) {
    parex_boutons = 0;
    parex_case_pressee = -1;
    std::memcpy(parex_memoire, inst.ram, sizeof inst.ram);
    cpu = inst.cpu;
    parex_tic = inst.tic;
    parex_verrou = inst.verrou;
    std::memset(parex_diodes_cumul, 0, sizeof parex_diodes_cumul);
    parex_diodes_horodatage = cpu.cycles;
}

// Blocks for 2,500,000 cycles, half a machine second, released at the end.
void parex_appuyer_case(int sq) {
    parex_case_pressee = sq;
    parex_executer(cpu.cycles + PAREX_TENUE);
    parex_case_pressee = -1;
    parex_executer(cpu.cycles + PAREX_RELACHE);
}

void parex_appuyer_bouton(uint8_t masque) {
    parex_boutons = masque;
    parex_executer(cpu.cycles + PAREX_TENUE);
    parex_boutons = 0;
    parex_executer(cpu.cycles + PAREX_RELACHE);
}

}  // namespace parex
