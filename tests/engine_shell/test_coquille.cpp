/*
 * Drives the engine shell through real pipes and checks what it does with input lines, stop flags,
 * held replies, exit and crashes. Text written by a Banc is read by the shell's own thread, which
 * sets flags and queues the line for prendre, while envoyer's output returns on the second pipe.
 * That thread runs beside the test, so a test waits for a queued line or a flag before it checks
 * the state behind it. Quit and crash end the process and so run as death tests. Word splitting is
 * tested without a shell.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "coquille.h"

namespace {

// A shell fed through a real pipe, as the front end feeds a module.
struct Banc {
    coquille::Coquille* c = new coquille::Coquille;  // its input thread may outlive the test
    FILE* vers_module = nullptr;
    FILE* depuis_module = nullptr;

    // Both pipes have to be in place before demarrer_coquille, because the input thread reads
    // flux_entree once it is started.
    Banc()
    {
        FILE* ecriture_sortie = nullptr;
        plateforme::creer_tube(&c->flux_entree, &vers_module);
        plateforme::creer_tube(&depuis_module, &ecriture_sortie);
        c->flux_sortie = ecriture_sortie;
        c->demarrer_coquille();
    }
    void ecrire(const std::string& s)
    {
        fputs(s.c_str(), vers_module);
        fflush(vers_module);
    }
    // Waits for the next queued line. The static buffer is shared by all the shells of the
    // process, so the text is handed back as a copy.
    std::string prendre()
    {
        static char tampon[coquille::TAILLE_LIGNE];
        c->depiler_commande(tampon);
        return tampon;
    }
    // Closing the writing end is what gives the input thread its end of input.
    void fermer()
    {
        fclose(vers_module);
        vers_module = nullptr;
    }
};

TEST(Coquille, InputLinesSetFlagsAndAreQueued)
{
    struct Cas {
        const char* ligne;
        int avant;  // value of the three flags before the line
        int arret, go_infini, fin_recue;
        const char* file;
    } cas[] = {
        {"go\n", 1, 0, 0, 0, "go"},
        {"go movetime 1000\n", 1, 0, 0, 0, "go movetime 1000"},
        {"  go infinite  \n", 1, 0, 1, 0, "go infinite"},
        {"gox\n", 1, 0, 0, 0, "gox"},
        {" stop \r\n", 0, 1, 0, 1, "stop"},
        {"stop now\n", 0, 0, 0, 0, "stop now"},
        {"\n", 0, 0, 0, 0, ""},
        {"   \t \n", 1, 1, 1, 1, ""},
        {"position startpos moves e2e4\n", 1, 1, 1, 1, "position startpos moves e2e4"},
    };
    Banc b;
    for (const Cas& k : cas) {
        // A row that starts from 1 shows what a line clears or leaves alone: "gox" clears all
        // three flags just as "go" does, while a line of blanks keeps 1, 1, 1.
        b.c->arret = k.avant;
        b.c->go_infini = k.avant;
        b.c->fin_recue = k.avant;
        b.ecrire(k.ligne);
        // Taking the line first is the synchronisation: the flags below are expected to be settled
        // by the time the line can be popped.
        EXPECT_EQ(b.prendre(), k.file) << k.ligne;
        EXPECT_EQ(b.c->arret.load(), k.arret) << k.ligne;
        EXPECT_EQ(b.c->go_infini.load(), k.go_infini) << k.ligne;
        EXPECT_EQ(b.c->fin_recue.load(), k.fin_recue) << k.ligne;
    }
    b.fermer();
}

TEST(Coquille, LongLinesArriveInPiecesAndEndOfInputQueuesQuit)
{
    Banc b;
    b.ecrire(std::string(10000, 'a') + "\nisready\n");
    b.fermer();
    // The 10000 characters come out as 8191 + 1809. The newline ends the second piece, so isready
    // arrives whole.
    EXPECT_EQ(b.prendre(), std::string(8191, 'a'));
    EXPECT_EQ(b.prendre(), std::string(1809, 'a'));
    EXPECT_EQ(b.prendre(), "isready");
    EXPECT_EQ(b.prendre(), "quit");
    EXPECT_EQ(b.c->arret.load(), 1);
    EXPECT_EQ(b.c->fin_recue.load(), 1);
}

TEST(Coquille, FullRingKeepsUnreadLinesAndStillSeesStop)
{
    Banc b;
    std::string lot;
    for (int i = 0; i < 300; ++i) lot += "ligne " + std::to_string(i) + "\n";
    b.ecrire("go infinite\n" + lot + "stop\n");
    // Nothing is popped until the flag shows that stop, the last line, has been read. Popping
    // sooner would free slots and let later lines in.
    for (int essai = 0; essai < 2000 && b.c->fin_recue == 0; ++essai) plateforme::dormir_ms(1);
    EXPECT_EQ(b.c->arret.load(), 1);
    EXPECT_EQ(b.prendre(), "go infinite");
    for (int i = 0; i < 255; ++i) ASSERT_EQ(b.prendre(), "ligne " + std::to_string(i));
    b.ecrire("apres\n");
    EXPECT_EQ(b.prendre(), "apres");
    b.fermer();
}

TEST(Coquille, EndOfInputOnAFullRingStillQueuesQuit)
{
    Banc b;
    std::string lot;
    for (int i = 0; i < 300; ++i) lot += "ligne " + std::to_string(i) + "\n";
    b.ecrire(lot);
    b.fermer();
    for (int essai = 0; essai < 5000 && b.c->fin_recue == 0; ++essai) plateforme::dormir_ms(1);
    ASSERT_EQ(b.c->fin_recue.load(), 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(b.prendre(), "ligne " + std::to_string(i));
    int queued = 0;
    for (int essai = 0; essai < 2000 && !queued; ++essai) {
        {
            // Polling the count under the ring's lock turns a missing quit into a failed assertion
            // instead of a prendre that never returns.
            plateforme::Garde g(b.c->anneau_commandes.section);
            queued = b.c->anneau_commandes.nb;
        }
        if (!queued) plateforme::dormir_ms(1);
    }
    ASSERT_EQ(queued, 1) << "the module's loop would wait for ever";
    EXPECT_EQ(b.prendre(), "quit");
}

// The newline stays in the result. End of stream gives "<fin>", which matches no line the tests
// expect.
std::string lire_ligne(FILE* f)
{
    char tampon[4096];
    if (!fgets(tampon, sizeof tampon, f)) return "<fin>";
    return tampon;
}

TEST(Coquille, BestmoveIsHeldDuringGoInfiniteUntilStop)
{
    Banc b;
    b.ecrire("go infinite\n");
    EXPECT_EQ(b.prendre(), "go infinite");
    // envoyer does not return while bestmove is held, so it needs its own thread for the test to
    // be able to send stop.
    std::thread envoi([&] {
        b.c->envoyer("info depth %d", 3);
        b.c->envoyer("bestmove %s", "e2e4");
    });
    EXPECT_EQ(lire_ligne(b.depuis_module), "info depth 3\n");
    plateforme::dormir_ms(60);
    EXPECT_EQ(b.c->go_infini.load(), 1);  // still held
    b.ecrire("stop\n");
    EXPECT_EQ(lire_ligne(b.depuis_module), "bestmove e2e4\n");
    envoi.join();
    EXPECT_EQ(b.c->go_infini.load(), 0);
    // A timed go is never held, and a non-bestmove format is never held.
    b.ecrire("go movetime 10\n");
    // The earlier stop was queued as well as flagged, so it comes out ahead of the timed go.
    EXPECT_EQ(b.prendre(), "stop");
    EXPECT_EQ(b.prendre(), "go movetime 10");
    b.c->envoyer("bestmove %s", "d2d4");
    EXPECT_EQ(lire_ligne(b.depuis_module), "bestmove d2d4\n");
    b.fermer();
}

TEST(CoquilleDeathTest, QuitEndsTheProcessWithStatusZero)
{
    // The threadsafe style runs the statement in a newly started process, free of the input
    // threads that earlier tests left behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Banc autre;  // its input thread sits in fgets, holding its stream
            Banc b;
            b.ecrire("quit\n");
            for (;;) plateforme::dormir_ms(10);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CoquilleDeathTest, CrashWritesOneLineToTheLastShellsJournal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string premier = ::testing::TempDir() + "talmere_plantage_premier.txt";
    std::string dernier = ::testing::TempDir() + "talmere_plantage_dernier.txt";
    remove(premier.c_str());
    remove(dernier.c_str());
    EXPECT_DEATH(
        {
            Banc a;
            coquille::copier_borne(a.c->chemin_journal, coquille::TAILLE_CHEMIN, premier.c_str());
            Banc b;
            coquille::copier_borne(b.c->chemin_journal, coquille::TAILLE_CHEMIN, dernier.c_str());
            b.c->demarrer_coquille();  // the shell started last owns the filter
            b.c->ecrire_journal("> %s", "uciok");
            volatile uintptr_t adresse = 16;  // read at run time: no compile-time bounds warning
            *reinterpret_cast<volatile int*>(adresse) = 1;
        },
        "");
    std::string texte;
    if (FILE* f = fopen(dernier.c_str(), "rb")) {  // raw bytes: the line ends are compared
        int ch;
        while ((ch = fgetc(f)) != EOF) texte += static_cast<char>(ch);
        fclose(f);
    }
    size_t premiere = texte.find("PLANTAGE Windows : code C0000005 a ");
    ASSERT_NE(premiere, std::string::npos) << texte;
    EXPECT_EQ(texte.find("PLANTAGE Windows", premiere + 1), std::string::npos);
    EXPECT_NE(texte.find("; acces ecriture 0000000000000010 | -"), std::string::npos) << texte;
    // The crash line ends like the journal's other lines.
    size_t fin_uciok = texte.find("> uciok") + 7;
    // Cuts out the bytes between uciok and the next line's two-digit hour. With "\r\n" the first
    // colon lies 4 past fin_uciok, and 4 - 2 leaves the 2 bytes of the line end.
    std::string fin_normale = texte.substr(fin_uciok, texte.find(':', fin_uciok) - 2 - fin_uciok);
    EXPECT_EQ(texte.substr(texte.find("| -", premiere) + 3), fin_normale);
    EXPECT_EQ(fopen(premier.c_str(), "r"), nullptr);
}

TEST(Decoupage, WordsSplitOnBlanksAndTabsUpToALimit)
{
    char ligne[] = "  setoption\tname  Vitesse value x2 ";
    char* mots[8];
    // Words are cut in place and mots points into ligne, so the text must be a writable array.
    ASSERT_EQ(coquille::decouper_mots(ligne, mots, 8), 5);
    EXPECT_STREQ(mots[0], "setoption");
    EXPECT_STREQ(mots[1], "name");
    EXPECT_STREQ(mots[4], "x2");
    char autre[] = "a b c d";
    // The second word is still ended at its blank although the limit is reached there.
    ASSERT_EQ(coquille::decouper_mots(autre, mots, 2), 2);
    EXPECT_STREQ(mots[1], "b");
    char vide[] = "x y";
    char* aucun[2] = {vide, nullptr};
    // Room for no word: the slot before the array is neither read nor written through.
    EXPECT_EQ(coquille::decouper_mots(vide, aucun + 1, 0), 0);
    EXPECT_STREQ(vide, "x y");
}

}  // namespace
