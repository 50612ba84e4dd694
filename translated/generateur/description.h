// A machine as the translator sees it: data plus a few small policy choices.
//
// Adding a machine: write one more Description in machines.cpp (memory zones,
// interrupt model, roots, chunk count, names) and give it to
// talmere_traduire(... DESCRIPTION <nom> ...) in CMake. The machine's own
// header (entete) must provide, in its namespace: the address space
// (memoire), the bus functions (lire, ecrire), the register record cpu, the
// core's cpu_interpreter (interpreteur), the fallback loop (repli: counts one
// passage, interprets from cpu's PC until a translated start, 1, or the
// limit, 0), the interrupt state the model names, and the declarations of the
// generated tables and chunk functions (<prefixe>bloc_<k>, <prefixe>traduites,
// <prefixe>bloc_par_pc, <prefixe>blocs, <prefixe>traduite, <prefixe>executer,
// <prefixe>traduction_presente, <prefixe>empreinte_traduite, FonctionBloc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace traducteur {

// How translated code reaches an address.
enum class Classe : uint8_t {
    ram,     // the address space's byte at the address
    miroir,  // the byte at address & masque
    rom,     // constant: read folded from the image, writes dropped
    bus,     // I/O or unmapped: always the machine's bus functions
};

struct Zone {
    uint32_t debut, fin;  // inclusive
    Classe classe;
    uint16_t masque;      // miroir only
};

enum class Interruption : uint8_t {
    // Maskable IRQ held over a window: tick variable, window start function
    // of the tick, window length; taken while I is clear, masked steps run
    // on the interpreter uncounted.
    fenetre_irq,
    // Non-maskable interrupt every periode cycles from the variable prochaine.
    nmi_periodique,
};

// A stretch of a start set given as a table: decoded from debut with the
// instruction lengths, it ends on its byte dernier after instructions
// instructions, the last one of kind fin.
enum class FinTroncon : uint8_t { rts, jmp_ind, jmp_ind_x };

struct Troncon {
    uint16_t debut, dernier;
    uint32_t instructions;
    FinTroncon fin;
};

// A call made before the instruction at adresse runs (registers written back
// around it).
struct Crochet {
    uint16_t adresse;
    std::string fonction;
    bool registres = true;  // false: a plain call, cpu left as the last reload
};

struct Description {
    std::string nom;          // given on the command line
    std::string prefixe;      // of every generated name and file, e.g. "fa_"
    std::string espace;       // namespace of the generated code
    std::string entete;       // machine header the generated code includes
    std::string memoire, lire, ecrire, cpu, interpreteur, repli;
    int nb_blocs = 1;

    // The image file: its size and the address of its first byte.
    uint32_t taille_image = 0x10000;
    uint32_t adresse_image = 0;
    // The identity hash covers these addresses (inclusive), in order.
    uint32_t empreinte_debut = 0, empreinte_fin = 0xFFFF;

    std::vector<Zone> zones;  // every address not listed is bus
    // Roots and jump targets outside this range are left to the interpreter.
    uint32_t traduisible_debut = 0, traduisible_fin = 0xFFFF;
    std::vector<uint16_t> vecteurs;  // roots: the words at these addresses
    std::vector<uint16_t> tables;    // roots: the words at these addresses
    // The starts kept closed: none inside another's bytes, and every static
    // successor of a start a start (the others are dropped, to the interpreter).
    bool departs_fermes = false;
    // The program's known layout: when the image matches it (departs.h), the
    // starts are these stretches' instructions, and no closure, no extra
    // roots.
    std::vector<Troncon> troncons;

    Interruption interruption = Interruption::fenetre_irq;
    std::string tic, debut_fenetre, duree_fenetre;  // fenetre_irq
    std::string fin_fenetre;  // fenetre_irq: end function of the tick, in place of the length
    std::string prochaine, periode;                 // nmi_periodique
    uint16_t vecteur_interruption = 0xFFFE;         // its target is a constant of the code

    std::vector<Crochet> crochets;
};

// The descriptions known to the generator; null when the name is unknown.
const Description* trouver_description(const std::string& nom);

}  // namespace traducteur
