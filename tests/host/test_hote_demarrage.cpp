// The lazy start with modules that fail it: one never says "uciok", one row
// has no module at all; the third plays alone.
#include <gtest/gtest.h>

#include <cstring>

#include "banc.h"
#include "factices.h"
#include "hote.h"

namespace hote {
CanalMachine canaux[NB_MACHINES] = {
    {"Novag Constellation Forte A", "Forte A", "FA_JOURNAL", factice::entree_0, &factice::factices[0].coq.flux_entree,
     &factice::factices[0].coq.flux_sortie},
    {"Mephisto MM IV (v7.10)", "MM IV", "MM4_JOURNAL", nullptr, nullptr, nullptr},
    {"Fidelity Par Excellence", "Par Excellence", "PAREX_JOURNAL", factice::entree_2,
     &factice::factices[2].coq.flux_entree, &factice::factices[2].coq.flux_sortie},
};
}  // namespace hote

namespace {

TEST(HoteDemarrage, FailingModulesAreBenchedAndTheRestPlays)
{
    factice::factices[0].sans_uciok = 1;
    factice::regler(2, factice::REPONDRE, "g1f3");
    hote::delai_uciok = 0.4;
    hote::delai_readyok = 0.4;
    banc::demarrer("hote_demarrage_journal");
    banc::Transcription t;
    double debut = plateforme::horloge();
    banc::envoyer("isready");
    ASSERT_TRUE(banc::lire_jusqu_a("readyok", 10.0, &t));
    EXPECT_LT(plateforme::horloge() - debut, 5.0);
    // The arbiter's text of several lines arrives as one line.
    ASSERT_EQ(t.nb, 2);
    EXPECT_STREQ(t.lignes[0],
                 "info string Stockfish 18 : reseaux NNUE introuvables a cote du programme (ligne 1 ligne 2  ERROR: x )");
    EXPECT_TRUE(banc::journal_contient("Mephisto MM IV (v7.10) : pas de module dans ce programme"));
    EXPECT_TRUE(banc::journal_contient("Novag Constellation Forte A : ne repond pas"));
    EXPECT_TRUE(banc::journal_contient("Mephisto MM IV (v7.10) : ne repond pas"));
    EXPECT_FALSE(banc::journal_contient("Fidelity Par Excellence : ne repond pas"));
    // Only rows with a module get a journal variable.
    EXPECT_EQ(plateforme::lire_env("MM4_JOURNAL"), nullptr);

    for (int n = 0; n < 2; ++n) {
        banc::envoyer("go movetime 500");
        ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 5.0, &t));
        EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove g1f3");
        EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 1 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
        EXPECT_GE(banc::chercher(t, "info string   [2] Mephisto MM IV (v7.10)       -     eval ?      prof 0     0.0 s"), 0);
        EXPECT_GE(banc::chercher(t, "info multipv 3 depth 1 score cp 0 time 0 pv 0000"), 0);
        // The arbiter's variation with a line break inside stays one line.
        EXPECT_GE(banc::chercher(t, " pv g1f3 e7e5"), 0);
        EXPECT_EQ(banc::chercher(t, "info depth 7 score cp 12 time "), t.nb - 2);
        for (int i = 0; i < t.nb; ++i) EXPECT_NE(strncmp(t.lignes[i], "e7e5", 4), 0);
    }
    EXPECT_EQ(factice::factices[0].nb_go.load(), 0);
    EXPECT_EQ(factice::factices[2].nb_go.load(), 2);
    // The dead machine still hears about the speed and new games.
    banc::envoyer("ucinewgame");
    ASSERT_TRUE(banc::pret());
    EXPECT_TRUE(factice::attendre_lignes(0, 4, 5.0));
    char lignes[4096];
    factice::lignes_recues(0, lignes, sizeof lignes);
    EXPECT_STREQ(lignes, "uci|isready|setoption name Vitesse value 3.2143|ucinewgame|");
}

TEST(HoteDemarrage, AnIllegalArbiterMoveIsReplacedByTheRescueMove)
{
    hote::delai_uciok = 0.4;
    hote::delai_readyok = 0.4;
    banc::demarrer("hote_demarrage_journal");
    ASSERT_TRUE(banc::pret());
    banc::Transcription t;
    factice::regler(2, factice::REPONDRE, "h2h5");
    banc::envoyer("position fen 7k/8/8/8/8/8/8/K7 w - - 0 1");
    banc::envoyer("go movetime 500");
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 5.0, &t));
    // King a1 to b2 is the rescue rule's choice: nearest to the centre.
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove a1b2");
    EXPECT_GE(banc::chercher(t, "0 machine(s), 0 proposition(s) distincte(s) [secours]"), 0);
    EXPECT_GE(banc::chercher(t, "info multipv 1 depth 3 score cp 12 time "), 0);
    EXPECT_NE(strstr(t.lignes[banc::chercher(t, "info multipv 1 ")], " pv a1b2"), nullptr);
    EXPECT_TRUE(banc::journal_contient("Stockfish : coup illegal ecarte (e2e5)"));
}

}  // namespace
