// Runs a raw 65C02 image on a flat 64 KB RAM until an instruction leaves the
// program counter where it was (a trap) or a cycle limit is reached.
// Exit 0 only when the final PC is the success address.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu65c02/cpu65c02.h"

namespace {

// All state is static because the processor template takes this bus as a type, not an object. A
// 16-bit address cannot fall outside the 65536 bytes, so neither access needs a bounds check, and
// every address is writable, the loaded image included.
struct BusPlat {
    static inline cpu65c02::EtatCpu cpu{};
    static inline int32_t cpu_cycles_extra = 0;
    static inline uint8_t memoire[65536];
    static uint8_t lire(uint16_t adresse) { return memoire[adresse]; }
    static void ecrire(uint16_t adresse, uint8_t valeur) { memoire[adresse] = valeur; }
};
using Processeur = cpu65c02::Processeur<BusPlat>;

// Decimal, or hexadecimal with a 0x or $ prefix; the whole text must be a number.
bool lire_nombre(const char* texte, unsigned long long maximum, unsigned long long& valeur) {
    int base = 10;
    if (texte[0] == '$') {
        base = 16;
        texte += 1;
    } else if (texte[0] == '0' && (texte[1] == 'x' || texte[1] == 'X')) {
        base = 16;
        texte += 2;
    }
    // strtoull would skip a leading space and accept a sign, turning -1 into a huge value, so
    // these are refused first; so is a prefix with no digits after it.
    if (texte[0] == '\0' || texte[0] == '-' || texte[0] == '+' || texte[0] == ' ') return false;
    char* fin = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    unsigned long long v = std::strtoull(texte, &fin, base);
    if (errno != 0 || *fin != '\0' || v > maximum) return false;
    valeur = v;
    return true;
}

int usage(const char* message) {
    std::fprintf(stderr, "cpu65c02_run: %s\n", message);
    std::fprintf(stderr,
                 "usage: cpu65c02_run --image FILE --load ADDR (--pc ADDR | --reset) --success ADDR "
                 "--max-cycles N [--nmi-period N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* image = nullptr;
    unsigned long long charge = 0, depart = 0, succes = 0, max_cycles = 0, periode_nmi = 0;
    bool a_charge = false, a_pc = false, a_succes = false, a_max = false, reset = false;

    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        if (std::strcmp(opt, "--reset") == 0) {
            reset = true;
            continue;
        }
        if (i + 1 >= argc) return usage("missing value after an option");
        const char* val = argv[++i];
        bool ok = true;
        if (std::strcmp(opt, "--image") == 0) {
            image = val;
        } else if (std::strcmp(opt, "--load") == 0) {
            // The assignment records both that the option was given and that its number is valid.
            ok = a_charge = lire_nombre(val, 0xFFFF, charge);
        } else if (std::strcmp(opt, "--pc") == 0) {
            ok = a_pc = lire_nombre(val, 0xFFFF, depart);
        } else if (std::strcmp(opt, "--success") == 0) {
            ok = a_succes = lire_nombre(val, 0xFFFF, succes);
        } else if (std::strcmp(opt, "--max-cycles") == 0) {
            ok = a_max = lire_nombre(val, ~0ull, max_cycles);
        } else if (std::strcmp(opt, "--nmi-period") == 0) {
            // Zero is refused here because a zero period means no NMI in the run loop.
            ok = lire_nombre(val, ~0ull, periode_nmi) && periode_nmi > 0;
        } else {
            return usage("unknown option");
        }
        if (!ok) return usage("bad number");
    }
    if (image == nullptr || !a_charge || !a_succes || !a_max) return usage("missing option");
    // Equal flags mean that both were given or neither was.
    if (a_pc == reset) return usage("give exactly one of --pc and --reset");

    std::FILE* f = std::fopen(image, "rb");
    if (f == nullptr) return usage("cannot open the image");
    // Room from the load address to the top of memory: loading at 0xC000 leaves 65536 - 49152 =
    // 16384 bytes.
    size_t place = 65536 - static_cast<size_t>(charge);
    size_t lus = std::fread(BusPlat::memoire + charge, 1, place, f);
    // One byte beyond the room tells an oversized file from one that fits exactly. It is read
    // before ferror so that a failure here is caught too.
    bool trop = std::fgetc(f) != EOF;
    bool erreur = std::ferror(f) != 0;
    std::fclose(f);
    if (erreur) return usage("cannot read the image");
    if (trop) return usage("image too big for the load address");
    (void)lus;

    BusPlat::cpu = cpu65c02::EtatCpu{};
    if (reset) {
        Processeur::cpu_reset();
    } else {
        // With no reset, the registers get a fixed start: stack at the top of its page, interrupts
        // masked, decimal mode off.
        BusPlat::cpu.s = 0xFF;
        BusPlat::cpu.p = 0x34;
        BusPlat::cpu.pc = static_cast<uint16_t>(depart);
    }

    unsigned long long instructions = 0;
    unsigned long long prochaine_nmi = periode_nmi;
    while (BusPlat::cpu.cycles < max_cycles) {
        // The next NMI is counted from the previous due time, so lateness does not add up: with a
        // period of 1000, one taken at cycle 1003 is followed by one due at 2000. The continue
        // rechecks the cycle limit and keeps the NMI out of the trap test.
        if (periode_nmi != 0 && BusPlat::cpu.cycles >= prochaine_nmi) {
            prochaine_nmi += periode_nmi;
            Processeur::cpu_nmi();
            continue;
        }
        uint16_t avant = BusPlat::cpu.pc;
        Processeur::cpu_interpreter();
        ++instructions;
        // A jump or branch to itself ends the run, and is included in the instruction count.
        if (BusPlat::cpu.pc == avant) break;
    }
    std::printf("pc=%04X cycles=%llu instructions=%llu\n", static_cast<unsigned>(BusPlat::cpu.pc),
                static_cast<unsigned long long>(BusPlat::cpu.cycles), instructions);
    return BusPlat::cpu.pc == succes ? 0 : 1;
}
