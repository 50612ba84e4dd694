// The arbiter bridge against the real engine (Debian's stockfish) and, for
// the failure paths and the exact lines sent, against the stand-in engine
// faux_moteur (on POSIX and Windows alike).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "arbitre.h"
#include "arbitre_test.h"
#include "plateforme.h"
#include "processus.h"
#include "regles.h"

namespace {

// The test build names it; the Windows build puts it beside this program.
std::string chemin_faux()
{
#ifdef FAUX_MOTEUR
    return FAUX_MOTEUR;
#else
    char exe[4096];
    plateforme::chemin_executable(exe, sizeof exe);
    std::string d = exe;
    // Keeps the last separator and swaps the name after it: for "/b/pont", p is 2 and substr(0, 3)
    // gives "/b/", to which "faux_moteur" is added. A path with no separator yields the bare name,
    // looked up from wherever the caller runs it.
    size_t p = d.find_last_of(plateforme::SEPARATEURS_CHEMIN);
    if (p == std::string::npos) return std::string("faux_moteur") + plateforme::SUFFIXE_EXECUTABLE;
    return d.substr(0, p + 1) + "faux_moteur" + plateforme::SUFFIXE_EXECUTABLE;
#endif
}

const std::string FAUX = chemin_faux();
// Windows keeps no empty variables; under wine, processes start slowly.
const bool SOUS_WINDOWS = plateforme::SUFFIXE_EXECUTABLE[0] != 0;

// A process keeps the environment it was started with, so a variable set here reaches only an
// engine launched afterwards. Tests therefore set theirs before demarrer, or on purpose between
// two launches to change how the replacement behaves.
void mettre(const char* nom, const std::string& valeur) { plateforme::ecrire_env(nom, valeur.c_str()); }
const char DEPART[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What one query returned, plus how long it took. The numbers start at -1 and chercher fills the
// buffers with '#', so an output left untouched can be told from a real 0 or an empty string.
struct Reponse {
    int32_t resultat = -1;
    char coup[8];
    int32_t profondeur = -1, cp = -1, mat = -1;
    char variante[4096];
    double secondes = 0;
};

// Runs one query and times it. taille is passed on unchanged, so a test can announce a smaller,
// zero or negative size, but it must not exceed the 4096 bytes of Reponse::variante. The '#'
// filling has no terminator: the buffers can be read as strings only once the bridge has written
// to them.
Reponse chercher(const char* fen, const char* joues, const char* permis, int32_t ms, int32_t taille = 4096)
{
    Reponse r;
    std::memset(r.coup, '#', sizeof r.coup);
    std::memset(r.variante, '#', sizeof r.variante);
    // steady_clock does not jump when the system time is adjusted, so the time limits checked by
    // the tests hold on a host whose clock is being corrected.
    auto t0 = std::chrono::steady_clock::now();
    r.resultat = arbitre::sf_chercher(fen, joues, permis, ms, r.coup, &r.profondeur, &r.cp, &r.mat, r.variante, taille);
    r.secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

// Replays joues from the start position with the program's own rules, then asks whether coup can
// be played there. It is used where the engine is free to choose its move and no single answer can
// be expected. A move of joues that cannot be played makes the result false.
bool legal(const char* fen_ou_null, const char* joues, const char* coup)
{
    regles::Echiquier e;
    regles::position_initiale(e);
    EXPECT_EQ(fen_ou_null, nullptr) << "only the start position is checked here";
    std::string j = joues ? joues : "";
    size_t p = 0;
    // Takes one word at a time, with single spaces between them. For "e2e4 e7e5", the first turn
    // reads positions 0 to 3 and sets p to 5; the second finds no space, takes q as 9, and p
    // becomes 10, which ends the loop.
    while (p < j.size()) {
        size_t q = j.find(' ', p);
        if (q == std::string::npos) q = j.size();
        regles::Coup c;
        if (!regles::trouver_coup(e, j.substr(p, q - p).c_str(), &c)) return false;
        regles::jouer_coup(e, c);
        p = q + 1;
    }
    regles::Coup c;
    return regles::trouver_coup(e, coup, &c) != 0;
}

// The bridge keeps its engine, its first start-up result and its failure count between calls, for
// the whole process. The fixture therefore makes it forget them around each test, and gives each
// test an environment without these variables and a folder of its own.
class ArbitrePont : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"TALMERE_STOCKFISH", "TALMERE_RESEAUX", "FAUX_JOURNAL", "FAUX_REPONSE", "FAUX_VERIF",
                              "FAUX_STOP", "FAUX_UCI", "FAUX_CRLF", "FAUX_MORT_RESEAU", "FAUX_QUITTE", "FAUX_ERREUR"})
            plateforme::effacer_env(v);
        // Without this, sf_demarrer would answer with the result of an earlier start instead of
        // launching an engine under the new settings.
        arbitre::sf_oublier_pour_tests();
        // The counter separates the tests of one run, and the process number separates runs going
        // on at the same time, so no two of them share a log.
        static int numero = 0;
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("talmere_arbitre_" + std::to_string(plateforme::id_processus()) + "_" +
                                   std::to_string(++numero));
        std::error_code ec;
        // A folder may remain from an earlier process that had the same number. Its absence is the
        // usual case, so ec is not looked at. create_directories then returns true only if it
        // really made the folder, which proves that the log starts out absent.
        std::filesystem::remove_all(d, ec);
        ASSERT_TRUE(std::filesystem::create_directories(d));
        dossier_ = d.string();
        journal_ = dossier_ + "/recu.txt";
    }
    void TearDown() override
    {
        // The engine goes before the folder does: one test runs an engine from inside it, and
        // Windows refuses to delete a program that is still running.
        arbitre::sf_oublier_pour_tests();
        std::error_code ec;
        std::filesystem::remove_all(dossier_, ec);
    }

    // Starts the bridge with a hash size of 64. The default program path lies in a folder that
    // does not exist, so no engine can be found beside it. texte receives "inchange" when the
    // bridge wrote no message, which lets a test tell silence from an empty text.
    int32_t demarrer(std::string* texte = nullptr, const char* chemin_exe = "/nonexistent/talmere")
    {
        char t[600];
        std::strcpy(t, "inchange");
        int32_t r = arbitre::sf_demarrer(chemin_exe, 64, t, sizeof t);
        if (texte) *texte = t;
        return r;
    }

    // The fake engine, logging what it reads.
    void faux()
    {
        // Both variables must be in place before demarrer. A test that forgets the engine in a
        // loop calls faux() again for each case, then adds the variables of that case.
        mettre("TALMERE_STOCKFISH", FAUX);
        mettre("FAUX_JOURNAL", journal_);
    }

    // Lines the fake engine read (its "#" notes left out).
    std::vector<std::string> recues(bool notes = false)
    {
        std::vector<std::string> v;
        // If the log does not exist, the stream fails at once and the result is empty, which is
        // how a test sees that the engine was sent nothing. The comparison below keeps the "#"
        // lines when notes is true and the others when it is false; an empty line counts as one of
        // the others.
        std::ifstream in(journal_);
        std::string l;
        while (std::getline(in, l))
            if (notes == (!l.empty() && l[0] == '#')) v.push_back(l);
        return v;
    }

    // Lets a test look at the lines of one query or one start alone. A log that does not exist yet
    // is no error here, as the result of remove is ignored.
    void effacer_journal() { std::remove(journal_.c_str()); }

    std::string dossier_;
    std::string journal_;
};

// Same setup, but for the installed engine. GTEST_SKIP inside SetUp keeps the test body from
// running, so a host without the engine reports a skipped test and not a failed one.
class ArbitreReel : public ArbitrePont {
protected:
    void SetUp() override
    {
        // The base setup comes first even when the test is then skipped, because TearDown runs in
        // any case and works on dossier_.
        ArbitrePont::SetUp();
        // Only Debian's engine is run here.
        if (plateforme::SUFFIXE_EXECUTABLE[0]) GTEST_SKIP() << "no real engine on Windows";
        char t[4096];
        if (!plateforme::fichier_executable("/usr/games/stockfish") && !plateforme::trouver_dans_path("stockfish", t, sizeof t))
            GTEST_SKIP() << "stockfish is not installed";
    }
};

// ---- Against the real engine ------------------------------------------------

TEST_F(ArbitreReel, RecherchesRestreintes)
{
    ASSERT_EQ(demarrer(), 1);
    struct Cas {
        const char* nom;
        const char* fen;
        const char* joues;
        const char* permis;
        int32_t resultat;
        const char* coup;  // null: any legal move of the start position after joues
        int32_t mat;       // INT_MIN: not checked
    };
    // In the first row a1a8 is mate along the back rank, hence mat 1. In the second, b2b3 lets the
    // rook mate on a1, hence -1: the sign tells who is mated. Rows without an expected move must
    // begin at the start position, the only one that legal() can replay.
    const Cas cas[] = {
        {"mat en un parmi les candidats", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", nullptr, "a1a2 a1a8 g2g3", 1, "a1a8", 1},
        {"le seul candidat se fait mater", "r5k1/8/8/8/8/8/1P4PP/7K w - - 0 1", "", "b2b3", 1, "b2b3", -1},
        {"camp mate au trait", "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", nullptr, nullptr, 0, "(none)", 0},
        {"camp pat au trait", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", nullptr, "h8g8", 0, "(none)", 0},
        {"candidats illegaux ecartes", nullptr, nullptr, "e2e5 a2a3 e1e8 zz", 1, "a2a3", INT_MIN},
        {"coups joues appliques", "startpos", "e2e4 e7e5", "e7e5 g1f3", 1, "g1f3", INT_MIN},
        {"aucun candidat legal : tous les coups", nullptr, nullptr, "e2e5 e1e8 a1a1", 1, nullptr, INT_MIN},
        {"sans candidat", nullptr, "d2d4", "", 1, nullptr, INT_MIN},
    };
    // The rows share one engine, so they also check that a query leaves it ready for the next,
    // including after positions that have no legal move.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Reponse r = chercher(c.fen, c.joues, c.permis, 100);
        EXPECT_EQ(r.resultat, c.resultat);
        if (c.coup) {
            EXPECT_STREQ(r.coup, c.coup);
        } else {
            EXPECT_TRUE(legal(nullptr, c.joues, r.coup)) << r.coup;
        }
        if (c.mat != INT_MIN) {
            EXPECT_EQ(r.mat, c.mat);
            // A score is either a mate or centipawns: when mat is not zero, cp must be back at 0,
            // so the caller never has to choose between two values.
            if (c.mat != 0) {
                EXPECT_EQ(r.cp, 0);
            }
        }
        // With no move to play, the engine's "(none)" is still handed over in coup, while result,
        // depth, score and line stay at zero or empty. Callers must go by the result and not by
        // whether coup holds text.
        if (c.resultat == 0) {
            EXPECT_EQ(r.profondeur, 0);
            EXPECT_EQ(r.cp, 0);
            EXPECT_STREQ(r.variante, "");
        } else {
            EXPECT_GT(r.profondeur, 0);
            // A search cut by its move time may end on a report whose line no longer
            // starts with the final move; the front end copes with that itself.
            EXPECT_STRNE(r.variante, "");
        }
        // Before the bridge gives up and sends "stop", at move time + 2 s: an
        // answer taken only then was missed.
        EXPECT_LT(r.secondes, 2.1);
    }
}

// The size counts the terminator. The line here is the single move "a1a8", a mate in one: 5 bytes
// hold it whole, 4 leave "a1a", and 1 leaves just the terminator. With 0 or less there is no room
// even for that, so nothing may be written. The move itself is found in every case.
TEST_F(ArbitreReel, VarianteCoupeeALaTaille)
{
    ASSERT_EQ(demarrer(), 1);
    struct Cas {
        int32_t taille;
        const char* attendu;  // null: buffer untouched
    } const cas[] = {{4096, "a1a8"}, {5, "a1a8"}, {4, "a1a"}, {1, ""}, {0, nullptr}, {-3, nullptr}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.taille);
        Reponse r = chercher("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", nullptr, "a1a8 a1b1", 100, c.taille);
        EXPECT_EQ(r.resultat, 1);
        if (c.attendu) {
            EXPECT_STREQ(r.variante, c.attendu);
        } else {
            // ASSERT leaves the test at the first changed byte, where EXPECT could print up to
            // 4096 failures.
            for (char ch : r.variante) ASSERT_EQ(ch, '#');
        }
    }
}

TEST_F(ArbitreReel, MoteurParDefautUnSeulEtSansDescripteursEnTrop)
{
    std::string texte;
    ASSERT_EQ(demarrer(&texte), 1);
    EXPECT_EQ(texte, "inchange");
    long id = arbitre::sf_id_moteur_pour_tests();
    // The number goes into paths under /proc below, so the test stops here if no engine is
    // running.
    ASSERT_GT(id, 0);
    // Standard input and output are pipes, error output goes nowhere, nothing else is open.
    std::vector<std::string> fds;
    for (const auto& f : std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd"))
        fds.push_back(f.path().filename().string() + " " + std::filesystem::read_symlink(f.path()).string());
    // A directory is listed in no set order. Sorted as text, three entries "0 ...", "1 ..." and "2
    // ..." fall into place for the checks by index.
    std::sort(fds.begin(), fds.end());
    ASSERT_EQ(fds.size(), 3u);
    // rfind with position 0 can only match at the beginning, so this tests a prefix. The rest of
    // the link, "[number]", changes from one pipe to the next and cannot be compared.
    EXPECT_EQ(fds[0].rfind("0 pipe:", 0), 0u) << fds[0];
    EXPECT_EQ(fds[1].rfind("1 pipe:", 0), 0u) << fds[1];
    EXPECT_EQ(fds[2], "2 /dev/null");
    // The engine must run in the folder of its own executable. Both sides are read from /proc, so
    // the check does not depend on which of the possible places the engine was found in.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/cwd"),
              std::filesystem::path(std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe")).parent_path());
    // A second start-up answers the first one's result with the same engine.
    EXPECT_EQ(demarrer(&texte), 1);
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), id);
    EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 100).resultat, 1);
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), id);
}

TEST_F(ArbitreReel, ReseauxIntrouvablesSignalesPuisRecherches)
{
    std::string absent = dossier_ + "/absent";
    mettre("TALMERE_RESEAUX", absent);
    std::string texte;
    // 0 here does not mean that there is no engine: the networks asked for could not be loaded,
    // the text says why, and an engine without them goes on to answer the queries below.
    ASSERT_EQ(demarrer(&texte), 0);
    EXPECT_NE(texte.find("ERROR"), std::string::npos) << texte;
    EXPECT_NE(texte.find(absent + "/nn-c288c895ea92.nnue"), std::string::npos) << texte;
    EXPECT_NE(texte.find("not loaded"), std::string::npos) << texte;
    // It goes to the GUI inside one line.
    for (unsigned char c : texte) ASSERT_GE(c, 0x20) << texte;
    long id = arbitre::sf_id_moteur_pour_tests();
    EXPECT_GT(id, 0) << "an engine without the networks is running";

    Reponse r = chercher(nullptr, nullptr, "e2e4 d2d4", 100);
    EXPECT_EQ(r.resultat, 1);
    EXPECT_TRUE(std::strcmp(r.coup, "e2e4") == 0 || std::strcmp(r.coup, "d2d4") == 0) << r.coup;

    // Again the first result and text, cut to the buffer, with no other engine.
    char court[10];
    // The text is kept for later calls and cut to their buffer: 10 bytes take its first 9
    // characters and the terminator. This second call must launch nothing, as the engine number
    // checked further down shows.
    EXPECT_EQ(arbitre::sf_demarrer("/nonexistent/talmere", 64, court, sizeof court), 0);
    EXPECT_EQ(std::string(court), texte.substr(0, 9));
    // This array has no terminator and is announced with size 0, so a single byte written would
    // show. It is read back with an explicit length of 4 for the same reason.
    char intact[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(arbitre::sf_demarrer("/nonexistent/talmere", 64, intact, 0), 0);
    EXPECT_EQ(std::string(intact, 4), "abcd");
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), id);
    EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 100).resultat, 1);
}

TEST_F(ArbitreReel, MoteurTueEnPleineRecherchePuisRemplace)
{
    ASSERT_EQ(demarrer(), 1);
    long id = arbitre::sf_id_moteur_pour_tests();
    ASSERT_GT(id, 0);
    // The kill falls 200 ms into a search of 10 s, while the query is waiting for a line. The
    // bridge has to notice the closed pipe, as no answer will ever come.
    std::thread tueur([id] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        plateforme::tuer_par_id(id);
    });
    // A long move time: unseen, the end would cost it all and more.
    Reponse r = chercher(nullptr, nullptr, nullptr, 10000);
    // Joined before anything is checked: destroying a thread that is still joinable ends the whole
    // program.
    tueur.join();
    EXPECT_EQ(r.resultat, 0);
    EXPECT_STREQ(r.coup, "");
    EXPECT_LT(r.secondes, 5.0) << "the end of the engine is seen at once";
    // 0 stands for no engine. The query that lost its engine does not start another; the next one
    // does so by itself, without a new call to sf_demarrer.
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), 0);

    Reponse apres = chercher(nullptr, nullptr, "g1f3", 100);
    EXPECT_EQ(apres.resultat, 1);
    EXPECT_STREQ(apres.coup, "g1f3");
    EXPECT_NE(arbitre::sf_id_moteur_pour_tests(), id);
}

TEST_F(ArbitreReel, FenQuiFaitTomberLeMoteur)
{
    ASSERT_EQ(demarrer(), 1);
    long id = arbitre::sf_id_moteur_pour_tests();
    // Our rules cannot read a board without kings, so it goes as it is; the engine dies on it.
    Reponse r = chercher("8/8/8/8/8/8/8/8 w - -", nullptr, "a2a3", 10000);
    EXPECT_EQ(r.resultat, 0);
    EXPECT_LT(r.secondes, 5.0) << "the end of the engine is seen before the move time";
    // A position that brings the engine down costs its own query only. The next one gets a new
    // engine and a move, with no wait of the kind that follows failed starts.
    Reponse apres = chercher(nullptr, nullptr, nullptr, 100);
    EXPECT_EQ(apres.resultat, 1);
    EXPECT_NE(arbitre::sf_id_moteur_pour_tests(), id);
}

// ---- Against the fake engine -------------------------------------------------

TEST_F(ArbitrePont, EchecsDeDemarrage)
{
    // The rows cover a missing file, a folder, which cannot be run, an engine that starts but
    // leaves before answering "uci", and a variable that is set but empty. The last must fail like
    // a wrong path and not fall back on another engine.
    struct Cas {
        std::string moteur;
        std::string raison;
        const char* quitte;  // FAUX_QUITTE
    } const cas[] = {
        {"/nonexistent/stockfish", "impossible de lancer /nonexistent/stockfish", "0"},
        {dossier_, "impossible de lancer " + dossier_, "0"},
        {FAUX, FAUX + " ne repond pas a uci", "1"},
        {"", "impossible de lancer", "0"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.moteur);
        // The bridge repeats its first start-up result until it is made to forget it, so without
        // this line each row would get the answer of the first.
        arbitre::sf_oublier_pour_tests();
        if (c.moteur.empty() && SOUS_WINDOWS) continue;
        mettre("TALMERE_STOCKFISH", c.moteur);
        mettre("FAUX_QUITTE", c.quitte);
        std::string texte;
        EXPECT_EQ(demarrer(&texte), 0);
        EXPECT_NE(texte.find(c.raison), std::string::npos) << texte;
        // Later queries answer at once without a move, far within their move time.
        Reponse r = chercher(nullptr, nullptr, nullptr, 10000);
        EXPECT_EQ(r.resultat, 0);
        EXPECT_STREQ(r.coup, "");
        EXPECT_STREQ(r.variante, "");
        EXPECT_EQ(r.profondeur, 0);
        EXPECT_LT(r.secondes, 5.0);
    }
}

TEST_F(ArbitrePont, RapportsDuMoteur)
{
    // In reponse, "|" separates the lines the fake engine writes. The queries are made from the
    // start position, so a final move is accepted only if it can be played there: e2e5 is well
    // written but gives result 0.
    struct Cas {
        const char* nom;
        const char* reponse;
        int32_t resultat;
        const char* coup;
        int32_t profondeur, cp, mat;
        const char* variante;
    } const cas[] = {
        {"bornes sautees au-dela de la profondeur 1",
         "info depth 1 seldepth 1 score cp 10 lowerbound pv e2e4|info depth 2 score cp 20 nodes 99 pv d2d4 d7d5|"
         "info depth 3 score cp 99 upperbound pv g1f3|info depth 3 currmove g1f3 currmovenumber 1|bestmove d2d4 ponder d7d5",
         1, "d2d4", 2, 20, 0, "d2d4 d7d5"},
        {"borne prise a la profondeur 1", "info depth 1 score cp -15 upperbound pv c2c4|bestmove c2c4", 1, "c2c4", 1, -15,
         0, "c2c4"},
        {"mat en coups", "info depth 5 score mate -3 pv e2e4 f7f6|bestmove e2e4", 1, "e2e4", 5, 0, -3, "e2e4 f7f6"},
        {"centipions apres un mat", "info depth 4 score mate 2 pv e2e4|info depth 5 score cp 300 pv d2d4|bestmove d2d4", 1,
         "d2d4", 5, 300, 0, "d2d4"},
        {"wdl et multipv 2", "info depth 6 multipv 1 score cp 40 wdl 500 400 100 pv e2e4|info depth 6 multipv 2 score cp 10 pv d2d4|bestmove e2e4",
         1, "e2e4", 6, 40, 0, "e2e4"},
        {"variante arretee au premier mot qui n'est pas un coup", "info depth 2 score cp 1 pv e2e4 e7e5 bmc 3|bestmove e2e4",
         1, "e2e4", 2, 1, 0, "e2e4 e7e5"},
        {"coup illisible", "info depth 2 score cp 1 pv e2e4|bestmove zz", 0, "", 2, 1, 0, "e2e4"},
        {"coup illegal", "bestmove e2e5", 0, "", 0, 0, 0, ""},
        {"aucun coup", "info depth 0 score mate 0|bestmove (none)", 0, "(none)", 0, 0, 0, ""},
        {"coup ecrit en 7 caracteres au plus", "bestmove (nonexistent)", 0, "", 0, 0, 0, ""},
    };
    // The same expectations hold for both line endings. A carriage return left on a line would end
    // up in its last word and turn "e2e4" into a move that cannot be read.
    for (const char* crlf : {"0", "1"}) {
        for (const Cas& c : cas) {
            SCOPED_TRACE(std::string(c.nom) + (crlf[0] == '1' ? " (CR LF)" : ""));
            // The engine reads its variables from the environment it was launched with, so each
            // row needs a new one, started after they are set.
            arbitre::sf_oublier_pour_tests();
            faux();
            mettre("FAUX_CRLF", crlf);
            mettre("FAUX_REPONSE", c.reponse);
            ASSERT_EQ(demarrer(), 1);
            Reponse r = chercher(nullptr, nullptr, nullptr, 50);
            EXPECT_EQ(r.resultat, c.resultat);
            EXPECT_STREQ(r.coup, c.coup);
            EXPECT_EQ(r.profondeur, c.profondeur);
            EXPECT_EQ(r.cp, c.cp);
            EXPECT_EQ(r.mat, c.mat);
            EXPECT_STREQ(r.variante, c.variante);
        }
    }
}

TEST_F(ArbitrePont, LignesEnvoyeesEtEntreesPieges)
{
    faux();
    ASSERT_EQ(demarrer(), 1);
    struct Cas {
        const char* nom;
        const char* fen;
        const char* joues;
        const char* permis;
        const char* position;  // "": no search at all
        const char* go;
        int32_t resultat;      // the fake always answers e2e4
    };
    const std::string depart = std::string("position fen ") + DEPART;
    // A word that is not a legal move ends the list of played moves, but is merely left out of the
    // candidates, where duplicates go too. If no candidate remains, "searchmoves" is omitted and
    // the whole position is searched. In the second row the fake's e2e4 has already been played,
    // hence result 0.
    const Cas cas[] = {
        {"depart et candidats", nullptr, nullptr, "e2e4 d2d4 e2e4", "position startpos",
         "go movetime 50 searchmoves e2e4 d2d4", 1},
        {"ligne glissee dans les coups", "startpos", "e2e4\nquit", "e7e5\nsetoption name Threads value 8",
         "position startpos moves e2e4", "go movetime 50 searchmoves e7e5", 0},
        {"coups joues arretes au premier illegal", nullptr, "e2e4 e2e4 e7e5", "g1f3", "position startpos moves e2e4",
         "go movetime 50", 0},
        {"retour chariot dans la FEN", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\rw KQkq - 0 1", nullptr, nullptr,
         "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "go movetime 50", 1},
        {"FEN prolongee d'une ligne", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nquit", nullptr, nullptr,
         "", "", 0},
        {"FEN a caractere etranger", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1;", nullptr, nullptr, "", "", 0},
        {"FEN vide", "  ", nullptr, nullptr, "", "", 0},
        {"FEN illisible pour nos regles : candidats seulement bien formes", "8/8/8/8/8/8/8/8 w - -", "a2a3 zz b2b3",
         "a2a3 e2e4q zz a7a8k a7a8q", "position fen 8/8/8/8/8/8/8/8 w - - moves a2a3", "go movetime 50 searchmoves a2a3 e2e4q a7a8q", 1},
        {"aucun candidat legal", DEPART, nullptr, "e2e5 e1e1", depart.c_str(), "go movetime 50", 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // One engine serves the whole table. With the log removed before each query, the lines
        // found afterwards belong to that query alone.
        effacer_journal();
        Reponse r = chercher(c.fen, c.joues, c.permis, 50);
        std::vector<std::string> l = recues();
        // A refused FEN must be stopped before anything is written to the engine, not even
        // "ucinewgame". An empty log proves it.
        if (c.position[0] == 0) {
            EXPECT_EQ(r.resultat, 0);
            EXPECT_STREQ(r.coup, "");
            // The message is built only when the check fails, that is when l has at least one
            // line, so l[0] exists whenever it is read.
            EXPECT_TRUE(l.empty()) << l.size() << " lines, first " << l[0];
            continue;
        }
        EXPECT_EQ(r.resultat, c.resultat);
        // The exact count matters as much as the content: a line break let through from the input
        // would show up as a fifth line. It also guards the indexes below.
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0], "ucinewgame");
        EXPECT_EQ(l[1], "isready");
        EXPECT_EQ(l[2], c.position);
        EXPECT_EQ(l[3], c.go);
    }
}

TEST_F(ArbitrePont, ReglagesEtReseauxEnvoyes)
{
    const std::string grand = "nn-c288c895ea92.nnue", petit = "nn-37f18f62d772.nnue";
    struct Cas {
        const char* reseaux;  // null: unset
        int32_t resultat;
        const char* texte;
        std::vector<std::string> options;
    } const cas[] = {
        {nullptr, 1, "inchange", {}},
        {"/opt/r", 1, "inchange",
         {"setoption name EvalFile value /opt/r/" + grand, "setoption name EvalFileSmall value /opt/r/" + petit}},
        {"", 1, "inchange", {"setoption name EvalFile value /" + grand, "setoption name EvalFileSmall value /" + petit}},
        {"/d/", 1, "inchange", {"setoption name EvalFile value /d//" + grand, "setoption name EvalFileSmall value /d//" + petit}},
        {" \t/a\t\t b /", 1, "inchange",
         {"setoption name EvalFile value /a b //" + grand, "setoption name EvalFileSmall value /a b //" + petit}},
        // A line break is white space like any other: it cannot start a line of its own.
        {"/tmp/x\nsetoption name Threads value 8", 1, "inchange",
         {"setoption name EvalFile value /tmp/x setoption name Threads value 8/" + grand,
          "setoption name EvalFileSmall value /tmp/x setoption name Threads value 8/" + petit}},
        {"/tmp/x\risready", 1, "inchange",
         {"setoption name EvalFile value /tmp/x isready/" + grand, "setoption name EvalFileSmall value /tmp/x isready/" + petit}},
        {"/tmp/x\x1b[2J", 0, "TALMERE_RESEAUX ignore : caractere de controle", {}},
        {"/tmp/\x7f", 0, "TALMERE_RESEAUX ignore : caractere de controle", {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reseaux ? c.reseaux : "(unset)");
        arbitre::sf_oublier_pour_tests();
        effacer_journal();
        faux();
        // Setting an empty value there amounts to removing the variable, and the row would then
        // test the unset case against the wrong expectations.
        if (c.reseaux && !c.reseaux[0] && SOUS_WINDOWS) continue;
        // The unset case needs an explicit removal, since only SetUp clears the environment and
        // the loop does not go through it again.
        if (c.reseaux) mettre("TALMERE_RESEAUX", c.reseaux);
        else plateforme::effacer_env("TALMERE_RESEAUX");
        std::string texte;
        EXPECT_EQ(demarrer(&texte), c.resultat);
        EXPECT_EQ(texte.rfind(c.texte, 0), 0u) << texte;
        // This is the whole start-up conversation, in order: options go before "isready", and a
        // search at depth 1 follows it. The engine may report a network problem only once it has
        // to evaluate, so that search is where errors come out.
        std::vector<std::string> attendu = {"uci", "setoption name Threads value 1", "setoption name Hash value 64"};
        attendu.insert(attendu.end(), c.options.begin(), c.options.end());
        attendu.insert(attendu.end(), {"isready", "position startpos", "go depth 1"});
        // Read before the query below, which would add its own lines to the same log.
        EXPECT_EQ(recues(), attendu);
        EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 50).resultat, 1);
    }
}

TEST_F(ArbitrePont, TailleDeHashHorsBornesNonEnvoyee)
{
    struct Cas {
        int32_t mo;
        bool envoyee;
    } const cas[] = {{0, false}, {-1, false}, {1, true}, {33554432, true}, {33554433, false}, {INT32_MIN, false}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.mo);
        arbitre::sf_oublier_pour_tests();
        effacer_journal();
        faux();
        char t[600];
        EXPECT_EQ(arbitre::sf_demarrer("/nonexistent/talmere", c.mo, t, sizeof t), 1);
        std::vector<std::string> l = recues();
        std::vector<std::string> attendu = {"uci", "setoption name Threads value 1"};
        if (c.envoyee) attendu.push_back("setoption name Hash value " + std::to_string(c.mo));
        attendu.push_back("isready");
        // Needed before the slice below, which would run past the end of a shorter log.
        ASSERT_GE(l.size(), attendu.size());
        // Only the beginning is compared, up to "isready". For size 0 that is three lines, so a
        // Hash line sent by mistake would take the third place and fail the check.
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(attendu.size())), attendu);
    }
}

TEST_F(ArbitrePont, ErreurSignaleeParUnMoteurQuiResteDebout)
{
    faux();
    // These lines replace the fake's answer to the start-up search. The bridge removes "info
    // string " and joins the rest with " | ". The word ERROR makes the result 0 even though a move
    // follows.
    mettre("FAUX_VERIF", "info string NNUE evaluation using x|info string ERROR: reseau casse|bestmove e2e4");
    std::string texte;
    EXPECT_EQ(demarrer(&texte), 0);
    EXPECT_EQ(texte, "NNUE evaluation using x | ERROR: reseau casse");
    long id = arbitre::sf_id_moteur_pour_tests();
    EXPECT_EQ(chercher(nullptr, nullptr, "d2d4", 50).resultat, 1);
    // An engine that complains but keeps answering is kept: the query used the same process and no
    // replacement was launched.
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), id);
}

TEST_F(ArbitrePont, MoteurMortSurSesReseauxRelanceSansEux)
{
    faux();
    // With this variable the fake dies once it has been given networks. The bridge must report
    // that failure and then carry on with an engine launched without the two EvalFile options, as
    // repeating them would kill it again.
    mettre("FAUX_MORT_RESEAU", "1");
    mettre("TALMERE_RESEAUX", "/opt/r");
    std::string texte;
    EXPECT_EQ(demarrer(&texte), 0);
    EXPECT_EQ(texte, "ERROR: The network file was not loaded successfully. | ERROR: The engine will be terminated now. | " +
                         FAUX + " ne repond pas a isready");
    EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 50).resultat, 1);
    std::vector<std::string> l = recues();
    // Both launches write to the same log: six lines from the first engine, up to "isready", then
    // at least three from the second. The third of these is the Hash option, and what comes after
    // is not compared.
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 9),
              (std::vector<std::string>{"uci", "setoption name Threads value 1", "setoption name Hash value 64",
                                        "setoption name EvalFile value /opt/r/nn-c288c895ea92.nnue",
                                        "setoption name EvalFileSmall value /opt/r/nn-37f18f62d772.nnue", "isready", "uci",
                                        "setoption name Threads value 1", "setoption name Hash value 64"}));
}

TEST_F(ArbitrePont, MoteurQuiNeRepondPlus)
{
    faux();
    // The engine stays alive and talks but never gives "bestmove", so neither a closed pipe nor
    // silence can end the wait; only the time limit does.
    mettre("FAUX_REPONSE", "info string rien");
    ASSERT_EQ(demarrer(), 1);
    long id = arbitre::sf_id_moteur_pour_tests();
    Reponse r = chercher(nullptr, nullptr, nullptr, 100);
    EXPECT_EQ(r.resultat, 0);
    EXPECT_STREQ(r.coup, "");
    // Move time, two seconds, then "stop" and a short wait (0.5 s); loose above
    // for a loaded host, short of another 5 s wait.
    EXPECT_GT(r.secondes, 2.0);
    EXPECT_LT(r.secondes, 6.0);
    std::vector<std::string> l = recues();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), "stop");
    // An engine that ignores "stop" is not kept, since a late answer from it could be taken for
    // the answer to a later query.
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), 0);
    EXPECT_FALSE(plateforme::processus_existe(id)) << "the engine was killed and reaped";
}

// An engine that stops answering "uci" when it is started again: each query
// stays within its time, the engine is tried again only after 1, 2, 4, ...
// queries, and the failure is reported once.
TEST_F(ArbitrePont, MoteurQuiNeRedemarrePlusEssayeDeLoinEnLoin)
{
    faux();
    ASSERT_EQ(demarrer(), 1);
    char texte[600];
    EXPECT_EQ(arbitre::sf_incident(texte, sizeof texte), 0);
    // Set while the first engine is running, which does not see it. Only the replacements launched
    // after the kill stay silent on "uci".
    mettre("FAUX_UCI", "0");
    plateforme::tuer_par_id(arbitre::sf_id_moteur_pour_tests());
    std::vector<int> essais;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Counted by the bridge: a start cut short by the limit may be killed
        // before the engine has written anything.
        const long avant = arbitre::sf_lancements_pour_tests();
        // The first try is bounded by the move's hard limit, below the usual second.
        if (i == 0) arbitre::sf_limite_requete(100);
        Reponse r = chercher(nullptr, nullptr, nullptr, 300);
        EXPECT_EQ(r.resultat, 0);
        // Loose: what matters is a wait the limit or the query's 2 s would cut
        // short (2 s for the first, the start-up's 5 s after it), never paid here.
        EXPECT_LT(r.secondes, i == 0 ? 1.5 : 4.5);
        const long lances = arbitre::sf_lancements_pour_tests() - avant;
        EXPECT_LE(lances, 1) << "one candidate, one start a try";
        if (lances > 0) essais.push_back(i);
        // Reading the incident also clears it: the first query reports 1 with its text, and the
        // later failures of the same series add nothing new.
        int32_t incident = arbitre::sf_incident(texte, sizeof texte);
        EXPECT_EQ(incident, i == 0 ? 1 : 0);
        if (i == 0) {
            EXPECT_NE(std::strstr(texte, " ne repond pas a uci ; nouvel essai dans 1 coup(s)"), nullptr) << texte;
        }
    }
    // The try at query 0 fails and one query is skipped; the try at 2 fails and two are skipped, 3
    // and 4; the try at 5 fails and four are to be skipped, 6 to 9. The next start is therefore
    // due at query 10.
    EXPECT_EQ(essais, (std::vector<int>{0, 2, 5}));
    plateforme::effacer_env("FAUX_UCI");
    // The loop above ended at query 7, so these are queries 8 to 11. The engine is started again
    // at 10, now that it answers "uci", and the query after them must find it running.
    for (int i = 0; i < 4; ++i) chercher(nullptr, nullptr, nullptr, 300);
    EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 300).resultat, 1);
    EXPECT_EQ(arbitre::sf_incident(texte, sizeof texte), 0);
}

TEST_F(ArbitrePont, CoupDonneSeulementApresStop)
{
    faux();
    mettre("FAUX_REPONSE", "info string rien");
    // These lines are sent only once "stop" arrives. A move given then still counts, with its
    // report, and the engine is kept, unlike one that stays silent after "stop".
    mettre("FAUX_STOP", "info depth 3 score cp 7 pv a2a3|bestmove a2a3");
    ASSERT_EQ(demarrer(), 1);
    long id = arbitre::sf_id_moteur_pour_tests();
    Reponse r = chercher(nullptr, nullptr, nullptr, 100);
    EXPECT_EQ(r.resultat, 1);
    EXPECT_STREQ(r.coup, "a2a3");
    EXPECT_EQ(r.profondeur, 3);
    EXPECT_EQ(arbitre::sf_id_moteur_pour_tests(), id);
}

#ifdef __linux__
// Descriptors open in this process, and children of ours left as zombies.
size_t descripteurs_ouverts()
{
    // Listing the folder opens a descriptor that is counted too. It adds the same one to each
    // call, so differences between two counts are exact.
    size_t n = 0;
    for (const auto& f : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)f;
        ++n;
    }
    return n;
}

int zombies_a_nous()
{
    int n = 0;
    for (const auto& d : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(d.path() / "stat");
        std::string ligne;
        // Some entries of /proc are not processes, and a process can end between being listed and
        // being read. Both give no line and are passed over.
        if (!std::getline(in, ligne)) continue;
        // The program name stands in parentheses and may itself hold spaces or ")". Searching from
        // the end finds the real close: in "42 (a) b) Z 7", what follows the last one is state Z
        // and parent 7.
        size_t p = ligne.rfind(')');
        if (p == std::string::npos) continue;
        char etat = 0;
        long parent = 0;
        if (std::sscanf(ligne.c_str() + p + 1, " %c %ld", &etat, &parent) == 2 && etat == 'Z' &&
            parent == plateforme::id_processus())
            ++n;
    }
    return n;
}
#endif

TEST_F(ArbitrePont, RelancesSansFuiteNiZombie)
{
    faux();
    ASSERT_EQ(demarrer(), 1);
    ASSERT_EQ(chercher(nullptr, nullptr, nullptr, 10).resultat, 1);
#ifdef __linux__
    // Taken with one engine running and one query done, so the count includes the bridge's ends of
    // that engine's pipes. Each round must come back to this number.
    const size_t avant = descripteurs_ouverts();
#endif
    // Processes start slowly under wine: fewer rounds, and queries long enough
    // to hold a start.
    const int tours = SOUS_WINDOWS ? 5 : 50;
    const int32_t ms = SOUS_WINDOWS ? 3000 : 10;
    for (int i = 0; i < tours; ++i) {
        SCOPED_TRACE(i);
        long id = arbitre::sf_id_moteur_pour_tests();
        ASSERT_GT(id, 0);
        plateforme::tuer_par_id(id);
        // Every other time the engine may still look alive when the query begins.
        if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // 10 ms is enough although an engine has to be launched: a start inside a query gets at
        // least two seconds when no limit is set.
        Reponse r = chercher(nullptr, nullptr, "d2d4", ms);
        ASSERT_EQ(r.resultat, 1);
        ASSERT_NE(arbitre::sf_id_moteur_pour_tests(), id);
    }
#ifdef __linux__
    EXPECT_EQ(descripteurs_ouverts(), avant);
    EXPECT_EQ(zombies_a_nous(), 0);
    // Forgetting the engine must close both of the bridge's pipe ends and reap the process, which
    // leaves two descriptors fewer than the count taken with an engine running.
    arbitre::sf_oublier_pour_tests();
    EXPECT_EQ(descripteurs_ouverts(), avant - 2) << "the engine's two pipes are closed";
    EXPECT_EQ(zombies_a_nous(), 0);
#endif
}

TEST_F(ArbitrePont, MoteurACoteDuProgrammeLanceDansSonDossier)
{
    // The copy takes the name the bridge looks for beside the program. faux() is not used here,
    // because it would set TALMERE_STOCKFISH and the search beside the program would not be
    // tested.
    std::filesystem::copy_file(FAUX, dossier_ + "/stockfish" + plateforme::SUFFIXE_EXECUTABLE);
    mettre("FAUX_JOURNAL", journal_);
    // No file "talmere" exists in this folder: only the folder part of the path serves to find the
    // engine.
    ASSERT_EQ(demarrer(nullptr, (dossier_ + "/talmere").c_str()), 1);
    std::vector<std::string> notes = recues(true);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].rfind("# dossier ", 0), 0u);
    // "# dossier " is 10 characters long, so the path starts at index 10. equivalent compares the
    // folders themselves and not their spelling, which matters when the temporary folder is
    // reached through a symbolic link.
    EXPECT_TRUE(std::filesystem::equivalent(notes[0].substr(10), dossier_)) << notes[0];
    EXPECT_EQ(recues().at(0), "uci");
}

// An engine start inside a query: at least two seconds or the move time, but
// never past the move's limit, and none when no time is left.
TEST(ArbitreDemarrage, BorneDuDemarrageDansUneRequete)
{
    // A limit of -1 means none. Otherwise the duration is first raised to 2000 if it is lower,
    // then cut to the limit: (100, 900) becomes 2000, then 900, while (3000, 9000) stays at 3000
    // because the limit is further away.
    struct Cas {
        int32_t duree_ms, limite_ms, attendu;
    } const cas[] = {
        {100, -1, 2000}, {3000, -1, 3000}, {100, 900, 900}, {100, 50, 50},
        {300, 0, 0}, {3000, 2500, 2500}, {3000, 9000, 3000},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(arbitre::sf_ms_demarrage(c.duree_ms, c.limite_ms), c.attendu) << c.duree_ms << " " << c.limite_ms;
}

// With no time left in the move, a dead engine is not started again, and
// that is no failed start: the next query with time starts it.
TEST_F(ArbitrePont, PasDeRelanceSansTempsNiEchecCompte)
{
    faux();
    ASSERT_EQ(demarrer(), 1);
    plateforme::tuer_par_id(arbitre::sf_id_moteur_pour_tests());
    const long avant = arbitre::sf_lancements_pour_tests();
    // Zero means that no time is left, which differs from having no limit. It covers just the
    // query that follows, so the last one in this test is free to start an engine.
    arbitre::sf_limite_requete(0);
    EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 100).resultat, 0);
    EXPECT_EQ(arbitre::sf_lancements_pour_tests(), avant) << "no engine was started";
    char texte[600];
    EXPECT_EQ(arbitre::sf_incident(texte, sizeof texte), 0);
    // A failed start would have made the bridge skip one query, and this one would have returned
    // 0. Getting a move here, with exactly one more launch, proves that the refusal above was not
    // counted as a failure.
    EXPECT_EQ(chercher(nullptr, nullptr, nullptr, 100).resultat, 1);
    EXPECT_EQ(arbitre::sf_lancements_pour_tests(), avant + 1);
}

}  // namespace
