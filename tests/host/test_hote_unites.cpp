// Budget and bank, the GUI's numbers, position rebuilding, and the decision
// and report, each on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "coquille.h"
#include "hote.h"

namespace hote {
// The tests index this table directly and the expected report lines spell out these names, so the
// order and the spelling are both fixed by the tests. Index 0 is the machine reported as [1].
CanalMachine canaux[NB_MACHINES] = {
    {"Novag Constellation Forte A", "Forte A", "FA_JOURNAL", nullptr, nullptr, nullptr},
    {"Mephisto MM IV (v7.10)", "MM IV", "MM4_JOURNAL", nullptr, nullptr, nullptr},
    {"Fidelity Par Excellence", "Par Excellence", "PAREX_JOURNAL", nullptr, nullptr, nullptr},
};
}  // namespace hote

namespace {

using hote::Banque;

// Runs a go line through the same steps as a real command: split into words, read the parameters,
// then compute. The split works on a local copy because the words point into it, so `copie` has to
// live until the parameters are read. `trait` is 1 for White and 0 for Black, and decides whether
// wtime or btime counts.
double budget(const Banque& b, double t, const char* go, int trait = 1)
{
    char copie[512];
    char* mots[64];
    coquille::copier_borne(copie, sizeof copie, go);
    int nb = coquille::decouper_mots(copie, mots, 64);
    int infinie = 0;
    // Starts at 1 to skip the word "go" itself. The |= keeps the flag set whatever words follow
    // "infinite".
    for (int i = 1; i < nb; ++i) infinie |= strcmp(mots[i], "infinite") == 0;
    hote::ParametresGo p;
    hote::lire_parametres_go(mots, nb, &p);
    return hote::calculer_budget(b, t, infinie, p, trait);
}

TEST(HoteBudget, BankTargetAndClock)
{
    // `coups` and `secondes` fill the bank, and `cible` is the target per move. Ten moves in 120 s
    // average 12 s, under the target of 15, and raise the budget to 18; an average of 20 s lowers
    // it to 12. A 300 s clock gives (300 - 10) / 30 + 2 = 11.67 s, and 100 s with ten moves to go
    // gives 90 / 10 = 9. A 60 s clock would give 50 / 30 = 1.67, but the budget stays at 5.
    struct Cas {
        int coups;
        double secondes, cible;
        const char* go;
        int trait;
        double attendu;
    } cas[] = {
        {0, 0, 15, "go", 1, 15},
        {10, 120, 15, "go", 1, 18},
        {10, 200, 15, "go", 1, 12},
        {10, 200, 5, "go", 1, 5},
        {0, 0, 15, "go movetime 2000", 1, 2},
        {0, 0, 15, "go movetime 0", 1, 0},
        {0, 0, 15, "go movetime 90000", 1, 15},
        {0, 0, 15, "go wtime 300000 btime 300000 winc 2000 binc 2000", 1, 290.0 / 30 + 2},
        {0, 0, 15, "go wtime 60000 btime 60000", 1, 5},
        {0, 0, 15, "go wtime 100000 movestogo 10", 1, 9},
        {0, 0, 15, "go btime 300000", 1, 15},
        {0, 0, 15, "go btime 100000 movestogo 10", 0, 9},
        {0, 0, 15, "go wtime 5000", 1, 5},
        {0, 0, 15, "go infinite", 1, 86400},
        {0, 0, 15, "go depth 5", 1, 15},
        // Numbers that are no numbers leave the parameter unset.
        {0, 0, 15, "go wtime nan", 1, 15},
        {0, 0, 15, "go movetime inf", 1, 15},
        {0, 0, 15, "go movetime 1e300", 1, 15},
        {0, 0, 15, "go wtime 1e300", 1, 15},
        {0, 0, 15, "go wtime 100000 movestogo -3", 1, 5},
        {0, 0, 15, "go movetime 2000 movetime 3000", 1, 3},
    };
    for (const Cas& c : cas) {
        Banque b{c.coups, c.secondes};
        // The tolerance is needed for quotients such as 290 / 30. The bank is added to the message
        // because several cases share the bare line "go".
        EXPECT_NEAR(budget(b, c.cible, c.go, c.trait), c.attendu, 1e-9) << c.go << " bank " << c.coups;
    }
}

TEST(HoteBudget, ClockLimitKeepsAMargin)
{
    // With 300 s left a whole second is held back: 100 + 300 - 1 = 399. With only 1 s left the
    // margin shrinks to half a second, and with nothing left the limit is the starting time
    // itself, not an earlier one.
    EXPECT_DOUBLE_EQ(hote::limite_pendule(100.0, 300.0), 399.0);
    EXPECT_DOUBLE_EQ(hote::limite_pendule(100.0, 1.0), 100.5);
    EXPECT_DOUBLE_EQ(hote::limite_pendule(100.0, 0.0), 100.0);
    Banque b{4, 10.0};
    EXPECT_DOUBLE_EQ(hote::moyenne_banque(b), 2.5);
    // An empty bank has no moves to divide by, and its average is 0.
    EXPECT_DOUBLE_EQ(hote::moyenne_banque(Banque{0, 0.0}), 0.0);
}

TEST(HoteNombres, OptionsAndGoWordsAreCheckedForRange)
{
    // `valeur` is the number expected in the output. For a refused text it is the value the
    // variable held before the call, which shows that a refusal writes nothing.
    struct Cas {
        const char* texte;
        int ok;
        double valeur;
    };
    // Accepted targets are held between 5 and 600 s, so "2" becomes 5 and "1e300" becomes 600.
    // Text that is not a number, like "abc", is still accepted and ends on the lower bound, while
    // nan and the infinities are refused.
    const Cas cibles[] = {{"30", 1, 30},    {"7.9", 1, 7.9},  {"2", 1, 5},  {"3", 1, 5},    {"900", 1, 600},
                          {"1e300", 1, 600}, {"nan", 0, -1},  {"inf", 0, -1}, {"-inf", 0, -1}, {"abc", 1, 5}};
    for (const Cas& c : cibles) {
        double v = -1;
        EXPECT_EQ(hote::lire_temps_cible(c.texte, &v), c.ok) << c.texte;
        EXPECT_DOUBLE_EQ(v, c.valeur) << c.texte;
    }
    // The x prefix is optional in either case, and the ceiling is 1000. "max", a negative number
    // and an unreadable word all end on 0, whereas nan and inf are refused and leave the old
    // speed.
    const Cas vitesses[] = {{"x20", 1, 20}, {"X2", 1, 2},   {"max", 1, 0},    {"maximum", 1, 0}, {"x1", 1, 1},
                            {"-4", 1, 0},   {"x1e300", 1, 1000}, {"xnan", 0, -1}, {"inf", 0, -1},  {"vite", 1, 0}};
    for (const Cas& c : vitesses) {
        double v = -1;
        EXPECT_EQ(hote::lire_vitesse(c.texte, &v), c.ok) << c.texte;
        EXPECT_DOUBLE_EQ(v, c.valeur) << c.texte;
    }
    // Stricter than the two readers above: trailing letters or an empty word are refused. Finite
    // numbers outside 32 bits stop at the nearest bound, and fractions are cut, so "2.9" gives 2.
    const Cas entiers[] = {{"300000", 1, 300000}, {"-20", 1, -20},       {"1e300", 1, 2147483647}, {"-1e300", 1, -2147483648.0},
                           {"nan", 0, 7},         {"inf", 0, 7},         {"12abc", 0, 7},          {"", 0, 7},
                           {"2.9", 1, 2}};
    for (const Cas& c : entiers) {
        int32_t v = 7;
        EXPECT_EQ(hote::lire_entier_go(c.texte, &v), c.ok) << c.texte;
        // A double holds both 32-bit bounds exactly, so the cast loses nothing for the cases
        // above.
        EXPECT_EQ(v, static_cast<int32_t>(c.valeur)) << c.texte;
    }
}

TEST(HoteNombres, SetoptionTakesTheLastValueWordAndIgnoresBadNumbers)
{
    // Both settings are checked after each line, so an option that changes the wrong one is caught
    // too. An unknown name, a missing value or a refused number has to leave 15 and 1 in place.
    struct Cas {
        const char* ligne;
        double cible, vitesse;
    } cas[] = {
        {"setoption name TempsCible value 3", 5, 1},
        {"setoption name TempsCible value 900", 600, 1},
        {"setoption name TempsCible value nan", 15, 1},
        {"setoption name Vitesse value x20", 15, 20},
        {"setoption name Vitesse value max", 15, 0},
        {"setoption name Vitesse", 15, 1},
        {"setoption name Vitesse value", 15, 1},
        {"setoption name Vitesse value x2 value x4", 15, 4},
        {"setoption name Vitesse value inf", 15, 1},
        {"setoption name Hash value 64", 15, 1},
    };
    for (const Cas& c : cas) {
        // `lire_setoption` writes into these globals, so they go back to known values before each
        // line; otherwise a refused value would show the result of the previous case.
        hote::temps_cible = 15;
        hote::vitesse_machines = 1;
        char copie[256];
        char* mots[32];
        coquille::copier_borne(copie, sizeof copie, c.ligne);
        hote::lire_setoption(mots, coquille::decouper_mots(copie, mots, 32));
        EXPECT_DOUBLE_EQ(hote::temps_cible, c.cible) << c.ligne;
        EXPECT_DOUBLE_EQ(hote::vitesse_machines, c.vitesse) << c.ligne;
    }
    // Restores the settings that the last case may have changed, since the globals outlive this
    // test.
    hote::temps_cible = 15;
    hote::vitesse_machines = 1;
}

TEST(HoteNombres, SpeedFactor)
{
    // 3.2143 is 45/14 and 6.2069 is 180/29. Both fit speed x 3 x target / (target - 1): 1 x 3 x 15
    // / 14 and 2 x 3 x 30 / 29. The tolerance covers the rounding to four decimals.
    EXPECT_NEAR(hote::facteur_vitesse(1, 15), 3.2143, 5e-5);
    EXPECT_NEAR(hote::facteur_vitesse(2, 30), 6.2069, 5e-5);
    // Speed 0, which is what "max" reads as, gives a factor of exactly 0, and a negative speed
    // does the same.
    EXPECT_EQ(hote::facteur_vitesse(0, 15), 0.0);
    EXPECT_EQ(hote::facteur_vitesse(-1, 15), 0.0);
}

// What `lire_position` should leave behind for one line. When `ok` is 0 only the return value and
// the reason are compared, so the other fields are mere fillers.
struct PositionAttendue {
    const char* ligne;
    int ok;
    // `trait` is 1 for White. `roques` is a bit mask where 15 means all four rights and 1 White's
    // king side alone. `en_passant` is 8 x rank + file counted from 0, so e3 is 2 x 8 + 4 = 20 and
    // e6 is 44; -1 means none.
    int trait, roques, en_passant;
    // The text is the rebuilt position, not a copy of the input: missing FEN fields are filled in
    // with "- - 0 1", and rights that do not hold are dropped.
    const char* texte_position;
    // A space follows each move, the last one included.
    const char* texte_coups;
    const char* raison;  // the start of the reason, "" for a silent refusal
};

TEST(HotePosition, RebuildsOrRefusesTheStoredLine)
{
    const char* apres_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    static char long_champ[200];
    // %0100d pads the 0 to 100 digits, which makes a FEN field just one character longer than the
    // 99 allowed.
    snprintf(long_champ, sizeof long_champ, "position fen %0100d w - - 0 1", 0);
    const PositionAttendue cas[] = {
        {"position startpos", 1, 1, 15, -1, "startpos", "", ""},
        {"position startpos moves e2e4 e7e5", 1, 1, 15, 44, "startpos", "e2e4 e7e5 ", ""},
        {"position startpos moves", 1, 1, 15, -1, "startpos", "", ""},
        {"position", 1, 1, 15, -1, "startpos", "", ""},
        {"position startpos moves e2e4", 1, 0, 15, 20, "startpos", "e2e4 ", ""},
        {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1, 0, 15, 20, apres_e4, "", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3 b", 1, 0, 0, -1, "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8d8", 1, 1, 0, -1, "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
         "e1e2 e8d8 ", ""},
        // Tabs split words here as in the dispatch and the modules.
        {"position\tstartpos\tmoves\te2e4", 1, 0, 15, 20, "startpos", "e2e4 ", ""},
        {"position fen\t4k3/8/8/8/8/8/8/4K3\tb", 1, 0, 0, -1, "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "", ""},
        // Castling rights without their pieces, and an en-passant square no
        // double step left, are not handed on.
        {"position fen 4k3/8/8/8/8/8/8/4K2R w KQkq e6 0 1", 1, 1, 1, -1, "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "", ""},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        // Too many squares in a rank go unnoticed while every piece is on the board.
        {"position fen 4k3/8/8/8/8/8/8/4K4 w - - 0 1", 1, 1, 0, -1, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3R w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen 4k3/8/8/9/8/8/8/4K3 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K2X w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K30 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen 4k3/8/8/8/8/8/8/4KK2 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen 4k3/8/8/8/8/8/8/P3K3 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position fen QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/k3K3 w - - 0 1", 0, 0, 0, 0, "", "", ""},
        {"position startpos moves e2e5", 0, 0, 0, 0, "", "", ""},
        {"position fen", 0, 0, 0, 0, "", "", ""},
        // Fool's mate, and a stalemate.
        {"position startpos moves f2f3 e7e5 g2g4 d8h4", 0, 0, 0, 0, "", "", ""},
        {"position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0, 0, 0, 0, "", "", ""},
        {long_champ, 0, 0, 0, 0, "", "", "position refusee : champ FEN de plus de 99 caracteres"},
    };
    // One object serves all the cases, so a field that a successful call failed to set would still
    // hold the value of an earlier line and show up in the comparisons.
    static hote::PositionGo p;
    for (const PositionAttendue& c : cas) {
        // Starts as "x" so that the comparison with "" proves the call emptied the buffer, on
        // success as well as on a silent refusal.
        char raison[160] = "x";
        int ok = hote::lire_position(c.ligne, &p, raison, sizeof raison);
        EXPECT_EQ(ok, c.ok) << c.ligne;
        EXPECT_STREQ(raison, c.raison) << c.ligne;
        // The fields are compared only when the line was accepted and was meant to be. A mismatch
        // between the two has already been reported above.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(p.echiquier.trait, c.trait) << c.ligne;
        EXPECT_EQ(p.echiquier.roques, c.roques) << c.ligne;
        EXPECT_EQ(p.echiquier.en_passant, c.en_passant) << c.ligne;
        EXPECT_STREQ(p.texte_position, c.texte_position) << c.ligne;
        EXPECT_STREQ(p.texte_coups, c.texte_coups) << c.ligne;
        // An accepted position has at least one legal move. That is why the mate and the stalemate
        // above are refused, and why later steps can pick a rescue move from the list.
        EXPECT_GT(p.nb_legaux, 0);
    }
}

TEST(HotePosition, WordAndMoveLimitsRefuseInsteadOfCutting)
{
    // Large enough not to cut the input itself: 1,200 moves of five bytes after the 23-byte
    // opening come to 6,023 bytes.
    static char ligne[12000];
    static hote::PositionGo p;
    char raison[160];
    // 299 rounds of four moves and three more make 1,199 moves. In the other cases, 2 words + 324
    // x 4 + 1 = 1,299. The move cases hold at most 1,203 words, so they meet the move limit
    // without touching the word limit.
    struct Cas {
        const char* debut;
        int tours;  // four moves each (back to the start position), or four other words
        const char* fin;
        int ok;
        const char* raison;
    } cas[] = {
        // 1,199 moves fit, as in a module; 1,200 do not.
        {"position startpos moves", 299, " g1f3 g8f6 f3g1", 1, ""},
        {"position startpos moves", 299, " g1f3 g8f6 f3g1 f6g8", 0, "position refusee : plus de 1199 coups"},
        // 1,299 words, then 1,300, none of them a move.
        {"position startpos", 324, " x", 1, ""},
        {"position startpos", 324, " x y", 0, "position refusee : plus de 1299 mots"},
    };
    for (const Cas& c : cas) {
        coquille::copier_borne(ligne, sizeof ligne, c.debut);
        // The knights go out and come back, so the same four moves stay legal however often they
        // are repeated.
        const char* tour = strstr(c.debut, "moves") ? " g1f3 g8f6 f3g1 f6g8" : " a b c d";
        for (int i = 0; i < c.tours; ++i) coquille::ajouter_borne(ligne, sizeof ligne, tour);
        coquille::ajouter_borne(ligne, sizeof ligne, c.fin);
        EXPECT_EQ(hote::lire_position(ligne, &p, raison, sizeof raison), c.ok) << c.debut;
        EXPECT_STREQ(raison, c.raison) << c.debut;
    }
}

// Captures the GUI lines the decision and the report write.
struct Capture {
    // Opened by the member initializer, which runs before the constructor body, so the stream
    // exists when the GUI output is redirected to it.
    FILE* f = tmpfile();
    Capture() { hote::rediriger_gui(f); }
    ~Capture()
    {
        // The output goes back to stdout before the file is closed; in the other order the host
        // would hold a closed stream for a moment.
        hote::rediriger_gui(stdout);
        fclose(f);
    }
    // Reads everything captured so far from the start and returns the number of lines, at most
    // `max`. Callers ask for more lines than they expect, so a surplus line shows up in the count.
    int lire(char lignes[][2048], int max)
    {
        // C requires a repositioning call between writing to a stream and reading from it; this
        // one also returns to the first line.
        rewind(f);
        int n = 0;
        while (n < max && fgets(lignes[n], 2048, f)) {
            // `strcspn` gives the length of the string when there is no newline, so a last line
            // without one is kept whole.
            lignes[n][strcspn(lignes[n], "\n")] = 0;
            ++n;
        }
        return n;
    }
};

// Puts the three channels into a known state, as if the machines had just answered; "" stands for
// no answer. `score_cp` keeps its old value, and `score_connu` at 0 marks the score as unknown.
void proposer(const char* a, const char* b, const char* c)
{
    const char* p[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        hote::CanalMachine& m = hote::canaux[i];
        coquille::copier_borne(m.proposition, sizeof m.proposition, p[i]);
        // Depths 5, 7 and 9 differ, so the depth of a decision tells which machines it was taken
        // from.
        m.profondeur = 5 + 2 * i;
        m.score_connu = 0;
        m.mat = 0;
        m.duree = 1.25;
    }
}

TEST(HoteDecision, LabelsMovesAndDepths)
{
    static hote::PositionGo p;
    char raison[160];
    ASSERT_TRUE(hote::lire_position("position startpos", &p, raison, sizeof raison));
    // `r` says whether the arbiter answered, `sf` and `variante_sf` are its move and line. An
    // answer among the candidates wins with its line; with no answer, or one outside the
    // candidates such as c2c4, the first candidate is played and its line is just that move. Three
    // times e2e4 gives depth 9, the deepest of 5, 7 and 9.
    struct Cas {
        const char *a, *b, *c;
        int r;
        const char* sf;
        const char* variante_sf;
        const char* coup;
        const char* etiquette;
        const char* variante;
        // `nb_candidats` counts distinct legal moves, so three times e2e4 is 1. `lignes_gui`
        // counts the lines written about illegal proposals: "e7e5" and "0000" make 2, while an
        // empty proposal makes none.
        int profondeur, nb_candidats, lignes_gui;
    } cas[] = {
        {"e2e4", "e2e4", "e2e4", 1, "e2e4", "e2e4 e7e5", "e2e4", "unanime", "e2e4 e7e5", 9, 1, 0},
        {"e2e4", "", "", 1, "e2e4", "e2e4 e7e5", "e2e4", "un seul", "e2e4 e7e5", 5, 1, 0},
        {"e2e4", "d2d4", "e2e4", 1, "d2d4", "d2d4 d7d5", "d2d4", "arbitre", "d2d4 d7d5", 7, 2, 0},
        {"e2e4", "d2d4", "", 0, "", "", "e2e4", "arbitre", "e2e4", 5, 2, 0},
        {"e2e4", "d2d4", "", 1, "c2c4", "c2c4 e7e5", "e2e4", "arbitre", "e2e4", 5, 2, 0},
        {"", "", "", 1, "g1f3", "g1f3 d7d5", "g1f3", "secours", "g1f3 d7d5", 4, 0, 0},
        // "*": the rescue rule's move.
        {"", "", "", 1, "e2e5", "e2e5", "*", "secours", "*", 4, 0, 0},
        {"", "", "", 0, "", "", "*", "secours", "*", 4, 0, 0},
        {"e2e5", "", "", 1, "g1f3", "g1f3", "g1f3", "secours", "g1f3", 4, 0, 1},
        {"e7e5", "0000", "e2e4", 1, "e2e4", "e2e4", "e2e4", "un seul", "e2e4", 9, 1, 2},
    };
    // Four characters, a possible promotion letter and the terminating NUL.
    char secours[6];
    regles::coup_en_texte(p.legaux[regles::coup_de_secours(p.echiquier, p.legaux, p.nb_legaux)], secours);
    for (const Cas& c : cas) {
        const char* coup = strcmp(c.coup, "*") == 0 ? secours : c.coup;
        const char* attendue = strcmp(c.variante, "*") == 0 ? secours : c.variante;
        proposer(c.a, c.b, c.c);
        // Has to exist before `trier_propositions` runs, because that call writes the lines about
        // illegal moves.
        Capture capture;
        hote::Candidats cand;
        hote::trier_propositions(p, &cand);
        hote::ResultatSf sf{};
        sf.r = c.r;
        coquille::copier_borne(sf.coup, sizeof sf.coup, c.sf);
        // Set even when `r` is 0, which is why the rescue cases expect depth 4 without an answer
        // from the arbiter.
        sf.profondeur = 4;
        char variante[4096];
        coquille::copier_borne(variante, sizeof variante, c.variante_sf);
        hote::Decision d;
        // `variante` goes in as the arbiter's line and comes out as the line of the chosen move,
        // rewritten in place when another move is played.
        hote::decider(p, cand, sf, &d, variante, sizeof variante);
        EXPECT_STREQ(d.coup, coup) << c.a << " " << c.b << " " << c.c << " sf " << c.sf;
        EXPECT_STREQ(d.etiquette, c.etiquette) << c.a << " " << c.b << " " << c.c;
        EXPECT_STREQ(variante, attendue) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(d.profondeur, c.profondeur) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(cand.nb, c.nb_candidats);
        char lignes[8][2048];
        EXPECT_EQ(capture.lire(lignes, 8), c.lignes_gui);
    }
    // The depth of the machines that proposed the move counts, even below
    // zero; the arbiter's only when none did.
    {
        proposer("e2e4", "d2d4", "");
        hote::canaux[0].profondeur = -3;
        hote::Candidats cand;
        hote::trier_propositions(p, &cand);
        hote::ResultatSf sf{};
        sf.r = 1;
        coquille::copier_borne(sf.coup, sizeof sf.coup, "e2e4");
        sf.profondeur = 20;
        char variante[4096] = "e2e4 e7e5";
        hote::Decision d;
        hote::decider(p, cand, sf, &d, variante, sizeof variante);
        EXPECT_STREQ(d.coup, "e2e4");
        // Only the first machine proposed e2e4, at depth -3. The result is raised to 1 and does
        // not borrow the arbiter's 20.
        EXPECT_EQ(d.profondeur, 1);
        coquille::copier_borne(sf.coup, sizeof sf.coup, "d2d4");
        hote::decider(p, cand, sf, &d, variante, sizeof variante);
        // With d2d4 chosen from the same candidates, the depth is the second machine's 7, still
        // not the arbiter's 20.
        EXPECT_EQ(d.profondeur, 7);
        proposer("", "", "");
        hote::Candidats vide{};
        coquille::copier_borne(sf.coup, sizeof sf.coup, "g1f3");
        hote::decider(p, vide, sf, &d, variante, sizeof variante);
        EXPECT_EQ(d.profondeur, 20);
    }

    // With no move from anyone: the rescue move, its text with the promotion
    // letter, and depth 1 at least.
    ASSERT_TRUE(hote::lire_position("position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1", &p, raison, sizeof raison));
    regles::coup_en_texte(p.legaux[regles::coup_de_secours(p.echiquier, p.legaux, p.nb_legaux)], secours);
    proposer("", "", "");
    hote::Candidats vide{};
    // Zeroed, so the arbiter has neither a move nor a depth; the final depth of 1 can then come
    // only from the lower bound.
    hote::ResultatSf rien{};
    hote::Decision d;
    char variante[4096] = "";
    hote::decider(p, vide, rien, &d, variante, sizeof variante);
    EXPECT_STREQ(d.coup, secours);
    EXPECT_STREQ(variante, secours);
    EXPECT_EQ(d.profondeur, 1);
}

TEST(HoteDecision, InfoLinesGiveDepthAndScoreAsTheyAreWritten)
{
    // The word "depth" has to be there: "seldepth" does not replace it, and without it the score
    // is ignored too. Numbers beyond 32 bits stop at the bounds, and a negative depth is kept as
    // written. The lowest int is spelled as a subtraction because 2147483648 does not fit in an
    // int.
    struct Cas {
        const char* ligne;
        int profondeur, cp, mat, connu;
    } cas[] = {
        {"info depth 12 seldepth 20 score cp 2000000 nodes 5 pv e2e4", 12, 2000000, 0, 1},
        {"info depth -4 score mate -5 pv e2e4", -4, 77, -5, 1},
        {"info depth 99999999999 score cp -99999999999", 2147483647, -2147483647 - 1, 0, 1},
        {"info seldepth 9 score cp 50", 0, 77, 0, 0},
        {"info depth 6 nodes 100", 6, 77, 0, 0},
        {"bestmove e2e4 depth 5", 0, 77, 0, 0},
    };
    hote::CanalMachine& m = hote::canaux[0];
    for (const Cas& c : cas) {
        m.profondeur = 0;
        // 77 appears in none of the lines, so finding it afterwards means the centipawn score was
        // not written, as in the mate case.
        m.score_cp = 77;
        m.mat = 0;
        m.score_connu = 0;
        hote::lire_info(m, c.ligne);
        EXPECT_EQ(m.profondeur, c.profondeur) << c.ligne;
        EXPECT_EQ(m.score_cp, c.cp) << c.ligne;
        EXPECT_EQ(m.mat, c.mat) << c.ligne;
        EXPECT_EQ(m.score_connu, c.connu) << c.ligne;
    }
    // A centipawn score after a mate clears it.
    m.mat = 3;
    hote::lire_info(m, "info depth 8 score cp 15");
    EXPECT_EQ(m.mat, 0);
    EXPECT_EQ(m.score_cp, 15);
}

TEST(HoteDecision, IllegalProposalIsReportedAndDropped)
{
    static hote::PositionGo p;
    char raison[160];
    ASSERT_TRUE(hote::lire_position("position startpos", &p, raison, sizeof raison));
    proposer("e2e5", "e2e4", "d2d4");
    Capture capture;
    hote::Candidats c;
    hote::trier_propositions(p, &c);
    // The two legal moves keep the order of the machines, and their text has a space after each
    // move.
    EXPECT_EQ(c.nb, 2);
    EXPECT_STREQ(c.texte, "e2e4 d2d4 ");
    // The illegal move is erased from the channel itself, so later steps see a machine that
    // proposed nothing.
    EXPECT_STREQ(hote::canaux[0].proposition, "");
    char lignes[4][2048];
    // An ASSERT, because the next check reads the first line, which is uninitialized if nothing
    // was captured.
    ASSERT_EQ(capture.lire(lignes, 4), 1);
    EXPECT_STREQ(lignes[0], "info string   coup illegal ecarte : Novag Constellation Forte A a propose e2e5");
}

// A report line carrying the milliseconds since the go began: a loaded machine
// may see a few of them pass between the go's start and the line.
void temps_court(const char* ligne, const char* tete, const char* pv_attendue)
{
    ASSERT_EQ(strncmp(ligne, tete, strlen(tete)), 0) << ligne;
    int ms = -1;
    char pv[64] = "";
    // The set %63[^\n] takes the moves with their spaces and leaves room for the NUL in `pv`. A
    // result of 2 means that both the time and the moves were found.
    ASSERT_EQ(sscanf(ligne + strlen(tete), "%d pv %63[^\n]", &ms, pv), 2) << ligne;
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 500);
    EXPECT_STREQ(pv, pv_attendue);
}

TEST(HoteDecision, ReportLines)
{
    proposer("e2e4", "d2d4", "");
    hote::canaux[0].score_connu = 1;
    // Centipawns appear as pawns in the text line and unchanged in the info line: -31 gives
    // "-0.31" and "cp -31".
    hote::canaux[0].score_cp = -31;
    hote::canaux[1].score_connu = 1;
    hote::canaux[1].mat = 3;
    hote::canaux[1].duree = 0.5;
    // The third machine has no move, no score and no depth. Its text line shows "-", "?" and 0,
    // while its info line needs valid fields and falls back to depth 1, score 0 and the move 0000.
    hote::canaux[2].duree = 0.0;
    hote::canaux[2].profondeur = 0;
    hote::Candidats c{{"e2e4", "d2d4", ""}, 2, "e2e4 d2d4 "};
    hote::ResultatSf sf{};
    sf.r = 1;
    coquille::copier_borne(sf.coup, sizeof sf.coup, "e2e4");
    sf.profondeur = 12;
    sf.cp = 25;
    sf.ms = 1000;
    hote::Decision d{"e2e4", "arbitre", 12};
    Capture capture;
    // The current time is passed as the start of the go, so the times counted from it stay close
    // to 0.
    hote::ecrire_rapport(c, sf, d, "e2e4 e7e5", hote::maintenant());
    char lignes[12][2048];
    ASSERT_EQ(capture.lire(lignes, 12), 10);
    const char* attendu[] = {
        "info string Talmere ZD : 2 machine(s), 2 proposition(s) distincte(s) [arbitre]",
        "info string   [1] Novag Constellation Forte A  e2e4  eval -0.31  prof 5     1.2 s  <- retenu",
        "info string   [2] Mephisto MM IV (v7.10)       d2d4  eval #3     prof 7     0.5 s",
        "info string   [3] Fidelity Par Excellence      -     eval ?      prof 0     0.0 s",
        "info string   Stockfish 18 : e2e4, eval +0.25, prof 12 (1000 ms)",
        "info multipv 1 depth 12 score cp 25 time 0 pv e2e4 e7e5",
        "info multipv 2 depth 5 score cp -31 time 1250 pv e2e4",
        "info multipv 3 depth 7 score mate 3 time 500 pv d2d4",
        "info multipv 4 depth 1 score cp 0 time 0 pv 0000",
        "info depth 12 score cp 25 time 0 pv e2e4 e7e5",
    };
    for (int i = 0; i < 10; ++i) {
        // These two lines carry the time elapsed since the go, which varies from run to run;
        // `temps_court` checks them below.
        if (i == 5 || i == 9) continue;
        EXPECT_STREQ(lignes[i], attendu[i]);
    }
    temps_court(lignes[5], "info multipv 1 depth 12 score cp 25 time ", "e2e4 e7e5");
    temps_court(lignes[9], "info depth 12 score cp 25 time ", "e2e4 e7e5");

    // `cp` is still 25, so this shows that a non-zero mate score takes precedence in both the text
    // and the info line.
    sf.mat = -2;
    // Takes over the output while the first capture still exists. Both destructors go back to
    // stdout, so the order in which they run does not matter.
    Capture seconde;
    hote::ecrire_rapport(c, sf, d, "e2e4", hote::maintenant());
    ASSERT_EQ(seconde.lire(lignes, 12), 10);
    EXPECT_STREQ(lignes[4], "info string   Stockfish 18 : e2e4, eval #-2, prof 12 (1000 ms)");
    temps_court(lignes[5], "info multipv 1 depth 12 score mate -2 time ", "e2e4");
}

}  // namespace

namespace {

hote::AnneauLignes anneau;
// Counts the pushes that have returned. A push that is still waiting for room is not included,
// which is what the test relies on to see the writer blocked.
std::atomic<int> poussees{0};

unsigned producteur(void*)
{
    char ligne[32];
    for (int i = 0; i < 3000; ++i) {
        snprintf(ligne, sizeof ligne, "info %d", i);
        hote::pousser_ligne(anneau, ligne);
        ++poussees;
    }
    return 0;
}

// A reader that falls behind makes the writer wait; no unread line is lost.
TEST(HoteAnneau, AFullRingWaitsInsteadOfOverwriting)
{
    // Done before the thread starts, so the count of lines that fit begins from an empty ring.
    hote::vider_anneau(anneau);
    plateforme::lancer_thread(producteur, nullptr);
    // One deadline of five seconds bounds both waiting loops, so a lost line or a stuck writer
    // fails the test instead of hanging it.
    double fin = plateforme::horloge() + 5.0;
    while (poussees < hote::NB_LIGNES_ANNEAU - 1 && plateforme::horloge() < fin) plateforme::dormir_ms(1);
    // Gives the writer time to go past the limit if it did not wait; without the pause the count
    // could look right by chance.
    plateforme::dormir_ms(50);
    // The ring takes one line less than its size before a push has to wait.
    EXPECT_EQ(poussees.load(), hote::NB_LIGNES_ANNEAU - 1);
    char ligne[hote::TAILLE_LIGNE];
    char attendu[32];
    for (int i = 0; i < 3000; ++i) {
        while (!hote::prendre_ligne(anneau, ligne, sizeof ligne) && plateforme::horloge() < fin) plateforme::dormir_ms(1);
        snprintf(attendu, sizeof attendu, "info %d", i);
        // The number in the text exposes a lost, repeated or misplaced line at the first place
        // where the order breaks.
        ASSERT_STREQ(ligne, attendu);
    }
    EXPECT_FALSE(hote::prendre_ligne(anneau, ligne, sizeof ligne));
}

TEST(HoteTranches, SlicesMoveTimesAndDelay)
{
    // Three machines, 12 s before the machines' deadline after draining.
    const double t0 = 100.0, echeance = t0 + 12.0, part = 12.0 / 3;
    // A slice is the time left divided by the machines left, at most the equal share and at least
    // 0.5 s. At t0 + 1 that is 11 / 2 = 5.5, cut to 4; at t0 + 7 it is 5 / 2 = 2.5; at t0 + 13 it
    // is negative and becomes 0.5.
    struct Cas {
        const char* nom;
        double t;
        int restantes;
        double tranche;
    } const cas[] = {
        {"first machine", t0, 3, 4.0},
        {"second after an early answer: no longer than the equal share", t0 + 1.0, 2, 4.0},
        {"second after a late answer: shorter", t0 + 7.0, 2, 2.5},
        {"last one, past the deadline: the floor", t0 + 13.0, 1, 0.5},
    };
    for (const Cas& c : cas) EXPECT_DOUBLE_EQ(hote::tranche_machine(part, echeance, c.t, c.restantes), c.tranche) << c.nom;
    // A go of 0.5 s: every slice is 0.5 s and every move time 0.3 s.
    const double court = t0 + 0.5 - 1.3;
    // Here the deadline, 99.2, already lies before t0, so both the share and the time left are
    // negative and the floor decides.
    EXPECT_DOUBLE_EQ(hote::tranche_machine((court - t0) / 3, court, t0, 3), 0.5);
    EXPECT_DOUBLE_EQ(hote::temps_demande_machine(0.5, 0.0), 0.3);

    // 0.4 s of the slice is kept back for the answer to arrive.
    EXPECT_DOUBLE_EQ(hote::temps_demande_machine(4.0, 0.0), 3.6);
    // 0.25 s late: the delay is that, and the next move time is 0.25 s shorter.
    double retard = hote::retard_apres(0.0, 3.6 + 0.25, 3.6, 0);
    EXPECT_DOUBLE_EQ(retard, 0.25);
    EXPECT_DOUBLE_EQ(hote::temps_demande_machine(4.0, retard), 3.35);
    // Then 0.1 s early: smoothed towards 0.
    retard = hote::retard_apres(retard, 3.35 - 0.1, 3.35, 0);
    // 0.225 is nine tenths of the previous 0.25: one early answer lowers the delay only a little.
    EXPECT_DOUBLE_EQ(retard, 0.225);
    // Later than ever: taken at once; an answer that came after "stop" changes nothing.
    EXPECT_DOUBLE_EQ(hote::retard_apres(0.225, 2.0 + 1.5, 2.0, 0), 1.5);
    EXPECT_DOUBLE_EQ(hote::retard_apres(0.225, 9.0, 2.0, 1), 0.225);
    // A long delay never asks for less than 0.3 s, nor more than the slice.
    EXPECT_DOUBLE_EQ(hote::temps_demande_machine(1.0, 5.0), 0.3);
    // The slice wins over the floor of 0.3 s when the two conflict.
    EXPECT_DOUBLE_EQ(hote::temps_demande_machine(0.2, 0.0), 0.2);

    // The wait after a stop at 10.0 lasts 0.3 s, and 2 s more when the second argument is set.
    EXPECT_DOUBLE_EQ(hote::abandon_apres_stop(10.0, 0), 10.3);
    EXPECT_DOUBLE_EQ(hote::abandon_apres_stop(10.0, 1), 12.3);
}

// An engine start inside the arbiter's query ends by the go's deadline and
// never past the clock's limit; an infinite go gives it no bound.
TEST(HoteTranches, ArbiterStartEndsByTheDeadline)
{
    // A limit so far away that it never decides, for a go without a clock.
    const double sans = 1e18;
    // The result is the earlier of the deadline and the clock limit, minus the present time, in
    // milliseconds. Times already passed give 0, not a negative number, because -1 is the value
    // for no bound. 1e8 s would be 1e11 ms and stops at INT32_MAX.
    struct Cas {
        const char* nom;
        double echeance, limite, t;
        int infinie;
        int32_t ms;
    } const cas[] = {
        {"movetime: the deadline", 101.0, sans, 100.5, 0, 500},
        {"clock before the deadline", 110.0, 105.0, 100.0, 0, 5000},
        {"deadline before the clock", 104.0, 105.0, 100.0, 0, 4000},
        {"deadline passed", 100.0, sans, 100.25, 0, 0},
        {"clock passed", 110.0, 99.0, 100.0, 0, 0},
        {"beyond 32 bits", 1e8, sans, 0.0, 0, INT32_MAX},
        {"infinite", 100.0 + 86400.0, sans, 100.0, 1, -1},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(hote::ms_demarrage_arbitre(c.echeance, c.limite, c.t, c.infinie), c.ms) << c.nom;
}

// GUI lines are judged by the bytes read, after the blanks around them.
TEST(HoteLecture, LongLinesAreCutOnlyWhenTextIsLost)
{
    const std::string blancs(9000, ' ');
    const std::string pile(8191, 'a');
    // Built from pieces because a plain literal would end at the NUL. The x, the NUL and 8,189
    // blanks make 8,191 bytes and fill the buffer, so the go that follows is text lost beyond it
    // and the line counts as cut.
    std::string nul_puis_go = std::string("x") + '\0' + std::string(8189, ' ') + "go wtime 2000 btime 2000";
    // Leading blanks are not counted in `octets`, while trailing ones and the carriage return are:
    // "isready\r" is 8. Losing only blanks beyond the buffer does not make a line cut; losing a
    // single letter does.
    struct Cas {
        const char* nom;
        std::string entree;
        std::string texte;  // what the front end keeps, trimmed, up to the first NUL
        size_t octets;      // bytes read
        int coupee;
    } const cas[] = {
        {"plain", "isready\n", "isready", 7, 0},
        {"carriage return", "isready\r\n", "isready", 8, 0},
        {"blanks after", "isready" + blancs + "\n", "isready", 8191, 0},
        {"blanks before", blancs + "isready\n", "isready", 7, 0},
        {"exactly full", pile + "\n", pile, 8191, 0},
        {"one byte more", pile + "b\n", pile, 8191, 1},
        {"full then blanks", pile + "   \t \r\n", pile, 8191, 0},
        {"NUL inside", nul_puis_go + "\n", "x", 8191, 1},
        {"no newline at the end", "stop", "stop", 4, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        // Written by length, since a string function would stop at the NUL inside one of the
        // inputs.
        fwrite(c.entree.data(), 1, c.entree.size(), f);
        // Left out when the input has no newline, as "suite" would otherwise be joined to it and
        // the end of file would not be tested.
        if (c.entree.back() == '\n') fputs("suite\n", f);
        rewind(f);
        static char tampon[hote::TAILLE_LIGNE];
        size_t n = 0;
        // -1 is neither of the expected values, so the check also proves that the call sets the
        // flag.
        int coupee = -1;
        ASSERT_EQ(hote::lire_ligne_gui(f, tampon, sizeof tampon, &n, &coupee), 1);
        EXPECT_EQ(n, c.octets);
        EXPECT_EQ(coupee, c.coupee);
        // Trimming comes after the checks on the byte count, which covers the line as read, and
        // before the text is compared.
        coquille::rogner(tampon);
        EXPECT_EQ(std::string(tampon), c.texte);
        // The rest of a long line never becomes a line of its own.
        if (c.entree.back() == '\n') {
            ASSERT_EQ(hote::lire_ligne_gui(f, tampon, sizeof tampon, &n, &coupee), 1);
            EXPECT_STREQ(tampon, "suite");
        }
        fclose(f);
    }
}

}  // namespace
