// The translator's start set and chunk cut on small synthetic images, and
// what it emits for few starts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "departs.h"
#include "emission.h"

namespace {

using namespace traducteur;

// Bytes to place at one address; where two pieces overlap, the later one in the list wins.
struct Octets {
    uint16_t adresse;
    std::vector<uint8_t> octets;
};

// departs is compared element by element, so it must be ascending and without repeats, whatever
// order the starts are found in: "BBS backwards" has its root at 0x8001 yet expects 0x8000 first.
struct CasFermeture {
    const char* nom;
    std::vector<Octets> image;
    std::vector<uint16_t> racines;
    std::vector<uint16_t> departs;
};

// Addresses are not wrapped, so a piece must end at 0xFFFF or below. Closure neither translates
// nor follows the BRK filler, so a path that leaves the listed bytes adds no starts.
Espace espace(const std::vector<Octets>& morceaux) {
    std::vector<uint8_t> image(65536, 0x00);  // BRK everywhere else
    for (const Octets& m : morceaux)
        for (size_t i = 0; i < m.octets.size(); ++i) image[m.adresse + i] = m.octets[i];
    return charger_espace(*trouver_description("forte_a"), image);
}

// Branch offsets count from the next instruction: D0 02 at 0x8000 gives 0x8002 and 0x8002 + 2 =
// 0x8004; the three-byte BBS at 0x8001 with offset 0xFC (-4) gives 0x8004 and 0x8000.
TEST(Traducteur, ClosureFollowsStaticFlowAndStopsWhereItMust) {
    const std::vector<CasFermeture> cas = {
        {"branch: fall-through and target", {{0x8000, {0xD0, 0x02, 0xEA, 0x60, 0x60}}}, {0x8000},
         {0x8000, 0x8002, 0x8003, 0x8004}},
        {"JSR: target and return point", {{0x8000, {0x20, 0x10, 0x80, 0x60}}, {0x8010, {0x60}}}, {0x8000},
         {0x8000, 0x8003, 0x8010}},
        {"BRK is neither translated nor followed", {{0x8000, {0xEA, 0x00, 0xEA}}}, {0x8000}, {0x8000}},
        {"RTS ends", {{0x8000, {0x60, 0xEA}}}, {0x8000}, {0x8000}},
        {"RTI ends", {{0x8000, {0x40, 0xEA}}}, {0x8000}, {0x8000}},
        {"JMP (abs) ends", {{0x8000, {0x6C, 0x00, 0x02, 0xEA}}}, {0x8000}, {0x8000}},
        {"JMP (abs,X) ends", {{0x8000, {0x7C, 0x00, 0x02, 0xEA}}}, {0x8000}, {0x8000}},
        {"JMP abs goes to its target only", {{0x8000, {0x4C, 0x00, 0x90, 0xEA}}, {0x9000, {0x60}}}, {0x8000},
         {0x8000, 0x9000}},
        {"BRA goes to its target only", {{0x8000, {0x80, 0x01, 0xEA, 0x60}}}, {0x8000}, {0x8000, 0x8003}},
        {"a root in RAM or the I/O page is dropped", {{0x8000, {0x60}}}, {0x0300, 0x1E00, 0x8000}, {0x8000}},
        {"a JSR into RAM keeps its return point", {{0x8000, {0x20, 0x00, 0x03, 0x60}}}, {0x8000}, {0x8000, 0x8003}},
        {"an instruction running past 0xFFFF is dropped", {{0xFFFE, {0xAD, 0x00}}}, {0xFFFE}, {}},
        {"an instruction ending at 0xFFFF stays", {{0xFFFE, {0xA9, 0x01}}}, {0xFFFE}, {0xFFFE}},
        {"overlapping starts are each translated", {{0x8000, {0x2C, 0xEA, 0x60, 0x60}}}, {0x8000, 0x8001},
         {0x8000, 0x8001, 0x8002, 0x8003}},
        {"BBR: fall-through and target", {{0x8000, {0x0F, 0x10, 0x03, 0x60, 0x00, 0x00, 0x60}}}, {0x8000},
         {0x8000, 0x8003, 0x8006}},
        {"BBS backwards", {{0x8000, {0x60, 0x8F, 0x10, 0xFC, 0x60}}}, {0x8001}, {0x8000, 0x8001, 0x8004}},
        {"an undefined opcode is not translated", {{0x8000, {0x02, 0x00}}}, {0x8000}, {}},
    };
    const Description& d = *trouver_description("forte_a");
    for (const CasFermeture& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(fermeture(d, espace(c.image), c.racines), c.departs);
    }
}

// Root words are little-endian: bytes 34 12 at 0xFFFC give 0x1234.
TEST(Traducteur, RootsAreTheVectorsTablesAndExtraList) {
    const Description& d = *trouver_description("forte_a");
    const Espace e = espace({{0xFFFC, {0x34, 0x12, 0x78, 0x56}}, {0x7799, {0xCD, 0xAB}}});
    const std::vector<uint16_t> r = racines(d, e, {0x4000});
    // Guards the indexing below. Only the first three roots and the last are checked, so other
    // table words may stand between them.
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[0], 0x1234);
    EXPECT_EQ(r[1], 0x5678);
    EXPECT_EQ(r[2], 0xABCD);
    EXPECT_EQ(r.back(), 0x4000);
    // Bare, 0x and $ hexadecimal and "al" label lines are read; blank lines, words that are not
    // hexadecimal and 12345, too large for 16 bits, are skipped.
    EXPECT_EQ(lire_racines("C000\n0x00C010\n$C020\nal 00C030 .etiquette\n\nnimporte\n12345\n"),
              (std::vector<uint16_t>{0xC000, 0xC010, 0xC020, 0xC030}));
}

// A chunk's share is n / 8 rounded up, and start i goes to chunk i / share: 9 starts make a share
// of 2, so chunk 4 gets the last one and chunks 5 to 7 none.
TEST(Traducteur, CutGivesEachChunkItsShareAndLeavesTheRestEmpty) {
    const std::vector<std::pair<size_t, std::vector<int>>> cas = {
        {0, {}},
        {1, {0}},
        {7, {0, 1, 2, 3, 4, 5, 6}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {9, {0, 0, 1, 1, 2, 2, 3, 3, 4}},
        {17, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5}},
    };
    for (const auto& [n, blocs] : cas) EXPECT_EQ(decouper(n, 8), blocs) << n;
}

TEST(Traducteur, FewStartsGiveStubsAndNoStartTheEmptyTranslation) {
    const Description& d = *trouver_description("forte_a");
    const Espace e = espace({{0x8000, {0x60}}});
    const Traduction une = traduire(d, e, {0x8000}, "essai");
    // Eight chunk files, then the one that sets the presence flag.
    ASSERT_EQ(une.fichiers.size(), 9u);
    EXPECT_NE(une.fichiers[0].texte.find("case 0x8000: goto i_8000;"), std::string::npos);
    // The single start falls in chunk 0; the others must still return through the fallback.
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(une.fichiers[k].texte.find("switch"), std::string::npos) << k;
        EXPECT_NE(une.fichiers[k].texte.find("return fa_repli(limite);"), std::string::npos) << k;
    }
    EXPECT_NE(une.fichiers[8].texte.find("fa_traduction_presente = 1;"), std::string::npos);

    // With no start even chunk 0 is a stub, and the flag tells that no translation is present.
    const Traduction aucune = traduire(d, e, {}, "essai");
    EXPECT_NE(aucune.fichiers[8].texte.find("fa_traduction_presente = 0;"), std::string::npos);
    EXPECT_EQ(aucune.fichiers[0].texte.find("switch"), std::string::npos);
}

}  // namespace
