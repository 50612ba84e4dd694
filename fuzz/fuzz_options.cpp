// The option and number readers: whatever the text, a stored value is finite
// and within its option's range.
#include <cmath>

#include "coquille.h"
#include "commun.h"
#include "hote_sans_machines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t n)
{
    const std::string t = fuzz::texte(donnees, n);
    // This marker lies outside both ranges tested below, so finding it intact after a refusal
    // proves that the reader left the value alone.
    double v = -12345.0;
    if (hote::lire_reel(t.c_str(), &v)) fuzz::verifier(std::isfinite(v), "reel");
    v = -12345.0;
    if (hote::lire_temps_cible(t.c_str(), &v)) fuzz::verifier(v >= 5.0 && v <= 600.0, "TempsCible");
    else fuzz::verifier(v == -12345.0, "TempsCible ecrit sans lecture");
    v = -12345.0;
    if (hote::lire_vitesse(t.c_str(), &v)) fuzz::verifier(v >= 0.0 && v <= 1000.0, "Vitesse");
    else fuzz::verifier(v == -12345.0, "Vitesse ecrite sans lecture");
    // Same method for integers: a refused text must leave the 77 in place.
    int32_t k = 77;
    if (!hote::lire_entier_go(t.c_str(), &k)) fuzz::verifier(k == 77, "entier ecrit sans lecture");

    // A whole setoption line, as the GUI sends it.
    static char ligne[hote::TAILLE_LIGNE];
    static char* mots[hote::MAX_MOTS];
    coquille::copier_borne(ligne, sizeof ligne, ("setoption name " + t).c_str());
    const int nb = coquille::decouper_mots(ligne, mots, hote::MAX_MOTS);
    hote::lire_setoption(mots, nb);
    // Checked whether or not the option was accepted. The harness does not reset these globals, so
    // values from earlier inputs must hold too.
    fuzz::verifier(hote::temps_cible >= 5.0 && hote::temps_cible <= 600.0, "temps_cible");
    fuzz::verifier(hote::vitesse_machines >= 0.0 && hote::vitesse_machines <= 1000.0, "vitesse_machines");
    // Both values have just been shown to be in range, so the factor must be finite and not
    // negative for any such pair.
    const double f = hote::facteur_vitesse(hote::vitesse_machines, hote::temps_cible);
    fuzz::verifier(std::isfinite(f) && f >= 0.0, "facteur de vitesse");
    return 0;
}
