// Games through the built program with the MM IV row running its stand-in
// firmware (the Forte A without a ROM): the machine's scripted moves come
// back as the program's moves, set up once per game and then one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "coquille.h"
#include "hote.h"
#include "processus.h"
#include "regles.h"
#include "essais_fichiers.h"
#include "transcription.h"

namespace hote {
CanalMachine canaux[NB_MACHINES] = {};
}  // namespace hote

namespace {

using banc::Transcription;
using essais::case_de;
using essais::lire_fichier;
using essais::mots;

hote::AnneauLignes anneau_programme;
Transcription t;

struct Programme : banc::Enfant {
    Programme() { sortie = &anneau_programme; }
};

struct Partie {
    const char* depart;  // position line without its moves
    const char* coups;   // every half-move from there
    int machine_premiere;
};

// The machine castles, takes en passant and promotes; the second game starts
// from a FEN with Black to move.
const Partie PARTIES[] = {
    {"position startpos", "e2e4 g8f6 e4e5 d7d5 e5d6 e7d6 g1f3 f8e7 f1c4 e8g8 e1g1", 1},
    {"position fen 4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1", "e8d7 b7b8q g2g1n b8c8", 0},
};

TEST(Mm4Talmere, ScriptedGamesArePlayedMoveForMove)
{
    const long pid = plateforme::id_processus();
    const std::string dossier = TALMERE_DOSSIER_ESSAIS;
    const std::string rom = dossier + "/partie_mm4_rom_" + std::to_string(pid) + ".bin";
    const std::string journal_mm4 = dossier + "/partie_mm4_journal_" + std::to_string(pid) + ".txt";
    const std::string journal = dossier + "/partie_mm4_talmere_" + std::to_string(pid) + ".txt";

    // The machine's moves keyed by the firmware's ply counter (moves since the set-up).
    std::string image = lire_fichier(std::string(MM4_FIRMWARE_DIR) + "/mm4_firmware.bin");
    ASSERT_EQ(image.size(), 32768u);
    size_t k = 0x7E00;
    std::vector<std::vector<std::string>> coups;
    for (const Partie& p : PARTIES) {
        coups.push_back(mots(p.coups));
        for (size_t ply = 0; ply < coups.back().size(); ++ply) {
            if ((ply % 2 == 0) != (p.machine_premiere != 0)) continue;
            const std::string& c = coups.back()[ply];
            image[k++] = static_cast<char>(ply);
            image[k++] = static_cast<char>(case_de(c.c_str()));
            image[k++] = static_cast<char>(case_de(c.c_str() + 2));
            image[k++] = static_cast<char>(c.size() == 5 ? (c[4] == 'q' ? 5 : c[4] == 'r' ? 4 : c[4] == 'b' ? 3 : 2) : 0);
        }
    }
    FILE* f = fopen(rom.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(image.data(), 1, image.size(), f), image.size());
    fclose(f);
    std::remove(journal_mm4.c_str());
    std::remove(journal.c_str());
    plateforme::ecrire_env("FA_ROM", "/nonexistent/cfortea.bin");
    plateforme::ecrire_env("MM4_ROM", rom.c_str());
    plateforme::ecrire_env("MM4_JOURNAL", journal_mm4.c_str());
    plateforme::ecrire_env("TALMERE_JOURNAL", journal.c_str());

    Programme g;
    hote::vider_anneau(anneau_programme);
    const char* argv[] = {TALMERE_EXE, nullptr};
    ASSERT_TRUE(plateforme::lancer_processus(TALMERE_EXE, argv, nullptr, &g.vers, &g.depuis, &g.p));
    plateforme::lancer_thread(banc::lire_enfant, &g);
    auto envoyer = [&](const std::string& texte) { plateforme::ecrire_vers_enfant(g.vers, texte.c_str()); };

    envoyer("uci\nsetoption name Vitesse value maximum\nisready\n");
    ASSERT_TRUE(banc::lire_anneau(anneau_programme, "readyok", 60.0, &t));
    EXPECT_EQ(banc::chercher(t, "MM IV : pas de ROM utilisable"), -1);

    for (size_t n = 0; n < coups.size(); ++n) {
        const Partie& p = PARTIES[n];
        envoyer("ucinewgame\n");
        std::string position = p.depart;
        for (size_t ply = 0; ply < coups[n].size(); ++ply) {
            const std::string& attendu = coups[n][ply];
            if ((ply % 2 == 0) == (p.machine_premiere != 0)) {
                const std::string ou = "partie " + std::to_string(n + 1) + ", demi-coup " + std::to_string(ply + 1);
                // A clock no set-up runs out of, however loaded the host: the GUI's
                // "stop" ends the go once the machine reports its search.
                const size_t avant = lire_fichier(journal_mm4).size();
                envoyer(position + "\ngo movetime 15000\n");
                bool cherche = false;
                for (int i = 0; i < 3000 && !cherche; ++i) {
                    plateforme::dormir_ms(5);
                    const std::string j = lire_fichier(journal_mm4);
                    cherche = j.size() > avant && j.find("> info depth ", avant) != std::string::npos;
                }
                ASSERT_TRUE(cherche) << ou;
                envoyer("stop\n");
                ASSERT_TRUE(banc::lire_anneau(anneau_programme, "bestmove", 30.0, &t)) << ou;
                ASSERT_EQ(std::string(t.lignes[t.nb - 1]), "bestmove " + attendu) << ou;
                const int i = banc::chercher(t, "[2] Mephisto MM IV (v7.10)");
                ASSERT_GE(i, 0) << ou;
                char propose[16] = "", eval[16] = "";
                int prof = -1;
                const char* apres = strstr(t.lignes[i], "(v7.10)") + 7;
                ASSERT_EQ(sscanf(apres, "%15s eval %15s prof %d", propose, eval, &prof), 3) << t.lignes[i];
                EXPECT_EQ(propose, attendu) << t.lignes[i];
                EXPECT_NE(strstr(t.lignes[i], "<- retenu"), nullptr) << t.lignes[i];
                // The firmware's score cell holds the low byte of 16 x depth, in 1/256 pawn.
                ASSERT_GE(prof, 1) << t.lignes[i];
                char eval_attendue[16];
                snprintf(eval_attendue, sizeof eval_attendue, "%+.2f",
                         static_cast<int>((16 * prof & 0xFF) * 100 / 256.0 + 0.5) / 100.0);
                EXPECT_STREQ(eval, eval_attendue) << t.lignes[i];
            }
            position += ply == 0 ? " moves " : " ";
            position += attendu;
        }
        // One full set-up per game, then single moves.
        EXPECT_EQ(essais::compter_motif(lire_fichier(journal_mm4), "partie remise en place ("), n + 1) << lire_fichier(journal_mm4);
    }

    envoyer("quit\n");
    for (int i = 0; i < 5000 && !g.fini; ++i) plateforme::dormir_ms(1);
    EXPECT_TRUE(g.fini);
    plateforme::fermer_vers_enfant(g.vers);
    plateforme::tuer_processus(&g.p);
    while (!g.fini) plateforme::dormir_ms(1);
    fclose(g.depuis);

    const std::string mm4 = lire_fichier(journal_mm4);
    EXPECT_NE(mm4.find("vitesse : maximum"), std::string::npos) << mm4;
    EXPECT_EQ(essais::compter_motif(mm4, " : MM IV v7.10, niveau 9 (analyse), instantane garde"), 1u) << mm4;
    EXPECT_EQ(mm4.find("COUP DE SECOURS"), std::string::npos) << mm4;
    EXPECT_EQ(mm4.find("non pris"), std::string::npos) << mm4;
    std::remove(rom.c_str());
}

}  // namespace
