// C++ source of a translation: one file per chunk and the dispatcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "departs.h"
#include "description.h"

namespace traducteur {

struct Fichier {
    std::string nom;
    std::string texte;
};

struct Traduction {
    std::vector<uint16_t> departs;
    std::vector<int> blocs;  // chunk of each start
    uint64_t empreinte = 0;
    std::vector<Fichier> fichiers;
};

uint64_t empreinte(const Description& d, const Espace& e);

// Every file of the translation; with no start, the empty translation
// (stubs, no presence flag).
Traduction traduire(const Description& d, const Espace& e, const std::vector<uint16_t>& departs,
                    const std::string& origine);

}  // namespace traducteur
