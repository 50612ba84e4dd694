// FEN fields, board set-up and moves played on it: the board written back as
// FEN reads as the same board, and the moves found replay from that FEN to
// the same position.
#include <vector>

#include "commun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    const std::string t = fuzz::texte(donnees, n);
    const size_t fin_ligne = t.find('\n');
    const std::string fen = t.substr(0, fin_ligne);
    const std::string coups = fin_ligne == std::string::npos ? "" : t.substr(fin_ligne + 1);

    regles::Echiquier e;
    if (!fuzz::lire_fen(fen, e)) return 0;
    regles::Echiquier relu;
    fuzz::verifier(fuzz::lire_fen(fuzz::ecrire_fen(e), relu) == 1, "FEN ecrite illisible");
    fuzz::verifier(fuzz::meme_position(e, relu), "FEN ecrite lue autrement");

    // Moves: each word looked up among the legal moves and played when found.
    std::vector<std::string> joues;
    regles::Echiquier courant = e;
    size_t p = 0;
    while (p < coups.size() && joues.size() < 64) {
        size_t q = coups.find_first_of(" \n", p);
        if (q == std::string::npos) q = coups.size();
        const std::string mot = coups.substr(p, q - p);
        p = q + 1;
        regles::Coup c;
        if (mot.empty() || !regles::trouver_coup(courant, mot.c_str(), &c)) continue;
        char texte[6];
        regles::coup_en_texte(c, texte);
        fuzz::verifier(mot == texte, "coup trouve sous un autre texte");
        regles::jouer_coup(courant, c);
        joues.push_back(texte);
    }
    regles::Echiquier rejoue = relu;
    for (const std::string& m : joues) {
        regles::Coup c;
        fuzz::verifier(regles::trouver_coup(rejoue, m.c_str(), &c) == 1, "coup perdu au rejeu");
        regles::jouer_coup(rejoue, c);
    }
    fuzz::verifier(fuzz::meme_position(rejoue, courant), "rejeu different");
    return 0;
}
