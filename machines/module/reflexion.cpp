// While a machine thinks: search-info lines, the heartbeat and the throttle.
#include <cstdio>
#include <cstring>

#include "couche.h"

namespace couche {

int info_egale(const InfoRecherche& a, const InfoRecherche& b) {
    if (a.profondeur != b.profondeur || a.score_cp != b.score_cp || a.score_valide != b.score_valide ||
        a.nb_pv != b.nb_pv)
        return 0;
    for (int i = 0; i < a.nb_pv; ++i)
        if (std::strcmp(a.pv[i], b.pv[i]) != 0) return 0;
    return 1;
}

void commencer_suivi(SuiviRecherche& s, double debut_reel) {
    s.envoyee = InfoRecherche{};
    s.debut_reel = debut_reel;
    s.derniere_info = debut_reel;
}

void annoncer(coquille::Coquille& c, SuiviRecherche& s, const InfoRecherche& lue, double maintenant) {
    if (lue.nb_pv <= 0 || info_egale(lue, s.envoyee)) return;
    char ligne[coquille::TAILLE_SORTIE];
    const size_t taille = sizeof ligne;
    size_t k = static_cast<size_t>(std::snprintf(ligne, taille, "info depth %d", lue.profondeur));
    if (lue.score_valide && k < taille)
        k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " score cp %d", lue.score_cp));
    if (k < taille)
        k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " time %d pv",
                                               static_cast<int>((maintenant - s.debut_reel) * 1000)));
    for (int i = 0; i < lue.nb_pv && i < MAX_VARIANTE && k < taille; ++i)
        k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " %s", lue.pv[i]));
    c.envoyer("%s", ligne);
    s.envoyee = lue;
    s.derniere_info = maintenant;
}

void battre_coeur(coquille::Coquille& c, SuiviRecherche& s, double maintenant) {
    if (maintenant - s.derniere_info < 1.0 || s.envoyee.profondeur == 0) return;
    c.envoyer("info depth %d time %d", s.envoyee.profondeur, static_cast<int>((maintenant - s.debut_reel) * 1000));
    s.derniere_info = maintenant;
}

int sommeil_frein(double vitesse, double machine_ecoulee, double reel_ecoule, double reste) {
    if (!(vitesse > 0)) return 0;
    const double avance = machine_ecoulee / vitesse - reel_ecoule;
    if (!(avance > 0.002)) return 0;
    // Never past the deadline: a slow speed factor must not make the go late.
    double s = avance < reste ? avance : reste;
    if (!(s > 0)) return 0;
    // A tiny speed with a huge budget must not overflow the count of milliseconds.
    if (s > 1e6) s = 1e6;
    return static_cast<int>(s * 1000);
}

void dormir(coquille::Coquille& c, int ms) {
    while (ms > 0 && !c.arret) {
        const int pas = ms < PAS_SOMMEIL_MS ? ms : PAS_SOMMEIL_MS;
        plateforme::dormir_ms(pas);
        ms -= pas;
    }
}

void freiner(coquille::Coquille& c, double vitesse, double machine_ecoulee, double reel_ecoule, double reste) {
    dormir(c, sommeil_frein(vitesse, machine_ecoulee, reel_ecoule, reste));
}

}  // namespace couche
