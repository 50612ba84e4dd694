// Writes a well-formed random ROM image for one machine, from a seed:
//   talmere_images_rom <forte_a|mm4|parex> <graine> <instructions> <sortie.bin> [racines]
// The image is the machine's full file (64 KB for the Forte A, its top 56 KB
// mapped; 32 KB for the MM IV and the Par Excellence), its vectors on the
// code. With a fifth argument, the instruction starts (but for the little
// code meant for the interpreter) are written there, one a line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "essais_fichiers.h"
#include "programme_aleatoire.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage : talmere_images_rom <forte_a|mm4|parex> <graine> <instructions> <sortie.bin> [racines]\n");
        return 2;
    }
    const images_rom::Machine* m = images_rom::trouver_machine(argv[1]);
    char* fin = nullptr;
    const unsigned long long graine = std::strtoull(argv[2], &fin, 10);
    const bool graine_ok = *argv[2] && !*fin;
    const unsigned long instructions = std::strtoul(argv[3], &fin, 10);
    if (!m || !graine_ok || !*argv[3] || *fin || instructions == 0 || instructions > 40000) {
        std::fprintf(stderr, "talmere_images_rom : machine, graine ou nombre d'instructions invalide\n");
        return 2;
    }
    images_rom::Programme p;
    try {
        p = images_rom::generer(*m, graine, static_cast<uint32_t>(instructions));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talmere_images_rom : %s\n", e.what());
        return 1;
    }
    if (!essais::ecrire_fichier(argv[4], p.image.data(), p.image.size())) {
        std::fprintf(stderr, "talmere_images_rom : ecriture impossible : %s\n", argv[4]);
        return 1;
    }
    if (argc == 6) {
        const std::string t = images_rom::texte_racines(p.racines);
        if (!essais::ecrire_fichier(argv[5], t.data(), t.size())) {
            std::fprintf(stderr, "talmere_images_rom : ecriture impossible : %s\n", argv[5]);
            return 1;
        }
    }
    std::printf("%s : %u instructions, graine %llu\n", argv[4], p.instructions, graine);
    return 0;
}
