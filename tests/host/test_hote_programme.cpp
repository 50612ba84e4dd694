// The built program over its standard input and output, as a GUI runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "coquille.h"
#include "hote.h"
#include "processus.h"
#include "transcription.h"

namespace hote {
CanalMachine canaux[NB_MACHINES] = {};
}  // namespace hote

namespace {

using banc::chercher;
using banc::Transcription;

hote::AnneauLignes anneau_programme;

struct Programme : banc::Enfant {
    Programme() { sortie = &anneau_programme; }
    char journal[1100] = "";
};

// Runs the program through sh only to learn its exit status, printed after
// it as "statut N"; `cible` is TALMERE_CIBLE (null: unset).
void lancer(Programme& g, const char* cible = nullptr)
{
    static int numero = 0;
    snprintf(g.journal, sizeof g.journal, "%s/hote_programme_%ld_%d.txt", TALMERE_DOSSIER_ESSAIS,
             plateforme::id_processus(), ++numero);
    std::remove(g.journal);
    plateforme::ecrire_env("TALMERE_JOURNAL", g.journal);
    hote::vider_anneau(anneau_programme);
    const char* argv[] = {"sh", "-c",
                          "if [ -n \"$1\" ]; then TALMERE_CIBLE=$1; export TALMERE_CIBLE; else unset TALMERE_CIBLE; fi; "
                          "\"$0\"; echo \"statut $?\"",
                          TALMERE_EXE, cible ? cible : "", nullptr};
    ASSERT_TRUE(plateforme::lancer_processus("/bin/sh", argv, nullptr, &g.vers, &g.depuis, &g.p));
    plateforme::lancer_thread(banc::lire_enfant, &g);
}

void envoyer(Programme& g, const char* texte) { plateforme::ecrire_vers_enfant(g.vers, texte); }

void fermer_entree(Programme& g)
{
    fclose(g.vers);
    g.vers = nullptr;
}

void finir(Programme& g)
{
    if (g.vers) fermer_entree(g);
    plateforme::tuer_processus(&g.p);
    while (!g.fini) plateforme::dormir_ms(1);
    fclose(g.depuis);
}

int lire_jusqu_a(const char* prefixe, double secondes, Transcription* t)
{
    return banc::lire_anneau(anneau_programme, prefixe, secondes, t);
}

int journal_contient(const Programme& g, const char* morceau)
{
    FILE* f = fopen(g.journal, "rb");
    if (!f) return 0;
    static char ligne[8192];
    int trouve = 0;
    while (!trouve && fgets(ligne, sizeof ligne, f)) trouve = strstr(ligne, morceau) != nullptr;
    fclose(f);
    return trouve;
}

Transcription t;

TEST(HoteProgramme, UciLinesAndNothingStartsBeforeIsready)
{
    Programme g;
    lancer(g);
    envoyer(g, "uci\nsetoption name Vitesse value x2\n  position startpos moves e2e4 \nucinewgame\nuci\n");
    const char* attendu[] = {
        "id name Brennoch Talmere ZD v3 KJ UCI",
        "id author O. Varnholt, B. Tellerup, I. et M. Quendal ; arbitre Stockfish 18",
        "option name Vitesse type combo default x1 var maximum var x1 var x2 var x4 var x5 var x10 var x20 var x50",
        "option name TempsCible type spin default 15 min 5 max 600",
        "uciok",
    };
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(lire_jusqu_a("uciok", 10.0, &t));
        ASSERT_EQ(t.nb, 5);
        for (int i = 0; i < 5; ++i) EXPECT_STREQ(t.lignes[i], attendu[i]);
    }
    plateforme::dormir_ms(200);
    EXPECT_TRUE(journal_contient(g, "< uci"));
    EXPECT_TRUE(journal_contient(g, "> uciok"));
    EXPECT_TRUE(journal_contient(g, "< position startpos moves e2e4"));
    EXPECT_FALSE(journal_contient(g, "pret en"));
    EXPECT_FALSE(journal_contient(g, "vitesse des machines"));
    envoyer(g, "   isready\t\n");
    ASSERT_TRUE(lire_jusqu_a("readyok", 30.0, &t));
    EXPECT_TRUE(journal_contient(g, "pret en"));
    EXPECT_TRUE(journal_contient(g, "vitesse des machines : acceleree (6.4286)"));
    double debut = plateforme::horloge();
    envoyer(g, "quit\n");
    ASSERT_TRUE(lire_jusqu_a("statut", 5.0, &t));
    EXPECT_STREQ(t.lignes[t.nb - 1], "statut 0");
    EXPECT_LT(plateforme::horloge() - debut, 3.0);
    finir(g);
}

TEST(HoteProgramme, TempsCibleDefaultComesFromTheEnvironment)
{
    struct Cas {
        const char* cible;
        const char* ligne;
    } cas[] = {
        {nullptr, "option name TempsCible type spin default 15 min 5 max 600"},
        {"30", "option name TempsCible type spin default 30 min 5 max 600"},
        {"7.9", "option name TempsCible type spin default 7 min 5 max 600"},
        {"2", "option name TempsCible type spin default 5 min 5 max 600"},
        {"nan", "option name TempsCible type spin default 15 min 5 max 600"},
        {"1e300", "option name TempsCible type spin default 600 min 5 max 600"},
    };
    for (const Cas& c : cas) {
        Programme g;
        lancer(g, c.cible);
        envoyer(g, "uci\n");
        ASSERT_TRUE(lire_jusqu_a("uciok", 10.0, &t));
        ASSERT_EQ(t.nb, 5);
        EXPECT_STREQ(t.lignes[3], c.ligne) << (c.cible ? c.cible : "(unset)");
        // End of input ends the program too.
        fermer_entree(g);
        ASSERT_TRUE(lire_jusqu_a("statut", 5.0, &t));
        EXPECT_STREQ(t.lignes[t.nb - 1], "statut 0");
        finir(g);
    }
}

TEST(HoteProgramme, EveryGoIsAnswered)
{
    Programme g;
    lancer(g);
    envoyer(g, "position startpos moves e2e4\ngo movetime 300\n");
    ASSERT_TRUE(lire_jusqu_a("bestmove", 30.0, &t));
    EXPECT_STRNE(t.lignes[t.nb - 1], "bestmove 0000");
    EXPECT_GE(chercher(t, "info string Talmere ZD : "), 0);

    envoyer(g, "go infinite\nstop\n");
    ASSERT_TRUE(lire_jusqu_a("bestmove", 10.0, &t));

    // Within the GUI's clock: of 5 s, the front end spends little more than its
    // arbiter's second, which leaves room for a loaded host.
    double debut = plateforme::horloge();
    envoyer(g, "go wtime 5000 btime 5000\n");
    ASSERT_TRUE(lire_jusqu_a("bestmove", 10.0, &t));
    EXPECT_LT(plateforme::horloge() - debut, 5.0);

    envoyer(g, "go infinite\n");
    EXPECT_FALSE(lire_jusqu_a("bestmove", 0.5, &t));
    envoyer(g, "stop\n");
    ASSERT_TRUE(lire_jusqu_a("bestmove", 10.0, &t));

    // Input that ends during a go: the go is answered, then the program ends.
    envoyer(g, "go movetime 1000\n");
    fermer_entree(g);
    ASSERT_TRUE(lire_jusqu_a("bestmove", 10.0, &t));
    ASSERT_TRUE(lire_jusqu_a("statut", 10.0, &t));
    EXPECT_STREQ(t.lignes[t.nb - 1], "statut 0");
    EXPECT_TRUE(journal_contient(g, "< go movetime 300"));
    EXPECT_TRUE(journal_contient(g, "coup ["));
    EXPECT_TRUE(journal_contient(g, " MM IV="));
    EXPECT_TRUE(journal_contient(g, " | SF "));
    EXPECT_TRUE(journal_contient(g, "> bestmove "));
    finir(g);
}

// Built without ROM images, no machine runs: the GUI is told once for each,
// and the moves come from the arbiter (or the rescue rule), never from a
// machine's rescue move.
TEST(HoteProgramme, WithoutRomImagesNoMachineProposes)
{
    Programme g;
    lancer(g);
    envoyer(g, "isready\n");
    ASSERT_TRUE(lire_jusqu_a("readyok", 30.0, &t));
    const int sans_rom = banc::compter(t, " : pas de ROM utilisable, la machine ne propose pas de coup (");
    if (sans_rom < hote::NB_MACHINES) {
        finir(g);
        GTEST_SKIP() << "this build has built-in images";
    }
    EXPECT_EQ(sans_rom, hote::NB_MACHINES);
    EXPECT_GE(chercher(t, "info string Novag Constellation Forte A : pas de ROM utilisable, la machine ne propose pas "
                          "de coup (ROM illisible : roms/cfortea.bin)"),
              0);
    for (int n = 0; n < 2; ++n) {
        envoyer(g, "position startpos moves e2e4\ngo movetime 1500\n");
        ASSERT_TRUE(lire_jusqu_a("bestmove", 30.0, &t));
        EXPECT_STRNE(t.lignes[t.nb - 1], "bestmove 0000");
        EXPECT_GE(chercher(t, "info string Talmere ZD : 0 machine(s), 0 proposition(s) distincte(s) [secours]"), 0);
        EXPECT_EQ(banc::compter(t, "pas de ROM utilisable"), 0) << "told once";
        EXPECT_GE(chercher(t, "info string   [1] Novag Constellation Forte A  -     eval ?"), 0);
    }
    finir(g);
}

// An arbiter that starts but never answers "uci" costs its wait once, at the
// lazy start: the gos after it keep to a short clock. A start tried again
// inside a go waits at most 2 s; waiting for "uciok" as the lazy start does
// (5 s) would overrun the clock of 5 s.
TEST(HoteProgramme, AHungArbiterCostsNoMove)
{
    plateforme::ecrire_env("TALMERE_STOCKFISH", FAUX_MOTEUR);
    plateforme::ecrire_env("FAUX_UCI", "0");
    Programme g;
    lancer(g);
    plateforme::effacer_env("TALMERE_STOCKFISH");
    plateforme::effacer_env("FAUX_UCI");
    envoyer(g, "isready\n");
    ASSERT_TRUE(lire_jusqu_a("readyok", 30.0, &t));
    EXPECT_GE(chercher(t, " ne repond pas a uci"), 0);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        double debut = plateforme::horloge();
        envoyer(g, "position startpos\ngo wtime 5000 btime 5000\n");
        ASSERT_TRUE(lire_jusqu_a("bestmove", 10.0, &t));
        // The GUI's clock itself.
        EXPECT_LT(plateforme::horloge() - debut, 5.0);
        EXPECT_STRNE(t.lignes[t.nb - 1], "bestmove 0000");
    }
    finir(g);
}

TEST(HoteProgramme, QuitDuringAGoEndsAtOnce)
{
    Programme g;
    lancer(g);
    envoyer(g, "isready\n");
    ASSERT_TRUE(lire_jusqu_a("readyok", 30.0, &t));
    envoyer(g, "go infinite\n");
    plateforme::dormir_ms(200);
    double debut = plateforme::horloge();
    envoyer(g, "quit\n");
    ASSERT_TRUE(lire_jusqu_a("statut", 10.0, &t));
    // At once, not at the end of an infinite go; loose for a loaded machine.
    EXPECT_LT(plateforme::horloge() - debut, 3.0);
    EXPECT_STREQ(t.lignes[t.nb - 1], "statut 0");
    EXPECT_EQ(chercher(t, "bestmove"), -1);
    EXPECT_TRUE(journal_contient(g, "< quit"));
    finir(g);
}

TEST(HoteProgramme, UnplayablePositionsGetOneLine)
{
    const char* positions[] = {
        "position startpos moves e2e5",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
        "position startpos moves f2f3 e7e5 g2g4 d8h4",
        "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1",
    };
    Programme g;
    lancer(g);
    envoyer(g, "isready\n");
    ASSERT_TRUE(lire_jusqu_a("readyok", 30.0, &t));
    for (const char* p : positions) {
        char lignes[256];
        snprintf(lignes, sizeof lignes, "%s\ngo movetime 300\nisready\n", p);
        envoyer(g, lignes);
        ASSERT_TRUE(lire_jusqu_a("readyok", 10.0, &t));
        ASSERT_EQ(t.nb, 2) << p;
        EXPECT_STREQ(t.lignes[0], "bestmove 0000") << p;
    }
    finir(g);
}

}  // namespace
