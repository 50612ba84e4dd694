// Shared by the fuzz harnesses: the input as text and a FEN writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "regles.h"

namespace fuzz {

// The input as a zero-terminated text (a NUL inside ends it, as for C strings).
inline std::string texte(const uint8_t* donnees, size_t n) { return std::string(reinterpret_cast<const char*>(donnees), n).c_str(); }

// A failed invariant: the harness stops with a report.
[[noreturn]] inline void echec(const char* quoi)
{
    std::fprintf(stderr, "invariant rompu : %s\n", quoi);
    std::abort();
}

inline void verifier(bool condition, const char* quoi)
{
    if (!condition) echec(quoi);
}

inline bool meme_position(const regles::Echiquier& a, const regles::Echiquier& b)
{
    return std::memcmp(a.cases, b.cases, 64) == 0 && a.trait == b.trait && a.roques == b.roques &&
           a.en_passant == b.en_passant;
}

// The four FEN fields the rules read, from the board itself.
inline std::string ecrire_fen(const regles::Echiquier& e)
{
    static const char lettres[] = "PNBRQK";
    std::string f;
    for (int rang = 7; rang >= 0; --rang) {
        int vides = 0;
        for (int col = 0; col < 8; ++col) {
            int p = e.cases[rang * 8 + col];
            if (p == 0) {
                ++vides;
                continue;
            }
            if (vides) f += static_cast<char>('0' + vides);
            vides = 0;
            char c = lettres[(p > 0 ? p : -p) - 1];
            f += p > 0 ? c : static_cast<char>(c - 'A' + 'a');
        }
        if (vides) f += static_cast<char>('0' + vides);
        if (rang) f += '/';
    }
    f += e.trait ? " w " : " b ";
    if (!e.roques) f += '-';
    if (e.roques & 1) f += 'K';
    if (e.roques & 2) f += 'Q';
    if (e.roques & 4) f += 'k';
    if (e.roques & 8) f += 'q';
    f += ' ';
    if (e.en_passant >= 0 && e.en_passant < 64) {
        f += static_cast<char>('a' + e.en_passant % 8);
        f += static_cast<char>('1' + e.en_passant / 8);
    } else {
        f += '-';
    }
    return f;
}

// Reads FEN fields separated by blanks (at most six) with the rules.
inline int lire_fen(const std::string& fen, regles::Echiquier& e)
{
    std::string copie = fen;
    const char* champs[6];
    int nb = 0;
    char* p = copie.data();
    while (*p && nb < 6) {
        while (*p == ' ') *p++ = 0;
        if (!*p) break;
        champs[nb++] = p;
        while (*p && *p != ' ') ++p;
    }
    if (*p) *p = 0;
    return regles::lire_champs_fen(champs, nb, e);
}

}  // namespace fuzz
