// The random programs of tools/images_rom as the translator sees them: for
// each machine, full-size images of about the asked length, the same for
// the same seed; their starts are defined opcodes of the ROM whose static
// successors are starts too, and the vectors alone reach almost all of them
// (a build that takes one as the user's image has no extra roots).
#include <gtest/gtest.h>

#include <set>

#include "departs.h"
#include "programme_aleatoire.h"

namespace {

struct Cas {
    const char* machine;
    uint32_t instructions;
};

TEST(ImagesRom, WellFormedProgramsTheVectorsReach) {
    const Cas cas[] = {{"forte_a", 16800}, {"forte_a", 400}, {"mm4", 10500}, {"mm4", 300}, {"parex", 6700}, {"parex", 300}};
    for (const Cas& c : cas) {
        const images_rom::Machine* m = images_rom::trouver_machine(c.machine);
        const traducteur::Description* d = traducteur::trouver_description(c.machine);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(d, nullptr);
        for (uint64_t graine : {1, 2}) {
            SCOPED_TRACE(std::string(c.machine) + " " + std::to_string(c.instructions) + " graine " + std::to_string(graine));
            const images_rom::Programme p = images_rom::generer(*m, graine, c.instructions);
            ASSERT_EQ(p.image.size(), d->taille_image);
            EXPECT_NEAR(p.instructions, c.instructions, c.instructions / 10 + 60);
            EXPECT_EQ(images_rom::generer(*m, graine, c.instructions).image, p.image);
            EXPECT_NE(images_rom::generer(*m, graine + 10, c.instructions).image, p.image);
            const traducteur::Espace e = traducteur::charger_espace(*d, p.image);
            // Closed: the closure of the starts adds nothing and drops nothing.
            EXPECT_EQ(traducteur::fermeture(*d, e, p.racines), p.racines);
            const std::vector<uint16_t> vecteurs = traducteur::fermeture(*d, e, traducteur::racines(*d, e, {}));
            const std::set<uint16_t> tous(p.racines.begin(), p.racines.end());
            size_t communs = 0;
            for (uint16_t a : vecteurs) communs += tous.count(a);
            EXPECT_EQ(communs, vecteurs.size()) << "the vectors reach a start the program does not have";
            EXPECT_GE(communs, p.racines.size() * 95 / 100);
        }
    }
}

TEST(ImagesRom, UnknownMachineAndTooLongAProgram) {
    EXPECT_EQ(images_rom::trouver_machine("mm5"), nullptr);
    EXPECT_THROW(images_rom::generer(*images_rom::trouver_machine("parex"), 1, 20000), std::runtime_error);
}

}  // namespace
