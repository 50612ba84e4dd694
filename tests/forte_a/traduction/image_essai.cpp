// Writes the instruction image of the Forte A translation tests and its roots.
//   image_essai instructions IMAGE RACINES
#include <cstdio>
#include <string>
#include <vector>

#include "cas_instructions.h"
#include "essais_fichiers.h"

// Writes two files for the translation tests: the 64 KB instruction image and the list of its
// roots, one four-digit hexadecimal address per line. The exit code is 0 when both are written, 1
// when a write fails and 2 for wrong arguments.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "instructions" && argc == 4) {
        std::string racines;
        for (const fa_essai::Cas& c : fa_essai::cas_instructions()) {
            char t[16];
            std::snprintf(t, sizeof t, "%04X\n", c.adresse);
            racines += t;
        }
        // BOUCLE_APPEL and ROUTINE_IRQ are left out of this list; the image's vectors at FFFA to
        // FFFF point to them.
        for (uint16_t a : {fa_essai::BOUCLE_SUR_ELLE, fa_essai::BOUCLE_CLI, fa_essai::BOUCLE_SEI, fa_essai::ADC_ZP,
                           fa_essai::SBC_ZP}) {
            char t[16];
            std::snprintf(t, sizeof t, "%04X\n", a);
            racines += t;
        }
        const std::vector<uint8_t> image = fa_essai::image_instructions();
        return essais::ecrire_fichier(argv[2], image.data(), image.size()) &&
                       essais::ecrire_fichier(argv[3], racines.data(), racines.size())
                   ? 0
                   : 1;
    }
    std::fprintf(stderr, "usage : image_essai instructions IMAGE RACINES\n");
    return 2;
}
