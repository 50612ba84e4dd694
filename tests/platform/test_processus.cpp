// Child processes, pipes, the environment and the clock, on POSIX and Windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plateforme.h"
#include "processus.h"

namespace {

// The test build names the stand-in engine; the Windows build puts it beside this program.
std::string chemin_faux()
{
#ifdef FAUX_MOTEUR
    return FAUX_MOTEUR;
#else
    char exe[4096];
    plateforme::chemin_executable(exe, sizeof exe);
    std::string d = exe;
    size_t p = d.find_last_of(plateforme::SEPARATEURS_CHEMIN);
    if (p == std::string::npos) return std::string("faux_moteur") + plateforme::SUFFIXE_EXECUTABLE;
    return d.substr(0, p + 1) + "faux_moteur" + plateforme::SUFFIXE_EXECUTABLE;
#endif
}

// The streams are this program's ends of the pipes: vers feeds the child's input and depuis reads
// its output. lancer fills the three fields and finir releases them.
struct Enfant {
    plateforme::Processus p;
    FILE* vers = nullptr;
    FILE* depuis = nullptr;
};

// Returns void because ASSERT_TRUE leaves its function with a bare return; the results go back
// through e.
void lancer(Enfant& e)
{
    // Kept in a named string because argv holds a pointer into it, which must stay valid through
    // the launch.
    const std::string chemin = chemin_faux();
    const char* argv[] = {chemin.c_str(), nullptr};
    ASSERT_TRUE(plateforme::lancer_processus(chemin.c_str(), argv, nullptr, &e.vers, &e.depuis, &e.p)) << chemin;
}

// Lines of the child's output up to the one that begins with `fin` (included).
std::vector<std::string> lire_jusqu_a(Enfant& e, const char* fin)
{
    std::vector<std::string> v;
    char ligne[4096];
    // The loop also stops when the output ends, so the last entry begins with `fin` only if the
    // child really sent such a line. A line longer than 4095 characters arrives as several
    // entries.
    while (std::fgets(ligne, sizeof ligne, e.depuis)) {
        std::string l = ligne;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        v.push_back(l);
        // Looking backwards from position 0 can match only at position 0, which makes this a test
        // of the prefix.
        if (l.rfind(fin, 0) == 0) break;
    }
    return v;
}

void finir(Enfant& e)
{
    plateforme::fermer_vers_enfant(e.vers);
    plateforme::tuer_processus(&e.p);
    std::fclose(e.depuis);
}

TEST(Processus, ErrorOutputOfAChildIsDiscarded)
{
    // Set before the launch so that the child can inherit it, and removed just after so that later
    // children start without it.
    plateforme::ecrire_env("FAUX_ERREUR", "texte sur la sortie d'erreur");
    Enfant e;
    lancer(e);
    plateforme::effacer_env("FAUX_ERREUR");
    ASSERT_TRUE(plateforme::ecrire_vers_enfant(e.vers, "uci\nisready\n"));
    std::vector<std::string> l = lire_jusqu_a(e, "readyok");
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), "readyok");
    for (const std::string& s : l) EXPECT_EQ(s.find("sortie d'erreur"), std::string::npos) << s;
    // The first line must already be the answer to uci, so nothing else may come ahead of it.
    EXPECT_EQ(l.front(), "id name Faux");
    finir(e);
}

TEST(Processus, AChildKilledByItsIdIsSeenToEnd)
{
    Enfant e;
    lancer(e);
    ASSERT_TRUE(plateforme::ecrire_vers_enfant(e.vers, "isready\n"));
    EXPECT_EQ(lire_jusqu_a(e, "readyok").back(), "readyok");
    const long id = static_cast<long>(e.p.id);
    EXPECT_TRUE(plateforme::processus_existe(id));
    EXPECT_TRUE(plateforme::processus_vivant(&e.p));
    EXPECT_TRUE(plateforme::tuer_par_id(id));
    // Its output ends, and writing to it fails without ending us.
    char ligne[64];
    EXPECT_EQ(std::fgets(ligne, sizeof ligne, e.depuis), nullptr);
    // The end may be noticed a little late, so it is polled every 5 ms, with a 10 s limit that
    // turns a hang into a failure.
    double fin = plateforme::horloge() + 10.0;
    while (plateforme::processus_vivant(&e.p) && plateforme::horloge() < fin) plateforme::dormir_ms(5);
    EXPECT_FALSE(plateforme::processus_vivant(&e.p));
    EXPECT_FALSE(plateforme::ecrire_vers_enfant(e.vers, std::string(100000, 'x').c_str()));
    finir(e);
    // Checked only after finir: on POSIX an ended child keeps its id until its parent has waited
    // for it.
    EXPECT_FALSE(plateforme::processus_existe(id));
}

TEST(Processus, PipesCarryBytesUnchanged)
{
    FILE* lecture = nullptr;
    FILE* ecriture = nullptr;
    ASSERT_TRUE(plateforme::creer_tube(&lecture, &ecriture));
    // Windows text mode would alter \r\n and take \x1a as the end of the file. The literal is
    // split because d is a hexadecimal digit and would otherwise join the escape.
    const char octets[] = "a\r\nb\nc\x1a" "d\n";
    std::fwrite(octets, 1, sizeof octets - 1, ecriture);
    // Closed before the read: fread asks for 64 bytes and only 9 were written, so it returns only
    // once it sees the end of the pipe.
    std::fclose(ecriture);
    char lu[64];
    size_t n = std::fread(lu, 1, sizeof lu, lecture);
    std::fclose(lecture);
    ASSERT_EQ(n, sizeof octets - 1);
    EXPECT_EQ(std::memcmp(lu, octets, n), 0);
}

TEST(Environnement, SetReadAndRemove)
{
    ASSERT_TRUE(plateforme::ecrire_env("TALMERE_ESSAI_ENV", "valeur a blancs"));
    ASSERT_NE(plateforme::lire_env("TALMERE_ESSAI_ENV"), nullptr);
    EXPECT_STREQ(plateforme::lire_env("TALMERE_ESSAI_ENV"), "valeur a blancs");
    EXPECT_TRUE(plateforme::effacer_env("TALMERE_ESSAI_ENV"));
    EXPECT_EQ(plateforme::lire_env("TALMERE_ESSAI_ENV"), nullptr);
}

// Threads that read the clock first all get sane, increasing times.
TEST(Horloge, ReadFromManyThreadsAtOnce)
{
    std::vector<std::thread> fils;
    // Ints rather than bools: each thread writes its own element, while vector<bool> packs
    // neighbours into shared words.
    std::vector<int> bons(8, 0);
    for (int i = 0; i < 8; ++i)
        fils.emplace_back([i, &bons] {
            double avant = plateforme::horloge();
            int ok = std::isfinite(avant) && avant >= 0.0;
            for (int k = 0; k < 20000 && ok; ++k) {
                double t = plateforme::horloge();
                ok = std::isfinite(t) && t >= avant;
                avant = t;
            }
            bons[static_cast<size_t>(i)] = ok;
        });
    for (std::thread& f : fils) f.join();
    for (int b : bons) EXPECT_EQ(b, 1);
    double t0 = plateforme::horloge();
    plateforme::dormir_ms(50);
    double dt = plateforme::horloge() - t0;
    // The lower bound leaves 5 ms for timer rounding; the upper one is wide enough for a loaded
    // machine.
    EXPECT_GE(dt, 0.045);
    EXPECT_LT(dt, 10.0);
}

}  // namespace
