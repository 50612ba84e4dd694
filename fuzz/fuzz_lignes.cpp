// Word splitting, trimming and the GUI line reader against plain references.
#include <cctype>
#include <cstdio>
#include <vector>

#include "coquille.h"
#include "commun.h"
#include "hote_sans_machines.h"

namespace {

// Builds the expected words as separate strings without touching the text, so it shares neither
// the in-place cutting nor the pointers of decouper_mots.
std::vector<std::string> mots_de_reference(const std::string& t, int max)
{
    std::vector<std::string> v;
    size_t i = 0;
    while (i < t.size() && static_cast<int>(v.size()) < max) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        if (i == t.size()) break;
        size_t j = i;
        while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
        v.push_back(t.substr(i, j - i));
        i = j;
    }
    return v;
}

std::string rogne(const std::string& t)
{
    size_t a = 0, b = t.size();
    while (b > a && std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
    while (a < b && std::isspace(static_cast<unsigned char>(t[a]))) ++a;
    return t.substr(a, b - a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    if (n == 0) return 0;
    // The first byte picks a limit from 1 to 40, which keeps within the 64 slots of mots; the
    // remaining bytes are the text.
    const int max = 1 + donnees[0] % 40;
    const std::string t = fuzz::texte(donnees + 1, n - 1);

    static char ligne[70000];
    coquille::copier_borne(ligne, sizeof ligne, t.c_str());
    char* mots[64];
    const int nb = coquille::decouper_mots(ligne, mots, max);
    // The reference gets the text cut to 69999 bytes, just as copier_borne cut it for the
    // splitter.
    const std::vector<std::string> attendu = mots_de_reference(t.substr(0, sizeof ligne - 1), max);
    fuzz::verifier(nb == static_cast<int>(attendu.size()), "nombre de mots");
    for (int i = 0; i < nb; ++i) fuzz::verifier(attendu[static_cast<size_t>(i)] == mots[i], "mot");

    // A fresh copy is needed because decouper_mots has written terminators into the line.
    coquille::copier_borne(ligne, sizeof ligne, t.c_str());
    coquille::rogner(ligne);
    fuzz::verifier(rogne(t.substr(0, sizeof ligne - 1)) == ligne, "rognage");

    // The raw bytes, NUL bytes included, as GUI lines.
    FILE* f = fmemopen(const_cast<uint8_t*>(donnees + 1), n - 1, "rb");
    if (!f) return 0;
    static char tampon[hote::TAILLE_LIGNE];
    size_t lu = 0;
    int coupee = 0;
    // Index in donnees where the next line starts; 1 skips the byte that chose max.
    size_t debut = 1;
    while (hote::lire_ligne_gui(f, tampon, sizeof tampon, &lu, &coupee)) {
        // The same line from the bytes: blanks skipped, then up to the newline.
        size_t i = debut;
        while (i < n && donnees[i] != '\n' && std::isspace(donnees[i])) ++i;
        size_t fin = i;
        while (fin < n && donnees[fin] != '\n') ++fin;
        // At most one byte less than the buffer is kept, counted after the leading blanks.
        const size_t garde = std::min(fin - i, sizeof tampon - 1);
        // A line counts as cut only if something other than white space lies past the kept part;
        // losing trailing blanks alone is not reported.
        bool reste = false;
        for (size_t k = i + garde; k < fin; ++k) reste = reste || !std::isspace(donnees[k]);
        fuzz::verifier(lu == garde, "octets lus");
        fuzz::verifier(std::memcmp(tampon, donnees + i, garde) == 0 && tampon[garde] == 0, "texte lu");
        fuzz::verifier(coupee == (reste ? 1 : 0), "ligne coupee");
        debut = fin + 1;
    }
    // The reader may report the end only once every byte has been consumed; a last line without a
    // newline leaves debut at n + 1.
    fuzz::verifier(debut >= n, "fin de l'entree");
    std::fclose(f);
    return 0;
}
