// The front end against three scripted modules on the real module shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "banc.h"
#include "factices.h"
#include "hote.h"

namespace hote {
CanalMachine canaux[NB_MACHINES] = {
    {"Novag Constellation Forte A", "Forte A", "FA_JOURNAL", factice::entree_0, &factice::factices[0].coq.flux_entree,
     &factice::factices[0].coq.flux_sortie},
    {"Mephisto MM IV (v7.10)", "MM IV", "MM4_JOURNAL", factice::entree_1, &factice::factices[1].coq.flux_entree,
     &factice::factices[1].coq.flux_sortie},
    {"Fidelity Par Excellence", "Par Excellence", "PAREX_JOURNAL", factice::entree_2,
     &factice::factices[2].coq.flux_entree, &factice::factices[2].coq.flux_sortie},
};
}  // namespace hote

namespace {

using banc::Transcription;

Transcription t;

// Each test starts from machines that answer at once, owe nothing and have
// no delay on record, in a new game at the start position.
void preparer()
{
    banc::demarrer("hote_machines_journal");
    for (int i = 0; i < hote::NB_MACHINES; ++i) factice::regler(i, factice::REPONDRE, "e2e4");
    ASSERT_TRUE(banc::pret());
    for (hote::CanalMachine& m : hote::canaux) {
        m.go_en_attente = 0;
        m.retard = 0.0;
    }
    banc::envoyer("ucinewgame");
    banc::envoyer("position startpos");
}

double servir(const char* go, double limite = 10.0)
{
    double debut = plateforme::horloge();
    banc::envoyer("%s", go);
    EXPECT_TRUE(banc::lire_jusqu_a("bestmove", limite, &t)) << go;
    return plateforme::horloge() - debut;
}

// Waits until machine i's reply ring holds a "bestmove" the front end has not taken.
int attendre_ligne_en_attente(int i, double secondes)
{
    hote::AnneauLignes& a = hote::reponses_machines[i];
    double fin = plateforme::horloge() + secondes;
    while (plateforme::horloge() < fin) {
        {
            plateforme::Garde g(a.verrou);
            for (int k = a.lecture; k != a.ecriture; k = (k + 1) % hote::NB_LIGNES_ANNEAU)
                if (strncmp(a.lignes[k], "bestmove", 8) == 0) return 1;
        }
        plateforme::dormir_ms(1);
    }
    return 0;
}

// The move time sent to machine i, which the time spent before the slices
// were computed shortens on a loaded host; the slices' arithmetic itself is
// checked exactly in the unit tests, and a wrong budget or share of it is
// off by far more than this room.
void go_recu_vers(int i, int attendu_ms)
{
    char go[256];
    factice::dernier_go(i, go, sizeof go);
    int ms = -1;
    ASSERT_EQ(sscanf(go, "go movetime %d", &ms), 1) << go;
    EXPECT_LE(ms, attendu_ms) << "machine " << i + 1;
    EXPECT_GE(ms, attendu_ms - 300) << "machine " << i + 1;
}

void go_recu(int i, const char* attendu)
{
    char go[256];
    factice::dernier_go(i, go, sizeof go);
    EXPECT_STREQ(go, attendu) << "machine " << i + 1;
}

TEST(HoteMachines, NothingStartsBeforeIsreadyThenEachModuleGetsTheDialogue)
{
    banc::demarrer("hote_machines_journal");
    banc::envoyer("uci");
    banc::envoyer("setoption name Vitesse value x2");
    banc::envoyer("position startpos moves e2e4");
    ASSERT_TRUE(banc::lire_jusqu_a("uciok", 5.0, &t));
    plateforme::dormir_ms(100);
    for (int i = 0; i < hote::NB_MACHINES; ++i) EXPECT_EQ(factice::factices[i].nb_lignes.load(), 0);
    ASSERT_TRUE(banc::pret());
    char lignes[4096];
    for (int i = 0; i < hote::NB_MACHINES; ++i) {
        EXPECT_TRUE(factice::attendre_lignes(i, 3, 5.0));
        factice::lignes_recues(i, lignes, sizeof lignes);
        EXPECT_STREQ(lignes, "uci|isready|setoption name Vitesse value 6.4286|");
    }
    char attendu[1200];
    snprintf(attendu, sizeof attendu, "%s/journaux/talmere_%ld_Par_Excellence.txt", hote::dossier_exe,
             plateforme::id_processus());
    const char* v = plateforme::lire_env("PAREX_JOURNAL");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, attendu);
    EXPECT_TRUE(banc::journal_contient("pret en "));
}

TEST(HoteMachines, SpeedFactorFollowsBothOptions)
{
    preparer();
    struct Cas {
        const char* cible;
        const char* vitesse;
        const char* envoye;
    } cas[] = {{"15", "x1", "3.2143"}, {"30", "x2", "6.2069"}, {"30", "maximum", "0.0000"}, {"15", "max", "0.0000"}};
    for (const Cas& c : cas) {
        banc::envoyer("setoption name TempsCible value %s", c.cible);
        banc::envoyer("setoption name Vitesse value %s", c.vitesse);
        int avant[hote::NB_MACHINES];
        for (int i = 0; i < hote::NB_MACHINES; ++i) avant[i] = factice::factices[i].nb_lignes;
        ASSERT_TRUE(banc::pret());
        for (int i = 0; i < hote::NB_MACHINES; ++i) {
            EXPECT_TRUE(factice::attendre_lignes(i, avant[i] + 2, 5.0));
            char v[64];
            factice::derniere_vitesse(i, v, sizeof v);
            EXPECT_STREQ(v, c.envoye) << c.cible << " " << c.vitesse;
        }
    }
    banc::envoyer("setoption name TempsCible value 15");
    banc::envoyer("setoption name Vitesse value x1");
    EXPECT_TRUE(banc::journal_contient("vitesse des machines : acceleree (3.2143), 4.67 s par machine pour 15 s par coup"));
    EXPECT_TRUE(banc::journal_contient("vitesse des machines : maximum (0.0000)"));
}

TEST(HoteMachines, ThreeAgreeingMachinesShareTheBudgetAndAreUnanimous)
{
    preparer();
    servir("go");
    for (int i = 0; i < 3; ++i) go_recu_vers(i, 4166);
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove e2e4");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 3 machine(s), 1 proposition(s) distincte(s) [unanime]"), 0);
    EXPECT_EQ(banc::compter(t, "  <- retenu"), 3);
    EXPECT_GE(banc::chercher(t, "info string   [1] Novag Constellation Forte A  e2e4  eval +0.31  prof 7 "), 0);
    EXPECT_GE(banc::chercher(t, "info multipv 2 depth 7 score cp 31 time "), 0);
    EXPECT_TRUE(banc::journal_contient("coup [unanime] Forte A=e2e4(7) MM IV=e2e4(7) Par Excellence=e2e4(7) -> e2e4"));
    EXPECT_TRUE(banc::journal_contient("(vise 15.00)"));
    char pos[256];
    factice::derniere_position(1, pos, sizeof pos);
    EXPECT_STREQ(pos, "position startpos");
}

TEST(HoteMachines, DisagreementGoesToTheArbiterAndIllegalProposalsAreDropped)
{
    preparer();
    factice::regler(1, factice::REPONDRE, "d2d4");
    servir("go movetime 500");
    EXPECT_GE(banc::chercher(t, "2 proposition(s) distincte(s) [arbitre]"), 0);
    EXPECT_TRUE(strcmp(t.lignes[t.nb - 1], "bestmove e2e4") == 0 || strcmp(t.lignes[t.nb - 1], "bestmove d2d4") == 0);

    factice::regler(0, factice::REPONDRE, "e2e5");
    factice::regler(1, factice::REPONDRE, "e2e4");
    servir("go movetime 500");
    EXPECT_GE(banc::chercher(t, "info string   coup illegal ecarte : Novag Constellation Forte A a propose e2e5"), 0);
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 2 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
    EXPECT_GE(banc::chercher(t, "info string   [1] Novag Constellation Forte A  -     eval +0.31 "), 0);
    EXPECT_TRUE(banc::journal_contient("Novag Constellation Forte A : coup illegal ecarte (e2e5)"));
    go_recu(0, "go movetime 300");
}

TEST(HoteMachines, ASecondBestmoveIsDrainedAndCountsNothing)
{
    preparer();
    factice::regler(1, factice::DEUX_REPONSES, "d2d4");
    servir("go movetime 500");
    factice::regler(1, factice::REPONDRE, "e2e4");
    ASSERT_TRUE(attendre_ligne_en_attente(1, 5.0));
    int avant = factice::factices[1].nb_go;
    servir("go movetime 500");
    EXPECT_EQ(factice::factices[1].nb_go, avant + 1);
    EXPECT_EQ(hote::canaux[1].go_en_attente, 0);
    EXPECT_GE(banc::chercher(t, "[unanime]"), 0);
}

TEST(HoteMachines, SilentOrLateMachinesAreStoppedGivenUpAndBenchedUntilTheyAnswer)
{
    preparer();
    factice::regler(1, factice::JAMAIS, "e2e4");
    factice::regler(2, factice::REPONDRE, "d2d4", 1300, 1);
    double duree = servir("go movetime 2000");
    EXPECT_LT(duree, 6.0);
    EXPECT_GE(banc::chercher(t, "1 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
    EXPECT_TRUE(banc::journal_contient("Mephisto MM IV (v7.10) : hors delai ("));
    EXPECT_TRUE(banc::journal_contient("Fidelity Par Excellence : hors delai ("));
    char lignes[4096];
    factice::lignes_recues(1, lignes, sizeof lignes);
    EXPECT_NE(strstr(lignes, "go movetime 300|stop|"), nullptr);

    // The late answer is drained at the next go; the silent one sits out.
    ASSERT_TRUE(attendre_ligne_en_attente(2, 5.0));
    factice::regler(2, factice::REPONDRE, "e2e4");
    int avant1 = factice::factices[1].nb_go, avant2 = factice::factices[2].nb_go;
    servir("go movetime 500");
    EXPECT_EQ(factice::factices[1].nb_go, avant1);
    EXPECT_EQ(factice::factices[2].nb_go, avant2 + 1);
    EXPECT_TRUE(banc::journal_contient("Mephisto MM IV (v7.10) : coup precedent pas fini, saute ce coup"));
    EXPECT_GE(banc::chercher(t, "2 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
}

TEST(HoteMachines, AGuiStopCutsATimedGoShortAndSkipsTheMachinesAfter)
{
    preparer();
    factice::regler(0, factice::SUR_STOP, "d2d4");
    int avant = factice::factices[1].nb_go;
    banc::envoyer("go");
    plateforme::dormir_ms(200);
    double debut = plateforme::horloge();
    banc::envoyer("stop");
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 10.0, &t));
    // Far below the go's 15 s: the machine and the arbiter's 1 s, with room for a loaded machine.
    EXPECT_LT(plateforme::horloge() - debut, 5.0);
    EXPECT_EQ(factice::factices[1].nb_go, avant);
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove d2d4");
    // The stop shortens the machines' turn, not the arbiter's time.
    int sf = banc::chercher(t, "info string   Stockfish 18 : d2d4, eval ");
    ASSERT_GE(sf, 0);
    EXPECT_NE(strstr(t.lignes[sf], "(1000 ms)"), nullptr) << t.lignes[sf];
}

TEST(HoteMachines, InfiniteGoWaitsForStopEvenWhenStopFollowsAtOnce)
{
    preparer();
    for (int i = 0; i < 3; ++i) factice::regler(i, factice::SUR_STOP, "e2e4");
    banc::envoyer("go infinite");
    EXPECT_FALSE(banc::lire_jusqu_a("bestmove", 0.4, &t));
    banc::envoyer("stop");
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 5.0, &t));
    go_recu(2, "go infinite");
    int sf = banc::chercher(t, "info string   Stockfish 18 : ");
    ASSERT_GE(sf, 0);
    EXPECT_NE(strstr(t.lignes[sf], "(1000 ms)"), nullptr) << t.lignes[sf];

    // Both lines in one write: the stop is read before the go is served.
    banc::envoyer_brut("go infinite\nstop\n");
    EXPECT_TRUE(banc::lire_jusqu_a("bestmove", 5.0, &t));

    // A go read right after the stop keeps its own full turn.
    for (int i = 0; i < 3; ++i) factice::regler(i, factice::REPONDRE, "e2e4");
    int avant = factice::factices[2].nb_go;
    banc::envoyer_brut("go infinite\nstop\ngo movetime 500\n");
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 5.0, &t));
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 5.0, &t));
    EXPECT_EQ(factice::factices[2].nb_go, avant + 2);
    EXPECT_GE(banc::chercher(t, "3 machine(s), 1 proposition(s) distincte(s) [unanime]"), 0);
}

// A machine that ignores "stop" is waited for 2.3 s after a GUI stop, and in
// infinite mode; then its move is given up.
TEST(HoteMachines, AMachineThatIgnoresStopIsGivenUpAfterItsLongWait)
{
    preparer();
    struct Cas {
        const char* go;
        int deuxieme;  // gos the second machine gets
    } const cas[] = {{"go", 0}, {"go infinite", 1}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.go);
        // It answers 4 s after its go, whatever comes.
        factice::regler(0, factice::REPONDRE, "d2d4", 4000, 1);
        int avant = factice::factices[1].nb_go;
        banc::envoyer("%s", c.go);
        ASSERT_TRUE(factice::attendre_lignes(0, factice::factices[0].nb_lignes + 2, 5.0));
        plateforme::dormir_ms(100);
        double debut = plateforme::horloge();
        banc::envoyer("stop");
        ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 20.0, &t));
        double attente = plateforme::horloge() - debut;
        EXPECT_GE(attente, 2.3);
        EXPECT_LT(attente, 10.0);
        EXPECT_EQ(factice::factices[1].nb_go, avant + c.deuxieme);
        EXPECT_GE(banc::chercher(t, "info string   [1] Novag Constellation Forte A  -     "), 0);
        EXPECT_TRUE(banc::journal_contient("Novag Constellation Forte A : hors delai ("));
        // Its late answer comes, to be drained at the next go.
        ASSERT_TRUE(attendre_ligne_en_attente(0, 10.0));
    }
    factice::regler(0, factice::REPONDRE, "e2e4");
    servir("go movetime 500");
    EXPECT_GE(banc::chercher(t, "3 machine(s), 1 proposition(s) distincte(s) [unanime]"), 0);
}

// The game's time bank through real gos: timed gos count, infinite ones and
// refused positions do not, and a new game empties it.
TEST(HoteMachines, TimeBankCountsTheGamesTimedMoves)
{
    preparer();
    servir("go movetime 500");
    EXPECT_TRUE(banc::journal_contient(" sur 1"));
    banc::envoyer("go infinite");
    plateforme::dormir_ms(100);
    banc::envoyer("stop");
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 10.0, &t));
    banc::envoyer("position startpos moves e2e5");
    servir("go movetime 500");
    banc::envoyer("position startpos");
    servir("go movetime 500");
    EXPECT_TRUE(banc::journal_contient(" sur 2"));
    EXPECT_FALSE(banc::journal_contient(" sur 3"));
    // Two quick moves against 15 s each: the next budget gains the most the bank gives.
    servir("go movetime 90000");
    EXPECT_TRUE(banc::journal_contient("(vise 18.00), moyenne "));
    banc::envoyer("ucinewgame");
    ASSERT_TRUE(banc::pret());
    EXPECT_TRUE(banc::journal_contient("banque de la partie : "));
    EXPECT_TRUE(banc::journal_contient(" s en moyenne sur 3 coups"));
    servir("go movetime 90000");
    EXPECT_TRUE(banc::journal_contient("(vise 15.00), moyenne "));
}

TEST(HoteMachines, BudgetFollowsTheGuiClock)
{
    preparer();
    servir("go wtime 300000 btime 300000 winc 2000 binc 2000");
    go_recu_vers(0, 3056);
    EXPECT_TRUE(banc::journal_contient("(vise 11.67)"));
    servir("go wtime 100000 movestogo 10");
    EXPECT_TRUE(banc::journal_contient("(vise 9.00)"));
    banc::envoyer("ucinewgame");
    ASSERT_TRUE(banc::pret());
    EXPECT_TRUE(banc::journal_contient("banque de la partie : "));
}

TEST(HoteMachines, AShortClockIsNeverOverrun)
{
    preparer();
    for (int i = 0; i < 3; ++i) factice::regler(i, factice::SUR_STOP, "e2e4");
    // Clocks of which the front end keeps its whole second in hand, the room a
    // loaded host needs (the half of a shorter clock is in the unit tests).
    struct Cas {
        const char* go;
        double pendule;
    } cas[] = {{"go wtime 3000 btime 3000", 3.0}, {"go wtime 2000 btime 90000", 2.0}};
    for (const Cas& c : cas) {
        double duree = servir(c.go);
        EXPECT_LT(duree, c.pendule) << c.go;
        EXPECT_EQ(strncmp(t.lignes[t.nb - 1], "bestmove ", 9), 0);
        EXPECT_STRNE(t.lignes[t.nb - 1], "bestmove 0000");
    }
    // An empty clock: answered at once, no machine asked and no search.
    int avant[hote::NB_MACHINES];
    for (int i = 0; i < hote::NB_MACHINES; ++i) avant[i] = factice::factices[i].nb_go;
    double duree = servir("go wtime 0");
    EXPECT_LT(duree, 2.0);
    EXPECT_EQ(strncmp(t.lignes[t.nb - 1], "bestmove ", 9), 0);
    EXPECT_STRNE(t.lignes[t.nb - 1], "bestmove 0000");
    for (int i = 0; i < hote::NB_MACHINES; ++i) EXPECT_EQ(factice::factices[i].nb_go, avant[i]) << "machine " << i + 1;
    const int sf = banc::chercher(t, "info string   Stockfish 18 : ");
    ASSERT_GE(sf, 0);
    EXPECT_NE(strstr(t.lignes[sf], ", prof 0 (0 ms)"), nullptr) << t.lignes[sf];
}

TEST(HoteMachines, PositionsTheFrontEndCannotTrustAreRefused)
{
    preparer();
    int avant = factice::factices[0].nb_go;
    banc::envoyer("position startpos moves e2e5");
    servir("go movetime 500");
    EXPECT_EQ(t.nb, 1);
    EXPECT_EQ(factice::factices[0].nb_go, avant);

    // A line cut by the read: the part that was read is a legal game, yet it
    // must not be played.
    static char ligne[12000];
    coquille::copier_borne(ligne, sizeof ligne, "position startpos moves");
    while (strlen(ligne) < 8191 - 20) coquille::ajouter_borne(ligne, sizeof ligne, " g1f3 g8f6 f3g1 f6g8");
    while (strlen(ligne) < 8191) coquille::ajouter_borne(ligne, sizeof ligne, " ");
    coquille::ajouter_borne(ligne, sizeof ligne, "e2e4 e7e5");
    banc::envoyer("%s", ligne);
    servir("go movetime 500");
    ASSERT_EQ(t.nb, 2);
    EXPECT_NE(strstr(t.lignes[0], "info string position refusee : ligne de plus de 8191 caracteres"), nullptr);
    EXPECT_STREQ(t.lignes[1], "bestmove 0000");
    EXPECT_EQ(factice::factices[0].nb_go, avant);
    EXPECT_TRUE(banc::journal_contient("ligne trop longue, coupee a 8191 caracteres : la position est refusee"));

    // A NUL byte does not hide the length of a line: its rest is no command.
    static char octets[9000];
    size_t n = 0;
    octets[n++] = 'x';
    octets[n++] = 0;
    while (n < 8191) octets[n++] = ' ';
    n += static_cast<size_t>(snprintf(octets + n, sizeof octets - n, "go wtime 2000 btime 2000\nisready\n"));
    banc::envoyer_octets(octets, n);
    ASSERT_TRUE(banc::lire_jusqu_a("readyok", 10.0, &t));
    EXPECT_EQ(t.nb, 1) << t.lignes[0];
    EXPECT_EQ(factice::factices[0].nb_go, avant);
    EXPECT_TRUE(banc::journal_contient("ligne trop longue, coupee a 8191 caracteres : la commande est ignoree"));
    // Blanks past the read's length are trimmed, not judged.
    coquille::copier_borne(ligne, sizeof ligne, "isready");
    while (strlen(ligne) < 9000) coquille::ajouter_borne(ligne, sizeof ligne, " ");
    banc::envoyer("%s", ligne);
    ASSERT_TRUE(banc::lire_jusqu_a("readyok", 10.0, &t));
    EXPECT_EQ(t.nb, 1);

    // A line of exactly 8191 characters is whole, and so is the line after it.
    coquille::copier_borne(ligne, sizeof ligne, "position startpos moves");
    while (strlen(ligne) < 8191 - 5) coquille::ajouter_borne(ligne, sizeof ligne, " ");
    coquille::ajouter_borne(ligne, sizeof ligne, " e2e4");
    ASSERT_EQ(strlen(ligne), 8191u);
    banc::envoyer("%s", ligne);
    for (int i = 0; i < 3; ++i) factice::regler(i, factice::REPONDRE, "e7e5");
    servir("go movetime 500");
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove e7e5");
    for (int i = 0; i < 3; ++i) factice::regler(i, factice::REPONDRE, "e2e4");

    // More words than the split keeps.
    coquille::copier_borne(ligne, sizeof ligne, "position startpos moves");
    for (int i = 0; i < 325; ++i) coquille::ajouter_borne(ligne, sizeof ligne, " g1f3 g8f6 f3g1 f6g8");
    banc::envoyer("%s", ligne);
    servir("go movetime 500");
    ASSERT_EQ(t.nb, 2);
    EXPECT_NE(strstr(t.lignes[0], "info string position refusee : plus de 1299 mots"), nullptr);

    // A tab separates words for the front end as it does for the modules.
    banc::envoyer("position\tstartpos moves e2e4");
    for (int i = 0; i < 3; ++i) factice::regler(i, factice::REPONDRE, "e7e5");
    servir("go movetime 500");
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove e7e5");
    EXPECT_EQ(banc::chercher(t, "coup illegal"), -1);
}

TEST(HoteMachines, MachinesWithoutUsableRomProposeNothing)
{
    banc::demarrer("hote_machines_journal");
    factice::regler(0, factice::REPONDRE, "a2a3");
    factice::regler(1, factice::REPONDRE, "d2d4");
    factice::regler(2, factice::REPONDRE, "a2a3");
    factice::regler_sans_rom(0, "ROM illisible : roms/cfortea.bin");
    factice::regler_sans_rom(2, "ROM illisible : /x/parex.bin");
    banc::envoyer("isready");
    ASSERT_TRUE(banc::lire_jusqu_a("readyok", 30.0, &t));
    EXPECT_GE(banc::chercher(t, "info string Novag Constellation Forte A : pas de ROM utilisable, la machine ne "
                                "propose pas de coup (ROM illisible : roms/cfortea.bin)"),
              0);
    EXPECT_GE(banc::chercher(t, "info string Fidelity Par Excellence : pas de ROM utilisable, la machine ne propose "
                                "pas de coup (ROM illisible : /x/parex.bin)"),
              0);
    EXPECT_EQ(banc::compter(t, "pas de ROM utilisable"), 2);

    // Their rescue moves are no proposals: the one running machine decides.
    banc::envoyer("position startpos");
    servir("go movetime 2000");
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove d2d4");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 1 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
    EXPECT_GE(banc::chercher(t, "info string   [1] Novag Constellation Forte A  -     eval ?"), 0);
    EXPECT_GE(banc::chercher(t, "info string   [3] Fidelity Par Excellence      -     eval ?"), 0);
    EXPECT_EQ(banc::compter(t, "pas de ROM utilisable"), 0) << "told once";

    // They take no share of the time: the one running machine gets all of it,
    // and an infinite go is not spent waiting on a rescue move.
    servir("go movetime 6000");
    char go[256];
    factice::dernier_go(1, go, sizeof go);
    int ms = -1;
    ASSERT_EQ(sscanf(go, "go movetime %d", &ms), 1) << go;
    EXPECT_GT(ms, 3000) << go;
    factice::dernier_go(0, go, sizeof go);
    ASSERT_EQ(sscanf(go, "go movetime %d", &ms), 1) << go;
    EXPECT_LE(ms, 500) << go;
    factice::regler(1, factice::SUR_STOP, "d2d4");
    const int lignes_avant = factice::factices[1].nb_lignes;
    banc::envoyer("go infinite");
    ASSERT_TRUE(factice::attendre_lignes(1, lignes_avant + 2, 10.0));
    go_recu(1, "go infinite");
    banc::envoyer("stop");
    ASSERT_TRUE(banc::lire_jusqu_a("bestmove", 10.0, &t));
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove d2d4");
    factice::regler(1, factice::REPONDRE, "d2d4");

    // Found out during a go: told once, after that go's machines.
    factice::regler_sans_rom(1, "ROM differente de celle qui a ete traduite : /x/mm4.bin");
    servir("go movetime 2000");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 0 machine(s), 0 proposition(s) distincte(s) [secours]"), 0);
    EXPECT_EQ(banc::compter(t, "Mephisto MM IV (v7.10) : pas de ROM utilisable, la machine ne propose pas de coup "
                               "(ROM differente de celle qui a ete traduite : /x/mm4.bin)"),
              1);
    servir("go movetime 2000");
    EXPECT_EQ(banc::compter(t, "pas de ROM utilisable"), 0);
    EXPECT_TRUE(banc::journal_contient("Forte A : pas de ROM utilisable, a2a3 n'est pas une proposition"));

    // A module that finds its ROM again proposes again.
    factice::regler_sans_rom(0, "");
    servir("go movetime 2000");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 1 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
    EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove a2a3");
}

// A module that says its answer is a rescue move proposes nothing, whichever
// go that answer ends up in; the GUI is told once for each machine.
TEST(HoteMachines, RescueMovesAreNoProposals)
{
    preparer();
    factice::regler(1, factice::REPONDRE, "a2a3");
    factice::factices[1].secours = 1;
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        servir("go movetime 500");
        EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove e2e4");
        EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 2 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
        EXPECT_GE(banc::chercher(t, "info string   [2] Mephisto MM IV (v7.10)       -     eval ?      prof 0 "), 0);
        EXPECT_GE(banc::chercher(t, "info multipv 3 depth 1 score cp 0 time "), 0);
        EXPECT_EQ(banc::compter(t, "info string Mephisto MM IV (v7.10) : coup de secours de la machine, ce n'est pas "
                                   "une proposition (voir son journal)"),
                  n == 0 ? 1 : 0);
    }
    EXPECT_TRUE(banc::journal_contient("Mephisto MM IV (v7.10) : coup de secours de la machine, a2a3 n'est pas une "
                                       "proposition"));
    EXPECT_TRUE(banc::journal_contient("coup [un seul] Forte A=e2e4(7) MM IV=-(0) Par Excellence=e2e4(7) -> e2e4"));

    // The only answer a rescue move: the front end's own rescue rule decides.
    factice::regler(0, factice::REPONDRE, "a2a3");
    factice::regler(2, factice::REPONDRE, "a2a3");
    factice::factices[0].secours = 1;
    factice::factices[2].secours = 1;
    servir("go movetime 500");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 0 machine(s), 0 proposition(s) distincte(s) [secours]"), 0);
    EXPECT_EQ(banc::compter(t, " : coup de secours de la machine, ce n'est pas une proposition"), 2);
    EXPECT_EQ(banc::compter(t, "  <- retenu"), 0);

    // A late rescue answer is drained with its announcement: the machine's
    // next answer is a proposal again.
    for (int i = 0; i < 3; ++i) factice::factices[i].secours = 0;
    factice::regler(0, factice::REPONDRE, "e2e4");
    factice::regler(2, factice::REPONDRE, "e2e4");
    factice::factices[1].secours = 1;
    factice::regler(1, factice::REPONDRE, "a2a3", 3000, 1);
    servir("go movetime 500");
    EXPECT_TRUE(banc::journal_contient("Mephisto MM IV (v7.10) : hors delai ("));
    ASSERT_TRUE(attendre_ligne_en_attente(1, 10.0));
    factice::factices[1].secours = 0;
    factice::regler(1, factice::REPONDRE, "d2d4");
    servir("go movetime 500");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 3 machine(s), 2 proposition(s) distincte(s) [arbitre]"), 0);
    EXPECT_GE(banc::chercher(t, "info string   [2] Mephisto MM IV (v7.10)       d2d4 "), 0);
}

// A machine left out for its ROM image keeps those lines alone, though its
// module announces its rescue move too.
TEST(HoteMachines, AMachineWithoutRomIsNotToldAsARescueMove)
{
    banc::demarrer("hote_machines_journal");
    factice::regler_sans_rom(2, "ROM illisible : /x/parex.bin");
    preparer();
    servir("go movetime 500");
    EXPECT_GE(banc::chercher(t, "info string Talmere ZD : 2 machine(s), 1 proposition(s) distincte(s) [un seul]"), 0);
    EXPECT_GE(banc::chercher(t, "info string   [3] Fidelity Par Excellence      -     eval ?"), 0);
    EXPECT_EQ(banc::chercher(t, "coup de secours"), -1);
    EXPECT_TRUE(banc::journal_contient("Fidelity Par Excellence : pas de ROM utilisable, e2e4 n'est pas une proposition"));
    EXPECT_FALSE(banc::journal_contient("Fidelity Par Excellence : coup de secours de la machine"));
}

// An arbiter engine that never says "uciok" is tried again inside some gos:
// each timed go still ends near its own deadline, far below the start's
// usual two seconds.
TEST(HoteMachines, AHungArbiterKeepsEachTimedGoToItsDeadline)
{
    char journal_moteur[1100];
    snprintf(journal_moteur, sizeof journal_moteur, "%s/hote_machines_faux_moteur_%ld.txt", TALMERE_DOSSIER_ESSAIS,
             plateforme::id_processus());
    std::remove(journal_moteur);
    plateforme::ecrire_env("TALMERE_STOCKFISH", FAUX_MOTEUR);
    plateforme::ecrire_env("FAUX_UCI", "0");
    plateforme::ecrire_env("FAUX_JOURNAL", journal_moteur);
    preparer();
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_LT(servir("go movetime 100"), 1.2);
        EXPECT_STREQ(t.lignes[t.nb - 1], "bestmove e2e4");
    }
    // The lazy start's engine and at least one started inside a go.
    int moteurs = 0;
    if (FILE* f = fopen(journal_moteur, "r")) {
        char ligne[2048];
        while (fgets(ligne, sizeof ligne, f)) moteurs += strcmp(ligne, "uci\n") == 0;
        fclose(f);
    }
    EXPECT_GE(moteurs, 2);
}

}  // namespace
