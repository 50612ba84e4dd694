// The module on the stand-in firmware's translation: the identity test
// admits that image only, and the translated machine plays as the
// interpreted one does.
#include "parex_module_aide.h"

using namespace parex;
using parex_aide::Module;

namespace {

TEST_F(Module, OnlyTheTranslatedImageIsAdmitted) {
    ASSERT_EQ(parex_traduction_presente, 1);
    demarrer("parex_firmware");
    ASSERT_EQ(partie.demarree, 1);
    EXPECT_EQ(journal().find("acceptee"), std::string::npos);
    // No script (it would change the image): the firmware's own replies.
    std::string s = jouer("position startpos moves e2e4");
    EXPECT_EQ(meilleur(s), "a7a6") << s;
    s = jouer("position startpos moves e2e4 a7a6 d2d4 a6a5 c2c4");
    EXPECT_EQ(meilleur(s), "a5a4") << s;
    EXPECT_TRUE(parex_meme_partie(partie.position));
    EXPECT_EQ(journal().find("COUP DE SECOURS"), std::string::npos) << journal();

    // One byte changed: refused at every power-on, and the go is rescued.
    std::string image = parex_aide::image_firmware("parex_firmware");
    image[0x7100] = 0x00;
    const std::string rom = parex_aide::fichier_temporaire("changee.bin");
    parex_aide::ecrire_fichier(rom, image);
    coquille::copier_borne(parex_chemin_rom, sizeof parex_chemin_rom, rom.c_str());
    partie.demarree = 0;
    vider_journal();
    for (int i = 0; i < 2; ++i) {
        s = commande("isready");
        EXPECT_NE(s.find("info string ROM differente de celle qui a ete traduite (par_ex.bin attendu)\n"),
                  std::string::npos)
            << s;
        EXPECT_EQ(s.substr(s.size() - 8), "readyok\n");
    }
    EXPECT_EQ(partie.demarree, 0);
    // Journal lines "hh:mm:ss ROM differente <16 hex digits>", one per power-on.
    const std::string j = journal();
    int lignes = 0;
    for (size_t p = j.find(" ROM differente "); p != std::string::npos; p = j.find(" ROM differente ", p + 1)) {
        if (p != 8 && j[p - 9] != '\n') continue;
        const std::string empreinte = j.substr(p + 16, j.find('\n', p) - p - 16);
        EXPECT_EQ(empreinte.size(), 16u) << empreinte;
        EXPECT_EQ(empreinte.find_first_not_of("0123456789abcdef"), std::string::npos) << empreinte;
        ++lignes;
    }
    EXPECT_EQ(lignes, 2) << j;
    s = jouer("position startpos moves e2e4");
    EXPECT_NE(s.find("info string coup de secours : la machine ne donne pas de coup"), std::string::npos) << s;
    EXPECT_EQ(meilleur(s), secours_de("startpos", {"e2e4"}));
    std::remove(rom.c_str());
}

}  // namespace
