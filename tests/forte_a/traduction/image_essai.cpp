// Writes the instruction image of the Forte A translation tests and its roots.
//   image_essai instructions IMAGE RACINES
#include <cstdio>
#include <string>
#include <vector>

#include "cas_instructions.h"

namespace {

bool ecrire(const std::string& chemin, const std::vector<uint8_t>& octets) {
    FILE* f = std::fopen(chemin.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(octets.data(), 1, octets.size(), f) == octets.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "instructions" && argc == 4) {
        std::string racines;
        for (const fa_essai::Cas& c : fa_essai::cas_instructions()) {
            char t[16];
            std::snprintf(t, sizeof t, "%04X\n", c.adresse);
            racines += t;
        }
        for (uint16_t a : {fa_essai::BOUCLE_SUR_ELLE, fa_essai::BOUCLE_CLI, fa_essai::BOUCLE_SEI, fa_essai::ADC_ZP,
                           fa_essai::SBC_ZP}) {
            char t[16];
            std::snprintf(t, sizeof t, "%04X\n", a);
            racines += t;
        }
        const std::vector<uint8_t> r(racines.begin(), racines.end());
        return ecrire(argv[2], fa_essai::image_instructions()) && ecrire(argv[3], r) ? 0 : 1;
    }
    std::fprintf(stderr, "usage : image_essai instructions IMAGE RACINES\n");
    return 2;
}
