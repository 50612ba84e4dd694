// Test helpers for the Par Excellence module: the stand-in firmware with a
// script of replies, command lines handled on the test thread as the UCI
// loop handles them, the journal read back.
#pragma once

#include "essais_fichiers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "parex.h"

namespace parex_aide {

using essais::lire_fichier;

// The process id in the name keeps test processes that run side by side off each other's files.
inline std::string fichier_temporaire(const std::string& nom) {
    char chemin[512];
    std::snprintf(chemin, sizeof chemin, "%s/px_%s_%ld", P_tmpdir, nom.c_str(), plateforme::id_processus());
    return chemin;
}

// Squares count from a1 = 0 to h8 = 63: "e2" gives 4 + 8 * 1 = 12. Only the first two characters
// are read, so a pointer into the middle of a move works too.
inline int case_de(const char* t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }

// A reply of the firmware's script: at ply (0xFF any), from, to, promotion.
struct Reponse {
    uint8_t ply;
    const char* coup;
};

// Overwrites the image from offset 0x7100, four bytes a reply in script order: {0xFF, "e7e8q"}
// becomes FF, 52, 60, 5. An empty script leaves the file's bytes as read. An image of the wrong
// size fails the test and comes back unpatched, since the offsets assume the full 32 KB.
inline std::string image_firmware(const char* nom, std::initializer_list<Reponse> script = {}) {
    std::string rom = lire_fichier(std::string(PAREX_FIRMWARE_DIR) + "/" + nom + ".bin");
    EXPECT_EQ(rom.size(), 32768u) << nom;
    if (rom.size() != 32768u) return rom;
    size_t k = 0x7100;
    for (const Reponse& r : script) {
        // The two leading spaces put n, b, r, q at 2, 3, 4, 5. A plain move searches for a space
        // after them, finds none and stores 0.
        static const char lettres[] = "  nbrq";
        const char* p = std::strchr(lettres + 2, r.coup[4] ? r.coup[4] : ' ');
        rom[k++] = static_cast<char>(r.ply);
        rom[k++] = static_cast<char>(case_de(r.coup));
        rom[k++] = static_cast<char>(case_de(r.coup + 2));
        rom[k++] = static_cast<char>(p && r.coup[4] ? p - lettres : 0);
    }
    return rom;
}

inline void ecrire_fichier(const std::string& chemin, const std::string& contenu) {
    FILE* f = std::fopen(chemin.c_str(), "wb");
    ASSERT_NE(f, nullptr) << chemin;
    std::fwrite(contenu.data(), 1, contenu.size(), f);
    std::fclose(f);
}

// Overlapping matches count, as the search resumes one character further on: "aa" is found twice
// in "aaa".
inline size_t compter(const std::string& texte, const std::string& motif) {
    size_t n = 0;
    for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
    return n;
}

class Module : public ::testing::Test {
protected:
    // The first test of the process opens the stream and later ones reuse it, so it grows from
    // test to test. The settings are globals that outlive a fixture object and must be put back
    // each time.
    void SetUp() override {
        if (!sortie_) {
            sortie_ = std::fopen(fichier_temporaire("sortie.txt").c_str(), "w+b");
            coquille::copier_borne(parex::coquille_parex.chemin_journal, sizeof parex::coquille_parex.chemin_journal,
                                   fichier_temporaire("journal.txt").c_str());
        }
        parex::coquille_parex.flux_sortie = sortie_;
        parex::vitesse = 0;
        parex::coquille_parex.arret = 0;
        vider_journal();
    }

    // The machine booted afresh on a copy of the image.
    void demarrer(const char* nom, std::initializer_list<Reponse> script = {}) {
        const std::string rom = fichier_temporaire(std::string(nom) + ".bin");
        ecrire_fichier(rom, image_firmware(nom, script));
        coquille::copier_borne(parex::parex_chemin_rom, sizeof parex::parex_chemin_rom, rom.c_str());
        parex::partie.demarree = 0;
        ASSERT_EQ(commande("isready"), "readyok\n");
    }

    // Handles one line as the UCI loop does; returns what the module sent.
    std::string commande(const std::string& ligne) {
        std::fflush(sortie_);
        // The reply is whatever the stream gained between the old end and the new one. C requires
        // a repositioning between writing and reading on such a stream, and the last fseek returns
        // to the end so that the next line's output is appended.
        const long debut = std::ftell(sortie_);
        std::vector<char> tampon(ligne.begin(), ligne.end());
        tampon.push_back('\0');
        if (ligne.rfind("go", 0) == 0) parex::coquille_parex.arret = 0;
        couche::commande(parex::machine_parex, tampon.data());
        std::fflush(sortie_);
        const long fin = std::ftell(sortie_);
        std::string s(static_cast<size_t>(fin - debut), '\0');
        std::fseek(sortie_, debut, SEEK_SET);
        s.resize(std::fread(s.data(), 1, s.size(), sortie_));
        std::fseek(sortie_, 0, SEEK_END);
        return s;
    }

    std::string jouer(const std::string& position, const std::string& go = "go movetime 300") {
        commande(position);
        return commande(go);
    }

    static std::string meilleur(const std::string& sortie) {
        // The last bestmove counts if there are several; 9 is the length of "bestmove ". Without a
        // closing newline the computed length is huge and substr stops at the end of the text.
        const size_t p = sortie.rfind("bestmove ");
        if (p == std::string::npos) return "";
        return sortie.substr(p + 9, sortie.find('\n', p) - p - 9);
    }

    static std::string journal() { return lire_fichier(parex::coquille_parex.chemin_journal); }
    static void vider_journal() { std::remove(parex::coquille_parex.chemin_journal); }

    // The rescue rule's move for a position line's game.
    static std::string secours_de(const char* fen_ou_startpos, std::initializer_list<const char*> coups = {}) {
        regles::Echiquier e;
        if (std::strcmp(fen_ou_startpos, "startpos") == 0) {
            regles::position_initiale(e);
        } else {
            char copie[128];
            coquille::copier_borne(copie, sizeof copie, fen_ou_startpos);
            const char* champs[6];
            int n = 0;
            // strtok cuts copie in place and champs points into it, so copie must live until the
            // fields are read.
            for (char* m = std::strtok(copie, " "); m && n < 6; m = std::strtok(nullptr, " ")) champs[n++] = m;
            EXPECT_TRUE(regles::lire_champs_fen(champs, n, e));
        }
        for (const char* t : coups) {
            regles::Coup c;
            EXPECT_TRUE(regles::trouver_coup(e, t, &c));
            regles::jouer_coup(e, c);
        }
        regles::Coup legaux[regles::MAX_COUPS];
        const int nb = regles::coups_legaux(e, legaux);
        char t[6];
        regles::coup_en_texte(legaux[regles::coup_de_secours(e, legaux, nb)], t);
        return t;
    }

    static inline FILE* sortie_ = nullptr;
};

}  // namespace parex_aide
