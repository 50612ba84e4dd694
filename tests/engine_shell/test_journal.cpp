/*
 * Checks the journal writer and the bounded string helpers beside it. The fixture swaps the global
 * clock hook for a fixed time and uses a file named after the process, so whole file contents can
 * be compared; TearDown must put the real clock back for later tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "journal.h"

namespace {

// Single digits on purpose: the stamp has to come out padded, as 09:05:03.
void heure_fixe(int* h, int* m, int* s)
{
    *h = 9;
    *m = 5;
    *s = 3;
}

struct Journal : ::testing::Test {
    std::string chemin = ::testing::TempDir() + "journal_" + std::to_string(getpid()) + ".txt";
    void SetUp() override
    {
        remove(chemin.c_str());
        coquille::heure_journal = heure_fixe;
    }
    void TearDown() override
    {
        coquille::heure_journal = plateforme::heure_locale;
        remove(chemin.c_str());
    }
    // A missing file reads as an empty string.
    std::string contenu() const
    {
        std::string s;
        if (FILE* f = fopen(chemin.c_str(), "r")) {
            int c;
            while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
            fclose(f);
        }
        return s;
    }
};

TEST_F(Journal, LinesAreStampedAppendedAndCut)
{
    coquille::ecrire_journal(chemin.c_str(), "> %s", "uciok");
    coquille::ecrire_journal(chemin.c_str(), "%s", "");
    std::string long_texte(3000, 'x');
    coquille::ecrire_journal(chemin.c_str(), "%s", long_texte.c_str());
    // The long line is cut to 2047 characters in all: 9 of stamp and blank, 2037 of text and the
    // newline, which survives the cut.
    std::string attendu = "09:05:03 > uciok\n09:05:03 \n09:05:03 " + std::string(2037, 'x') + "\n";
    EXPECT_EQ(contenu(), attendu);
}

TEST_F(Journal, NoPathOrMissingDirectoryWritesNothing)
{
    coquille::ecrire_journal("", "%s", "rien");
    std::string absent = ::testing::TempDir() + "dossier_absent_xyz/j.txt";
    coquille::ecrire_journal(absent.c_str(), "%s", "rien");
    EXPECT_EQ(fopen(absent.c_str(), "r"), nullptr);
}

TEST(TextesBornes, PidReplacementAndBoundedCopies)
{
    char s[64];
    coquille::remplacer_pid(s, sizeof s, "a/%p/b%p.txt");
    // Only the first %p is replaced.
    EXPECT_EQ(std::string(s), "a/" + std::to_string(getpid()) + "/b%p.txt");
    coquille::remplacer_pid(s, sizeof s, "sans");
    EXPECT_STREQ(s, "sans");
    // Size counts the terminator, so 6 leaves 5 characters.
    coquille::remplacer_pid(s, 6, "abcdefgh%p");
    EXPECT_STREQ(s, "abcde");

    char d[8] = "ab";
    EXPECT_EQ(coquille::ajouter_borne(d, sizeof d, "cde"), 1);
    EXPECT_STREQ(d, "abcde");
    // Returns 0 when the text is cut, but what fits is still appended.
    EXPECT_EQ(coquille::ajouter_borne(d, sizeof d, "fghij"), 0);
    EXPECT_STREQ(d, "abcdefg");
    coquille::copier_borne(d, sizeof d, "0123456789");
    EXPECT_STREQ(d, "0123456");
}

}  // namespace
