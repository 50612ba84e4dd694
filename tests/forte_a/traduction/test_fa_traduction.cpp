// A translation against the interpreter: its routing tables agree, and whole
// runs from reset in awkward slices, keys and squares changing between them,
// leave registers, cycles, the whole address space, I/O state and ticks
// equal at every return, after the same I/O calls in the same order. Built
// once per translated image (FA_IMAGE_ESSAI, FA_CYCLES_ESSAI);
// FA_PROGRAMME_ALEATOIRE marks the random programs, which must run mostly
// natively.
#include <cstdlib>

#include "fa_reference.h"

namespace {

using namespace fa_essai;

TEST(FaTraduction, TablesAgreeWithTheChunks) {
    ASSERT_EQ(fa_traduction_presente, 1);
    EXPECT_EQ(verifier_tables(8), "");
}

TEST(FaTraduction, RecordedHashIsTheImages) {
    const std::vector<uint8_t> image = lire_image(FA_IMAGE_ESSAI);
    ASSERT_FALSE(image.empty()) << FA_IMAGE_ESSAI;
    allumer(image);
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint32_t a = 0x2000; a < 0x10000; ++a) {
        h ^= fa_memoire[a];
        h *= 0x100000001b3ULL;
    }
    EXPECT_EQ(h, fa_empreinte_traduite);
}

// Both shares of a run against the interpreter: of the instructions it ran,
// those that ran natively (the masked steps of IRQ windows counted as
// interpreted), and of the translated starts, those it ran.
TEST(FaTraduction, WholeRunFromResetMatchesTheInterpreter) {
    const std::vector<uint8_t> image = lire_image(FA_IMAGE_ESSAI);
    ASSERT_FALSE(image.empty()) << FA_IMAGE_ESSAI;
    allumer(image);
    mesure = Mesure{};
    const uint64_t passages = fa_passages, instructions = fa_instructions;
    // FA_CYCLES_ESSAI in the environment makes a longer run.
    const char* cycles = std::getenv("FA_CYCLES_ESSAI");
    EXPECT_EQ(comparer_runs(fa_executer, cycles ? std::strtoull(cycles, nullptr, 10) : FA_CYCLES_ESSAI), "");
    const uint64_t interpretees = fa_instructions - instructions + mesure.masquees;
    ASSERT_GT(mesure.instructions, 0u);
    const essais::Parts parts =
        essais::parts_du_run("", mesure.instructions, interpretees, mesure.vus.data(), fa_traduite);
    ASSERT_GT(parts.departs, 0u);
    std::printf("passages %llu, tic %llu\n", static_cast<unsigned long long>(fa_passages - passages),
                static_cast<unsigned long long>(fa_tic));
#ifdef FA_PROGRAMME_ALEATOIRE
    EXPECT_GE(parts.natives, 0.90);
    EXPECT_GE(parts.couverts, 0.50);
    // Past its first turns the program never leaves its translated code:
    // the interpreter runs nothing more.
    const uint64_t p0 = fa_passages, i0 = fa_instructions;
    fa_executer(cpu.cycles + 2000000);
    EXPECT_EQ(fa_instructions, i0);
    EXPECT_EQ(fa_passages, p0);
#endif
}

}  // namespace
