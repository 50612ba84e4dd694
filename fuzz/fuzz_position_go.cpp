// The front end's stored position line and go parameters. An accepted
// position replays, from the text and moves handed to the arbiter, to the
// board the go is played on, which has legal moves; every budget is a time.
#include <cmath>

#include "coquille.h"
#include "commun.h"
#include "hote_sans_machines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    const std::string t = fuzz::texte(donnees, n);
    const size_t fin_ligne = t.find('\n');
    // The first line becomes the position and the rest the go parameters; without a newline, find
    // gives npos, substr takes the whole text and the go stays bare.
    std::string position = "position " + t.substr(0, fin_ligne);
    const std::string go = fin_ligne == std::string::npos ? "go" : "go " + t.substr(fin_ligne + 1);

    static hote::PositionGo p;
    char raison[160];
    // Caps the line at 16383 characters, prefix included, before the front end reads it.
    if (position.size() > 16383) position.resize(16383);
    if (hote::lire_position(position.c_str(), &p, raison, sizeof raison)) {
        fuzz::verifier(p.nb_legaux > 0 && p.nb_legaux <= regles::MAX_COUPS, "coups legaux");
        regles::Echiquier e;
        if (std::strcmp(p.texte_position, "startpos") == 0) regles::position_initiale(e);
        else fuzz::verifier(fuzz::lire_fen(p.texte_position, e) == 1, "FEN de l'arbitre illisible");
        // Replays the moves handed to the arbiter. Each must be followed by a blank, the last one
        // too: in "e2e4 e7e5 " the first blank is at 4, so the next move starts at 5.
        std::string coups = p.texte_coups;
        size_t i = 0;
        while (i < coups.size()) {
            size_t j = coups.find(' ', i);
            fuzz::verifier(j != std::string::npos, "coup sans blanc final");
            regles::Coup c;
            fuzz::verifier(regles::trouver_coup(e, coups.substr(i, j - i).c_str(), &c) == 1, "coup de l'arbitre illegal");
            regles::jouer_coup(e, c);
            i = j + 1;
        }
        // Catches a position whose text and moves are each readable but lead to another board than
        // the one stored.
        fuzz::verifier(fuzz::meme_position(e, p.echiquier), "l'arbitre ne voit pas la meme position");
    } else {
        fuzz::verifier(std::strlen(raison) < sizeof raison, "raison");
    }

    static char copie[hote::TAILLE_LIGNE];
    static char* mots[hote::MAX_MOTS];
    coquille::copier_borne(copie, sizeof copie, go.c_str());
    const int nb = coquille::decouper_mots(copie, mots, hote::MAX_MOTS);
    hote::ParametresGo param;
    hote::lire_parametres_go(mots, nb, &param);
    // The bank is derived from the input length, so it varies between inputs yet stays the same
    // when one is run again.
    hote::Banque banque{static_cast<int32_t>(n % 7), static_cast<double>(n % 50)};
    // Tries the four pairs of infinite flag and side to move on the same parameters.
    for (int infinie = 0; infinie < 2; ++infinie)
        for (int trait = 0; trait < 2; ++trait) {
            const double b = hote::calculer_budget(banque, 15.0, infinie, param, trait);
            fuzz::verifier(std::isfinite(b) && b >= 0.0 && b <= 86400.0, "budget");
            const double pendule = hote::pendule_du_trait(param, trait);
            if (pendule >= 0.0) {
                // The limit may not fall below its starting point of 100 nor pass it by more than
                // the clock: with 30 left, it must lie between 100 and 130.
                const double l = hote::limite_pendule(100.0, pendule);
                fuzz::verifier(std::isfinite(l) && l >= 100.0 && l <= 100.0 + pendule, "limite de la pendule");
            }
        }
    return 0;
}
