// The Forte A module on a build whose built-in image is the stand-in
// firmware and whose translation is that image's: it boots under the
// identity test, plays with the interpreter barely used, and refuses any
// other image with the identity test's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fa_aide.h"

using namespace forte_a;

namespace {

class FaModuleTraduit : public ::testing::Test {
protected:
    void SetUp() override {
        fa_aide::journal_de_test("module_traduit");
        if (!sortie_) {
            char chemin[512];
            std::snprintf(chemin, sizeof chemin, "%s/fa_traduit_sortie_%ld.txt", P_tmpdir, plateforme::id_processus());
            sortie_ = std::fopen(chemin, "w+b");
        }
        coquille_fa.flux_sortie = sortie_;
        vitesse = 0;
        coquille_fa.arret = 0;
        partie.demarree = 0;
        cache_instantanes.nb = 0;
    }

    std::string commande(const std::string& ligne) {
        std::fflush(sortie_);
        const long debut = std::ftell(sortie_);
        std::vector<char> tampon(ligne.begin(), ligne.end());
        tampon.push_back('\0');
        if (ligne.rfind("go", 0) == 0) coquille_fa.arret = 0;
        fa_commande(tampon.data());
        std::fflush(sortie_);
        const long fin = std::ftell(sortie_);
        std::string s(static_cast<size_t>(fin - debut), '\0');
        std::fseek(sortie_, debut, SEEK_SET);
        s.resize(std::fread(s.data(), 1, s.size(), sortie_));
        std::fseek(sortie_, 0, SEEK_END);
        return s;
    }

    static inline FILE* sortie_ = nullptr;
};

TEST_F(FaModuleTraduit, BuiltInImageBootsAndPlaysOnTheTranslation) {
    ASSERT_EQ(fa_traduction_presente, 1);
    fa_chemin_rom[0] = '\0';
    ASSERT_EQ(commande("isready"), "readyok\n");
    ASSERT_EQ(partie.demarree, 1);
    commande("position startpos moves e2e4");
    const std::string s = commande("go movetime 300");
    EXPECT_NE(s.find("bestmove "), std::string::npos) << s;
    EXPECT_EQ(s.find("bestmove 0000"), std::string::npos) << s;
    // Tens of millions of cycles ran; the interpreter saw next to nothing,
    // and the journal reports it whenever it was entered at all.
    const std::string j = fa_aide::journal();
    EXPECT_LT(fa_instructions, 10000u) << j;
    if (fa_passages) {
        char ligne[100];
        std::snprintf(ligne, sizeof ligne, "interprete utilise : %llu passages, %llu instructions",
                      static_cast<unsigned long long>(fa_passages), static_cast<unsigned long long>(fa_instructions));
        EXPECT_NE(j.find(ligne), std::string::npos) << j;
    }
    EXPECT_GT(cpu.cycles, 30000000u);
}

TEST_F(FaModuleTraduit, AnotherImageIsRefused) {
    const std::string autre = std::string(FA_FIRMWARE_DIR) + "/fa_firmware_book.bin";
    coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom, autre.c_str());
    const std::string s = commande("isready");
    EXPECT_NE(s.find("info string ROM differente de celle qui a ete traduite (cfortea.bin attendu : a_903_l + "
                     "a_903_h)\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("readyok"), std::string::npos) << s;
    EXPECT_EQ(partie.demarree, 0);
    char attendu[64];
    std::snprintf(attendu, sizeof attendu, "ROM differente %016llx", static_cast<unsigned long long>(fa_empreinte_rom()));
    EXPECT_NE(fa_aide::journal().find(attendu), std::string::npos) << fa_aide::journal();
    fa_chemin_rom[0] = '\0';
}

}  // namespace
