// The move's budget from TempsCible, the game's time bank and the GUI's clock.
#include <algorithm>
#include <cstring>

#include "hote.h"

namespace hote {

void lire_parametres_go(char** mots, int nb, ParametresGo* p)
{
    *p = ParametresGo{-1, -1, 0, 0, 0, -1};
    if (nb <= 2) return;
    for (int i = 1; i < nb - 1; ++i) {
        int32_t* cible = nullptr;
        if (strcmp(mots[i], "wtime") == 0) cible = &p->wtime;
        else if (strcmp(mots[i], "btime") == 0) cible = &p->btime;
        else if (strcmp(mots[i], "winc") == 0) cible = &p->winc;
        else if (strcmp(mots[i], "binc") == 0) cible = &p->binc;
        else if (strcmp(mots[i], "movestogo") == 0) cible = &p->movestogo;
        else if (strcmp(mots[i], "movetime") == 0) cible = &p->movetime;
        // A value that is no number leaves the parameter as it was.
        if (cible) lire_entier_go(mots[i + 1], cible);
    }
}

double pendule_du_trait(const ParametresGo& p, int trait)
{
    int32_t t = trait ? p.wtime : p.btime;
    return t >= 0 ? t / 1000.0 : -1.0;
}

double moyenne_banque(const Banque& b) { return b.coups_servis ? b.secondes / b.coups_servis : 0.0; }

double calculer_budget(const Banque& b, double t, int infinie, const ParametresGo& p, int trait)
{
    if (infinie) return 86400.0;
    double c = 0.5 * (b.coups_servis * t - b.secondes);
    c = std::max(-3.0, std::min(3.0, c));
    double budget = std::max(5.0, t + c);
    if (p.movetime >= 0) return std::min(budget, p.movetime / 1000.0);
    double pendule = pendule_du_trait(p, trait);
    if (pendule >= 0.0) {
        double inc = (trait ? p.winc : p.binc) / 1000.0;
        double m = p.movestogo > 0 ? p.movestogo : 30.0;
        return std::max(5.0, std::min(budget, (pendule - 10.0) / m + inc));
    }
    return budget;
}

double limite_pendule(double arrivee, double pendule)
{
    // Keep a second in hand, or half of what is left on a nearly empty clock.
    double marge = std::min(1.0, 0.5 * pendule);
    return arrivee + pendule - marge;
}

}  // namespace hote
