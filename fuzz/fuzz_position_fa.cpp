// The Forte A module's position handling: the key it keeps for a FEN reads
// as the position it set up, and the moves it keeps fit their slots.
#include "coquille.h"
#include "commun.h"
#include "forte_a.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    static char ligne[coquille::TAILLE_LIGNE];
    static char* mots[1299];
    coquille::copier_borne(ligne, sizeof ligne, ("position " + fuzz::texte(donnees, n)).c_str());
    const int nb = coquille::decouper_mots(ligne, mots, 1299);
    forte_a::fa_traiter_position(mots, nb);

    fuzz::verifier(forte_a::nb_coups_recus >= 0 && forte_a::nb_coups_recus <= forte_a::FA_MAX_RECUS, "coups recus");
    for (int i = 0; i < forte_a::nb_coups_recus; ++i)
        fuzz::verifier(std::strlen(forte_a::coups_recus[i]) <= 5, "coup recu trop long");
    fuzz::verifier(std::strlen(forte_a::fen_recue) < sizeof forte_a::fen_recue, "cle FEN");
    if (forte_a::fen_recue[0]) {
        fuzz::verifier(forte_a::position_par_fen == 1, "FEN sans drapeau");
        regles::Echiquier e;
        fuzz::verifier(fuzz::lire_fen(forte_a::fen_recue, e) == 1, "cle FEN illisible");
        fuzz::verifier(fuzz::meme_position(e, forte_a::position_fen), "cle et position differentes");
        int rois = 0;
        for (int8_t c : e.cases) rois += (c == 6) + 2 * (c == -6);
        fuzz::verifier(rois >= 3, "FEN sans ses deux rois");
    }
    return 0;
}
