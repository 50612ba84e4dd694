// A translation against the interpreter: its routing tables agree, and whole
// runs from reset in awkward slices, keys and squares changing between them,
// leave registers, cycles, RAM, I/O state and ticks equal at every return.
// Built once per translated image (FA_IMAGE_ESSAI, FA_CYCLES_ESSAI).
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

TEST(FaTraduction, WholeRunFromResetMatchesTheInterpreter) {
    const std::vector<uint8_t> image = lire_image(FA_IMAGE_ESSAI);
    ASSERT_FALSE(image.empty()) << FA_IMAGE_ESSAI;
    allumer(image);
    const uint64_t passages = fa_passages, instructions = fa_instructions;
    // FA_CYCLES_ESSAI in the environment makes a longer run.
    const char* cycles = std::getenv("FA_CYCLES_ESSAI");
    EXPECT_EQ(comparer_runs(fa_executer, cycles ? std::strtoull(cycles, nullptr, 10) : FA_CYCLES_ESSAI), "");
    // Report how much ran natively; a translation that never ran proves nothing.
    std::printf("passages %llu, instructions interpretees %llu, tic %llu\n",
                static_cast<unsigned long long>(fa_passages - passages),
                static_cast<unsigned long long>(fa_instructions - instructions),
                static_cast<unsigned long long>(fa_tic));
}

}  // namespace
