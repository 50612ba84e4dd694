// Writes the test images of the Forte A translations.
//   image_essai aleatoire GRAINE OCTETS IMAGE RACINES   random bytes from
//       0xFFFF down, BRK (untranslated) below them, the vectors into the
//       random part; every third address of it a root
//   image_essai instructions IMAGE RACINES      the instruction image and its roots
#include <cstdio>
#include <cstdlib>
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
    if (mode == "aleatoire" && argc == 6) {
        uint64_t x = std::strtoull(argv[2], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1;
        const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        if (n < 0x100 || n > 0xE000) return 2;
        auto tirer = [&] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        std::vector<uint8_t> m(65536, 0x00);
        const uint32_t debut = 0x10000 - n;
        for (uint32_t a = debut; a < 0x10000; ++a) m[a] = static_cast<uint8_t>(tirer());
        for (uint32_t v = 0xFFFA; v < 0x10000; v += 2) {
            const uint32_t cible = debut + static_cast<uint32_t>(tirer() % (n - 8));
            m[v] = static_cast<uint8_t>(cible);
            m[v + 1] = static_cast<uint8_t>(cible >> 8);
        }
        std::string racines;
        for (uint32_t a = debut; a < 0x10000; a += 3) {
            char t[16];
            std::snprintf(t, sizeof t, "%04X\n", a);
            racines += t;
        }
        const std::vector<uint8_t> r(racines.begin(), racines.end());
        return ecrire(argv[4], m) && ecrire(argv[5], r) ? 0 : 1;
    }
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
    std::fprintf(stderr, "usage : image_essai aleatoire GRAINE OCTETS IMAGE RACINES | instructions IMAGE RACINES\n");
    return 2;
}
