// The machines the translator knows. Each is data: see description.h.
#include <cstdio>

#include "description.h"

namespace traducteur {

namespace {

Description forte_a() {
    Description d;
    d.nom = "forte_a";
    d.prefixe = "fa_";
    d.espace = "forte_a";
    d.entete = "fa_machine.h";
    d.memoire = "fa_memoire";
    d.lire = "fa_lire";
    d.ecrire = "fa_ecrire";
    d.cpu = "cpu";
    d.interpreteur = "fa_pas_interprete";
    d.repli = "fa_repli";
    d.nb_blocs = 8;
    d.taille_image = 0x10000;
    d.adresse_image = 0;
    d.empreinte_debut = 0x2000;
    d.empreinte_fin = 0xFFFF;
    d.zones = {{0x0000, 0x0FFF, Classe::ram, 0}, {0x1000, 0x1FFF, Classe::bus, 0}, {0x2000, 0xFFFF, Classe::rom, 0}};
    d.traduisible_debut = 0x2000;
    d.traduisible_fin = 0xFFFF;
    d.vecteurs = {0xFFFC, 0xFFFE};
    d.tables = {0x7799, 0x77B7, 0x83EE, 0x83F0, 0x83F2, 0x83F4, 0x83F6, 0x83F8,
                0xDACF, 0xDAD5, 0xDAD9, 0xDAE7, 0xDAED};
    d.interruption = Interruption::fenetre_irq;
    d.tic = "fa_tic";
    d.debut_fenetre = "fa_debut_irq";
    d.duree_fenetre = "FA_DUREE_IRQ";
    d.vecteur_interruption = 0xFFFE;
    return d;
}

// The MM IV: 8 KB of RAM, the I/O window, the 0xFF filler and the 32 KB ROM
// at 0x8000; the NMI every 8,192 cycles, never masked; one chunk.
Description mm4() {
    Description d;
    d.nom = "mm4";
    d.prefixe = "mm4_";
    d.espace = "mm4";
    d.entete = "mm4_machine.h";
    d.memoire = "mm4_memoire";
    d.lire = "rom_lire";
    d.ecrire = "rom_ecrire";
    d.cpu = "cpu";
    d.interpreteur = "ProcesseurMm4::cpu_interpreter";
    d.repli = "mm4_repli";
    d.nb_blocs = 1;
    d.taille_image = 0x8000;
    d.adresse_image = 0x8000;
    d.empreinte_debut = 0x8000;
    d.empreinte_fin = 0xFFFF;
    d.zones = {{0x0000, 0x1FFF, Classe::ram, 0}, {0x2000, 0x3FFF, Classe::bus, 0}, {0x4000, 0xFFFF, Classe::rom, 0}};
    d.traduisible_debut = 0x8000;
    d.traduisible_fin = 0xFFFF;
    d.vecteurs = {0xFFFA, 0xFFFC, 0xFFFE};
    d.departs_fermes = true;
    d.interruption = Interruption::nmi_periodique;
    d.prochaine = "mm4_nmi_suivante";
    d.periode = "MM4_PERIODE_NMI";
    d.vecteur_interruption = 0xFFFA;
    return d;
}

// The Par Excellence: one chunk, RAM mirrored at 0x2000, I/O at 0x4000, the
// IRQ window by its start and end functions, and the node hook (the real
// image's routine at 0xC8A0) at its three sites.
Description parex(const std::string& nom, uint16_t noeud) {
    Description d;
    char n[16];
    std::snprintf(n, sizeof n, "<0x%04X>", noeud);
    d.nom = nom;
    d.prefixe = "parex_";
    d.espace = "parex";
    d.entete = "parex_execution.h";
    d.memoire = "parex_memoire";
    d.lire = "parex_lire";
    d.ecrire = "parex_ecrire";
    d.cpu = "cpu";
    d.interpreteur = std::string("parex_pas_masque") + n;
    d.repli = std::string("parex_repli") + n;
    d.nb_blocs = 1;
    d.taille_image = 0x8000;
    d.adresse_image = 0x8000;
    d.empreinte_debut = 0x8000;
    d.empreinte_fin = 0xFFFF;
    d.zones = {{0x0000, 0x1FFF, Classe::ram, 0},
               {0x2000, 0x3FFF, Classe::miroir, 0x1FFF},
               {0x4000, 0x7FFF, Classe::bus, 0},
               {0x8000, 0xFFFF, Classe::rom, 0}};
    d.traduisible_debut = 0x8000;
    d.traduisible_fin = 0xFFFF;
    d.vecteurs = {0xFFFC, 0xFFFE};
    d.departs_fermes = true;
    d.interruption = Interruption::fenetre_irq;
    d.tic = "parex_tic";
    d.debut_fenetre = "parex_fenetre_debut";
    d.fin_fenetre = "parex_fenetre_fin";
    d.vecteur_interruption = 0xFFFE;
    d.crochets = {{noeud, "parex_compter_noeud", false}};
    // The real program's nine stretches of code. Some are reached only
    // through JMP (abs) and JMP (abs,X), and code after an RTS inside them
    // only through the dispatch, so a closure from the vectors misses them.
    using F = FinTroncon;
    d.troncons = {{0x8002, 0x8018, 15, F::rts},        {0xC382, 0xCF46, 1425, F::rts},
                  {0xCF49, 0xD271, 384, F::jmp_ind},   {0xD315, 0xE16D, 1902, F::rts},
                  {0xE29F, 0xE9D9, 924, F::rts},       {0xEA9C, 0xEE3E, 423, F::jmp_ind_x},
                  {0xEE45, 0xEEFA, 86, F::rts},        {0xEF99, 0xF149, 211, F::rts},
                  {0xF156, 0xFC72, 1345, F::rts}};
    return d;
}

const std::vector<Description>& toutes() {
    static const std::vector<Description> liste = {forte_a(), mm4(), parex("parex", 0xC8A0)};
    return liste;
}

}  // namespace

const Description* trouver_description(const std::string& nom) {
    for (const Description& d : toutes())
        if (d.nom == nom) return &d;
    return nullptr;
}

}  // namespace traducteur
