// Test support: a minimal FEN reader and move-text helpers for the rules tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "regles.h"

namespace essai {

// Reads placement, side, castling and en-passant fields; returns false on bad text.
inline bool depuis_fen(const char* fen, regles::Echiquier& e) {
    std::memset(e.cases, 0, sizeof e.cases);
    int rang = 7, col = 0;
    const char* p = fen;
    for (; *p && *p != ' '; ++p) {
        const char c = *p;
        if (c == '/') {
            --rang;
            col = 0;
            continue;
        }
        if (c >= '1' && c <= '8') {
            col += c - '0';
            continue;
        }
        const char* genres = "pnbrqk";
        const char* q = std::strchr(genres, c | 0x20);
        if (q == nullptr || col > 7 || rang < 0) return false;
        const int genre = static_cast<int>(q - genres) + 1;
        e.cases[rang * 8 + col] = static_cast<int8_t>((c & 0x20) ? -genre : genre);
        ++col;
    }
    if (*p++ != ' ') return false;
    e.trait = *p == 'w' ? 1 : 0;
    p += 2;
    e.roques = 0;
    for (; *p && *p != ' '; ++p) {
        if (*p == 'K') e.roques |= 1;
        if (*p == 'Q') e.roques |= 2;
        if (*p == 'k') e.roques |= 4;
        if (*p == 'q') e.roques |= 8;
    }
    if (*p == ' ') ++p;
    e.en_passant = (*p >= 'a' && *p <= 'h') ? (p[1] - '1') * 8 + (p[0] - 'a') : -1;
    return true;
}

inline regles::Echiquier fen(const char* texte) {
    regles::Echiquier e{};
    depuis_fen(texte, e);
    return e;
}

inline std::string texte(const regles::Coup& c) {
    char t[6];
    regles::coup_en_texte(c, t);
    return t;
}

inline std::vector<std::string> textes_legaux(const regles::Echiquier& e) {
    regles::Coup l[regles::MAX_COUPS];
    const int n = regles::coups_legaux(e, l);
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(texte(l[i]));
    return v;
}

inline bool contient(const std::vector<std::string>& v, const std::string& t) {
    for (const auto& x : v)
        if (x == t) return true;
    return false;
}

// Plays a move given by its text, which must be legal in the position.
inline bool jouer(regles::Echiquier& e, const char* t) {
    regles::Coup c{};
    if (!regles::trouver_coup(e, t, &c)) return false;
    regles::jouer_coup(e, c);
    return true;
}


// Leaf count of the move tree (the last level is counted from the move list).
inline uint64_t perft(const regles::Echiquier& e, int profondeur) {
    regles::Coup l[regles::MAX_COUPS];
    const int n = regles::coups_legaux(e, l);
    if (profondeur <= 1) return static_cast<uint64_t>(n);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        regles::Echiquier suite = e;
        regles::jouer_coup(suite, l[i]);
        total += perft(suite, profondeur - 1);
    }
    return total;
}

}  // namespace essai
