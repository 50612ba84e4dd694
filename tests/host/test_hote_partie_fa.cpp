// Whole games through the built program, as a GUI plays them, with the Forte A
// row running the stand-in firmware whose script fixes the machine's moves.
#include <gtest/gtest.h>

#include <atomic>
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

// The reader thread fills this ring through Programme's `sortie`, while the test takes lines out
// of it with lire_anneau.
hote::AnneauLignes anneau_programme;
Transcription t;

struct Programme : banc::Enfant {
    // `sortie` has to be set before the reader thread is given the object, so the constructor does
    // it.
    Programme() { sortie = &anneau_programme; }
};

struct Partie {
    const char* coups;  // every half-move from the start position
    // Non-zero when the machine plays the even plies, counted from 0; zero when it plays the odd
    // ones.
    int machine_blanche;
    // Sent unchanged for each machine move of the game, so one game runs on a fixed move time and
    // the other on a clock.
    const char* go;
};

// The machine castles (e1g1, e8g8) and captures (g5f6, d1f3, b4c3 with check).
const Partie PARTIES[] = {
    {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 d2d3 d7d6 c1g5 h7h6 g5f6 d8f6 b1c3 c8g4 c3d5 f6d8 c2c3 e8g8 "
     "h2h3 g4f3 d1f3",
     1, "go movetime 3000"},
    {"d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 d1c2 e8g8 a2a3 b4c3 c2c3 b7b6 c1g5 c8b7 e2e3 d7d6 g1f3 b8d7", 0,
     "go wtime 30000 btime 30000"},
};

// Lines come back without their newline. A last line that has none is still examined, and an empty
// text gives an empty vector.
std::vector<std::string> lignes_avec(const std::string& texte, const char* morceau)
{
    std::vector<std::string> v;
    size_t debut = 0;
    while (debut < texte.size()) {
        size_t fin = texte.find('\n', debut);
        if (fin == std::string::npos) fin = texte.size();
        std::string l = texte.substr(debut, fin - debut);
        if (l.find(morceau) != std::string::npos) v.push_back(l);
        debut = fin + 1;
    }
    return v;
}

// The firmware's score cells hold 0x80, 4 x depth: 1/256 pawn above 0x8000.
int cp_du_firmware(int profondeur) { return static_cast<int>(4 * profondeur * 100 / 256.0 + 0.5); }

// The report of one go whose only proposal is the machine's `coup`.
void verifier_rapport(const Transcription& tr, const char* coup, const std::string& ou)
{
    // A fatal assertion only leaves this helper, not the test that called it, so the caller has to
    // check HasFatalFailure() afterwards.
    ASSERT_GE(banc::chercher(tr, "info string Talmere ZD : 1 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0)
        << ou;
    const char* debut_fa = "info string   [1] Novag Constellation Forte A  ";
    int i = banc::chercher(tr, debut_fa);
    ASSERT_GE(i, 0) << ou;
    const char* ligne = tr.lignes[i];
    char propose[16] = "", eval[16] = "";
    int prof = -1;
    // Parsing starts just past the fixed prefix. The width 15 leaves room for the terminator in
    // the 16-byte buffers.
    ASSERT_EQ(sscanf(ligne + strlen(debut_fa), "%15s eval %15s prof %d", propose, eval, &prof), 3) << ligne;
    EXPECT_STREQ(propose, coup) << ligne;
    EXPECT_NE(strstr(ligne, "<- retenu"), nullptr) << ligne;
    // A depth the firmware reached while thinking, and the score that goes with it.
    ASSERT_GE(prof, 1) << ligne;
    ASSERT_LE(prof, 40) << ligne;
    // The expected score is derived from the reported depth, so the two must belong together.
    // Depth 16 gives 4 * 16 * 100 / 256 = 25 centipawns, printed "+0.25"; depth 40 gives 62.5,
    // rounded to 63.
    const int cp = cp_du_firmware(prof);
    char eval_attendue[16];
    snprintf(eval_attendue, sizeof eval_attendue, "%+.2f", cp / 100.0);
    EXPECT_STREQ(eval, eval_attendue) << ligne;

    int j = banc::chercher(tr, "info multipv 2 ");
    ASSERT_GE(j, 0) << ou;
    int prof2 = -1, cp2 = 0;
    char pv[16] = "";
    // `%*d` reads the time without storing it, so three conversions are counted, not four. Depth,
    // score and move must then agree with the report line above.
    ASSERT_EQ(sscanf(tr.lignes[j], "info multipv 2 depth %d score cp %d time %*d pv %15s", &prof2, &cp2, pv), 3)
        << tr.lignes[j];
    EXPECT_EQ(prof2, prof) << tr.lignes[j];
    EXPECT_EQ(cp2, cp) << tr.lignes[j];
    EXPECT_STREQ(pv, coup) << tr.lignes[j];
}

TEST(HotePartieFa, ScriptedGamesArePlayedMoveForMove)
{
    // The script must be a legal game, or a mismatch would blame the product.
    std::vector<std::vector<std::string>> coups;
    for (const Partie& p : PARTIES) {
        coups.push_back(mots(p.coups));
        regles::Echiquier e;
        regles::position_initiale(e);
        for (const std::string& c : coups.back()) {
            regles::Coup coup;
            ASSERT_TRUE(regles::trouver_coup(e, c.c_str(), &coup)) << c;
            regles::jouer_coup(e, coup);
        }
    }

    // The process id in the file names keeps test processes running at the same time off each
    // other's files.
    const long pid = plateforme::id_processus();
    const std::string dossier = TALMERE_DOSSIER_ESSAIS;
    const std::string rom = dossier + "/partie_fa_rom_" + std::to_string(pid) + ".bin";
    const std::string journal_fa = dossier + "/partie_fa_journal_" + std::to_string(pid) + ".txt";
    const std::string journal = dossier + "/partie_fa_talmere_" + std::to_string(pid) + ".txt";

    std::string image = lire_fichier(std::string(FA_FIRMWARE_DIR) + "/fa_firmware.bin");
    // With exactly 64 KB, an index into the image covers 0x0000 to 0xFFFF, which keeps the script
    // written from 0xF100 inside it.
    ASSERT_EQ(image.size(), 65536u);
    // Each machine move is keyed by its ply: the two games never share one.
    size_t k = 0xF100;
    for (size_t n = 0; n < coups.size(); ++n)
        for (size_t ply = 0; ply < coups[n].size(); ++ply) {
            // Keeps only the machine's plies. In the first game it is White and gets 0, 2, 4...;
            // in the second it is Black and gets 1, 3, 5..., which is why no key occurs twice.
            if ((ply % 2 == 0) != (PARTIES[n].machine_blanche != 0)) continue;
            // Entries take four bytes, so the last one allowed starts at 0xF1F8 and ends at
            // 0xF1FB.
            ASSERT_LT(k, 0xF1FCu);
            const char* c = coups[n][ply].c_str();
            // An entry is ply, from square, to square, zero. Castling is given by the king's
            // squares alone, e1 and g1 for "e1g1".
            image[k++] = static_cast<char>(ply);
            image[k++] = static_cast<char>(case_de(c));
            image[k++] = static_cast<char>(case_de(c + 2));
            image[k++] = 0;
        }
    FILE* f = fopen(rom.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(image.data(), 1, image.size(), f), image.size());
    fclose(f);
    // The checks below count journal lines, so leftovers under the same names would falsify them.
    std::remove(journal_fa.c_str());
    std::remove(journal.c_str());
    // The child takes its environment at launch, so these must be set before lancer_processus.
    plateforme::ecrire_env("FA_ROM", rom.c_str());
    plateforme::ecrire_env("FA_JOURNAL", journal_fa.c_str());
    plateforme::ecrire_env("TALMERE_JOURNAL", journal.c_str());

    const double debut = plateforme::horloge();
    Programme g;
    hote::vider_anneau(anneau_programme);
    const char* argv[] = {TALMERE_EXE, nullptr};
    ASSERT_TRUE(plateforme::lancer_processus(TALMERE_EXE, argv, nullptr, &g.vers, &g.depuis, &g.p));
    plateforme::lancer_thread(banc::lire_enfant, &g);
    auto envoyer = [&](const std::string& texte) { plateforme::ecrire_vers_enfant(g.vers, texte.c_str()); };

    // The speed is chosen before "isready", and "readyok" is awaited before the first game, so
    // boot time is measured apart from the games.
    envoyer("uci\nsetoption name Vitesse value maximum\nisready\n");
    ASSERT_TRUE(banc::lire_anneau(anneau_programme, "readyok", 30.0, &t));
    const double pret = plateforme::horloge();

    for (size_t n = 0; n < coups.size(); ++n) {
        const Partie& p = PARTIES[n];
        envoyer("ucinewgame\n");
        // Grows by one move per ply and is sent whole each time, as in "position startpos moves
        // e2e4 e7e5" before the machine's second move as White.
        std::string position = "position startpos";
        for (size_t ply = 0; ply < coups[n].size(); ++ply) {
            const std::string& attendu = coups[n][ply];
            if ((ply % 2 == 0) == (p.machine_blanche != 0)) {
                std::string ou = "partie " + std::to_string(n + 1) + ", demi-coup " + std::to_string(ply + 1);
                envoyer(position + "\n" + p.go + "\n");
                ASSERT_TRUE(banc::lire_anneau(anneau_programme, "bestmove", 20.0, &t)) << ou;
                // lire_anneau stops at the line it was asked for, so the last line of the
                // transcript is the answer.
                ASSERT_EQ(std::string(t.lignes[t.nb - 1]), "bestmove " + attendu) << ou;
                verifier_rapport(t, attendu.c_str(), ou);
                if (HasFatalFailure()) return;
            }
            position += ply == 0 ? " moves " : " ";
            position += attendu;
        }
        // Only the first move of each game needs the full set-up; the others go in as single moves.
        const std::string fa = lire_fichier(journal_fa);
        std::vector<std::string> remises = lignes_avec(fa, "partie remise en place (");
        // The journal covers the whole run, so the total is one after the first game and two after
        // the second.
        ASSERT_EQ(remises.size(), n + 1) << fa;
        // As White the machine is first asked with no move played; as Black, after its opponent's
        // first move.
        EXPECT_NE(remises[n].find(p.machine_blanche ? "(0 coups" : "(1 coups"), std::string::npos) << remises[n];
    }
    const double fin_parties = plateforme::horloge();

    envoyer("quit\n");
    // Gives "quit" up to about five seconds to end the program by itself; the check comes before
    // the kill, which would hide a program that ignored it.
    for (int i = 0; i < 5000 && !g.fini; ++i) plateforme::dormir_ms(1);
    EXPECT_TRUE(g.fini);
    plateforme::fermer_vers_enfant(g.vers);
    plateforme::tuer_processus(&g.p);
    while (!g.fini) plateforme::dormir_ms(1);
    // The reader thread uses this stream and `g` until `fini` is set, so closing comes after that
    // wait.
    fclose(g.depuis);

    const std::string fa = lire_fichier(journal_fa);
    EXPECT_NE(fa.find("vitesse : maximum"), std::string::npos) << fa;
    // Once for both games: a new game must not log this line again.
    EXPECT_EQ(lignes_avec(fa, " : Constellation Forte A, niveau infini").size(), 1u) << fa;
    EXPECT_EQ(fa.find("COUP DE SECOURS"), std::string::npos) << fa;
    EXPECT_EQ(fa.find("non pris"), std::string::npos) << fa;
    printf("boot %.2f s, games %.2f s\n", pret - debut, fin_parties - pret);
    // Only the ROM image is deleted; both journals stay in the test directory.
    std::remove(rom.c_str());
}

}  // namespace
