// Games through the built program, as a GUI plays them, with every machine
// that has a stand-in running it: the Forte A and the Par Excellence scripted
// to the same replies (castling, promotion and a FEN game with Black to move
// among them), the MM IV on its own stand-in when its row is live.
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

hote::AnneauLignes anneau_programme;
Transcription t;

struct Programme : banc::Enfant {
    Programme() { sortie = &anneau_programme; }
};

void ecrire_fichier(const std::string& chemin, const std::string& s) {
    FILE* f = std::fopen(chemin.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(s.data(), 1, s.size(), f), s.size());
    std::fclose(f);
}

using essais::case_de;
using essais::lire_fichier;

struct Reponse {
    int ply;
    const char* coup;
};

// Both stand-ins take their script as (ply, from, to, promotion) at 0xF100.
void scripter(std::string& image, size_t debut, const std::vector<Reponse>& script) {
    static const char lettres[] = "  nbrq";
    size_t k = debut;
    for (const Reponse& r : script) {
        const char* p = r.coup[4] ? std::strchr(lettres + 2, r.coup[4]) : nullptr;
        image[k++] = static_cast<char>(r.ply);
        image[k++] = static_cast<char>(case_de(r.coup));
        image[k++] = static_cast<char>(case_de(r.coup + 2));
        image[k++] = static_cast<char>(p ? p - lettres : 0);
    }
}

struct Tour {
    const char* position;
    const char* reponse;
    const char* go;
};

// Black's replies are the machines'; "moves" lists what the GUI holds. Each
// machine must take the GUI's move within its slice (a third of the clock less
// 1.3 s) less 0.4 s: clocks with room for a loaded host, longer for the FEN's
// set-up and for the move after it, where the MM IV answers late and shortens
// the Par Excellence's slice.
const Tour TOURS[] = {
    {"position startpos moves e2e4", "e7e5", "go movetime 5000"},
    {"position startpos moves e2e4 e7e5 g1f3", "b8c6", "go movetime 5000"},
    {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4", "g8f6", "go movetime 5000"},
    {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", "f8c5", "go movetime 5000"},
    {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3", "e8g8", "go movetime 5000"},
    {"position fen 8/P5k1/8/8/8/8/p5K1/8 b - - 0 1", "a2a1q", "go movetime 9000"},
    {"position fen 8/P5k1/8/8/8/8/p5K1/8 b - - 0 1 moves a2a1q a7a8n", "a1a8", "go movetime 9000"},
};

int legal(const char* ligne_position, const std::string& coup) {
    char copie[512];
    coquille::copier_borne(copie, sizeof copie, ligne_position);
    std::vector<const char*> mots;
    for (char* m = std::strtok(copie, " "); m; m = std::strtok(nullptr, " ")) mots.push_back(m);
    regles::Echiquier e;
    size_t i = 2;
    if (std::strcmp(mots[1], "fen") == 0) {
        std::vector<const char*> champs;
        while (i < mots.size() && std::strcmp(mots[i], "moves") != 0) champs.push_back(mots[i++]);
        if (!regles::lire_champs_fen(champs.data(), static_cast<int>(champs.size()), e)) return 0;
    } else {
        regles::position_initiale(e);
    }
    for (++i; i < mots.size(); ++i) {
        regles::Coup c;
        if (!regles::trouver_coup(e, mots[i], &c)) return 0;
        regles::jouer_coup(e, c);
    }
    regles::Coup c;
    return regles::trouver_coup(e, coup.c_str(), &c);
}

TEST(ParexTalmere, ScriptedGamesWithEveryStandIn) {
    for (const Tour& tr : TOURS) ASSERT_TRUE(legal(tr.position, tr.reponse)) << tr.position;

    const long pid = plateforme::id_processus();
    const std::string dossier = TALMERE_DOSSIER_ESSAIS;
    const std::string rom_fa = dossier + "/px_talmere_fa_" + std::to_string(pid) + ".bin";
    const std::string rom_px = dossier + "/px_talmere_px_" + std::to_string(pid) + ".bin";
    const std::string journal_px = dossier + "/px_talmere_journal_px_" + std::to_string(pid) + ".txt";
    const std::string journal = dossier + "/px_talmere_journal_" + std::to_string(pid) + ".txt";

    // Plies: 1, 3, 5, 7, 9 of the first game; 0 and 2 from the FEN.
    const std::vector<Reponse> script = {{1, "e7e5"}, {3, "b8c6"}, {5, "g8f6"}, {7, "f8c5"},
                                         {9, "e8g8"}, {0, "a2a1q"}, {2, "a1a8"}};
    std::string fa = lire_fichier(std::string(FA_FIRMWARE_DIR) + "/fa_firmware.bin");
    std::string px = lire_fichier(std::string(PAREX_FIRMWARE_DIR) + "/parex_firmware.bin");
    ASSERT_EQ(fa.size(), 65536u);
    ASSERT_EQ(px.size(), 32768u);
    scripter(fa, 0xF100, script);
    scripter(px, 0x7100, script);
    ecrire_fichier(rom_fa, fa);
    ecrire_fichier(rom_px, px);
    std::remove(journal_px.c_str());
    plateforme::ecrire_env("FA_ROM", rom_fa.c_str());
    plateforme::ecrire_env("PAREX_ROM", rom_px.c_str());
    plateforme::ecrire_env("PAREX_JOURNAL", journal_px.c_str());
    plateforme::ecrire_env("TALMERE_JOURNAL", journal.c_str());
#ifdef MM4_FIRMWARE_DIR
    plateforme::ecrire_env("MM4_ROM", (std::string(MM4_FIRMWARE_DIR) + "/mm4_firmware.bin").c_str());
#endif

    Programme g;
    hote::vider_anneau(anneau_programme);
    const char* argv[] = {TALMERE_EXE, nullptr};
    ASSERT_TRUE(plateforme::lancer_processus(TALMERE_EXE, argv, nullptr, &g.vers, &g.depuis, &g.p));
    plateforme::lancer_thread(banc::lire_enfant, &g);
    auto envoyer = [&](const std::string& texte) { plateforme::ecrire_vers_enfant(g.vers, texte.c_str()); };

    envoyer("uci\nsetoption name Vitesse value maximum\nisready\n");
    ASSERT_TRUE(banc::lire_anneau(anneau_programme, "readyok", 60.0, &t));

    int n = 0;
    for (const Tour& tr : TOURS) {
        if (n++ == 5) envoyer("ucinewgame\n");
        envoyer(std::string(tr.position) + "\n" + tr.go + "\n");
        ASSERT_TRUE(banc::lire_anneau(anneau_programme, "bestmove", 60.0, &t)) << tr.position;
        const std::string meilleur = t.lignes[t.nb - 1] + 9;
        int machines = 0, propositions = 0;
        const int r = banc::chercher(t, "info string Talmere ZD : ");
        ASSERT_GE(r, 0) << tr.position;
        ASSERT_EQ(std::sscanf(t.lignes[r], "info string Talmere ZD : %d machine(s), %d", &machines, &propositions), 2);
        const int i = banc::chercher(t, "info string   [3] Fidelity Par Excellence      ");
        ASSERT_GE(i, 0) << tr.position;
        // (A loaded host may force the move before the machine's first report: no depth then.)
        char propose[16] = "";
        ASSERT_EQ(std::sscanf(t.lignes[i] + std::strlen("info string   [3] Fidelity Par Excellence      "), "%15s",
                              propose),
                  1)
            << t.lignes[i];
        EXPECT_STREQ(propose, tr.reponse) << t.lignes[i];
        EXPECT_GE(banc::chercher(t, (std::string("info string   [1] Novag Constellation Forte A  ") + tr.reponse).c_str()),
                  0)
            << tr.position;
        EXPECT_TRUE(legal(tr.position, meilleur)) << meilleur;
        // The two scripted machines agree; only a third can bring the arbiter in.
        if (machines == 2) {
            EXPECT_EQ(meilleur, tr.reponse);
        }
        EXPECT_GE(machines, 2);
    }

    envoyer("quit\n");
    for (int i = 0; i < 5000 && !g.fini; ++i) plateforme::dormir_ms(1);
    EXPECT_TRUE(g.fini);
    plateforme::fermer_vers_enfant(g.vers);
    plateforme::tuer_processus(&g.p);
    while (!g.fini) plateforme::dormir_ms(1);
    std::fclose(g.depuis);

    const std::string j = lire_fichier(journal_px);
    EXPECT_EQ(j.find("COUP DE SECOURS"), std::string::npos) << j;
    EXPECT_NE(j.find("demarrage 1 : niveau 12 (analyse) regle, instantane garde"), std::string::npos) << j;
    // The first game went in move by move; only the FEN needed a set-up.
    size_t remises = 0;
    for (size_t p = j.find("partie remise en place ("); p != std::string::npos;
         p = j.find("partie remise en place (", p + 1))
        ++remises;
    EXPECT_EQ(remises, 1u) << j;
    EXPECT_NE(j.find("partie remise en place (0 coups, depuis une FEN)"), std::string::npos) << j;
    std::remove(rom_fa.c_str());
    std::remove(rom_px.c_str());
}

}  // namespace
