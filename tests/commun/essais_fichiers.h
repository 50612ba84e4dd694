// Files and texts that several test areas read the same way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace essais {

// The whole file; empty when it cannot be read.
inline std::string lire_fichier(const std::string& chemin) {
    std::string s;
    if (FILE* f = std::fopen(chemin.c_str(), "rb")) {
        char b[4096];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
        std::fclose(f);
    }
    return s;
}

// The first n bytes of the file; empty when it is shorter or cannot be read.
inline std::vector<uint8_t> lire_octets(const std::string& chemin, size_t n) {
    const std::string s = lire_fichier(chemin);
    if (s.size() < n) return {};
    return std::vector<uint8_t>(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Writes the whole file; false when it cannot be written in full.
inline bool ecrire_fichier(const std::string& chemin, const void* octets, size_t n) {
    FILE* f = std::fopen(chemin.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(octets, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

inline size_t compter_motif(const std::string& texte, const std::string& motif) {
    size_t n = 0;
    for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
    return n;
}

// Blank-separated words.
inline std::vector<std::string> mots(const std::string& texte) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < texte.size()) {
        while (i < texte.size() && texte[i] == ' ') ++i;
        size_t j = i;
        while (j < texte.size() && texte[j] != ' ') ++j;
        if (j > i) v.push_back(texte.substr(i, j - i));
        i = j;
    }
    return v;
}

// "e2" -> 12.
inline int case_de(const char* t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }

}  // namespace essais
