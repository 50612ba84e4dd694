// One "position" line read by the front end and by a machine module (the
// machine-module layer's reader, as every module calls it): a position the
// front end plays on is the one the module replays, and a line the module
// refuses is refused by the front end too.
#include "couche.h"
#include "coquille.h"
#include "commun.h"
#include "hote_sans_machines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    static char ligne[coquille::TAILLE_LIGNE];
    static char* mots[couche::MAX_MOTS + 1];
    const std::string texte = "position " + fuzz::texte(donnees, n);
    coquille::copier_borne(ligne, sizeof ligne, texte.c_str());
    static hote::PositionGo p;
    char raison[160];
    const int hote_joue = hote::lire_position(ligne, &p, raison, sizeof raison);

    const int nb = coquille::decouper_mots(ligne, mots, couche::MAX_MOTS + 1);
    static couche::PositionRecue recue;
    couche::recevoir_position(mots, nb, recue);
    fuzz::verifier(recue.nb_coups >= 0 && recue.nb_coups <= couche::MAX_COUPS_RECUS, "coups recus");
    for (int i = 0; i < recue.nb_coups; ++i) fuzz::verifier(std::strlen(recue.coups[i]) <= 5, "coup recu trop long");
    fuzz::verifier(std::strlen(recue.fen) < sizeof recue.fen, "cle FEN");
    if (recue.fen[0]) {
        regles::Echiquier e;
        fuzz::verifier(fuzz::lire_fen(recue.fen, e) == 1, "cle FEN illisible");
        fuzz::verifier(std::memcmp(e.cases, recue.position_fen.cases, 64) == 0 && e.trait == recue.position_fen.trait,
                       "cle et position du module differentes");
    }
    if (recue.refus[0]) fuzz::verifier(!hote_joue, "ligne refusee par le module, jouee par le front");
    if (hote_joue) {
        regles::Echiquier e;
        fuzz::verifier(couche::rejouer(recue, e) == 1, "le module ne rejoue pas la partie du front");
        fuzz::verifier(fuzz::meme_position(e, p.echiquier), "le module et le front voient deux positions");
    }
    return 0;
}
