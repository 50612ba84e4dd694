// Writes the Par Excellence test image shaped as the real program's stretches.
//   parex_troncons GRAINE IMAGE
#include <cstdio>
#include <cstdlib>

#include "parex_troncons.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: parex_troncons GRAINE IMAGE\n");
        return 2;
    }
    const parex_troncons::Image im = parex_troncons::image_troncons(std::strtoull(argv[1], nullptr, 10));
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(im.rom.data(), 1, im.rom.size(), f) == im.rom.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
