// The go service: serving the machines, the decision and the report.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "arbitre.h"
#include "coquille.h"
#include "hote.h"

namespace hote {

namespace {

// How long a machine gets after "stop", and how long the arbiter and the
// report need at least, once the GUI's clock is what limits the move.
constexpr double ATTENTE_STOP = 0.3;
constexpr double RESERVE_ARBITRE = 0.25;
// Smallest slice still worth a go once the clock has cut it; under this the machine is left out of
// the current go.
constexpr double TRANCHE_MINIMALE = 0.05;
// A machine that has said it has no usable ROM only answers its rescue move:
// it gets a short ask and no share of the time.
constexpr double TRANCHE_SANS_ROM = 0.5;
// Stands for "no clock": so large that taking a minimum with it or comparing a time against it
// changes nothing. servir_go tests limite against it to know whether a clock applies.
constexpr double SANS_LIMITE = 1e18;


// Shared by vider_reponses and interroger_machines. Each prendre_ligne overwrites it, so a line
// must be fully used before the next one is taken.
char ligne_reponse[TAILLE_LIGNE];

// The caller must have matched "bestmove" first, since its eight letters are skipped unchecked.
// One word of at most 7 characters is kept: "bestmove e2e4 ponder e7e5" gives "e2e4". A bare
// "bestmove" leaves the empty string, which everywhere means no proposal.
void prendre_proposition(CanalMachine& m, const char* ligne)
{
    const char* p = ligne + 8;
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && n < sizeof m.proposition - 1) {
        m.proposition[n] = p[n];
        ++n;
    }
    m.proposition[n] = 0;
    aplatir(m.proposition);
}

// A module's number as atoi reads it, held to 32 bits where atoi has no answer.
int32_t entier(const char* texte)
{
    // strtoll saturates on overflow, so the two limits below also hold for endless digits:
    // "99999999999" gives 2147483647. Text without a number gives 0.
    long long v = strtoll(texte, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

// For people to read: an unknown score gives "?", mate in 3 gives "#3", 35 centipawns give
// "+0.35". An unknown score hides whatever mat and cp still hold.
void texte_eval(char* sortie, size_t taille, int connu, int mat, int cp)
{
    if (!connu) snprintf(sortie, taille, "?");
    else if (mat) snprintf(sortie, taille, "#%d", mat);
    else snprintf(sortie, taille, "%+.2f", cp / 100.0);
}

// The UCI form of the same score. It has no way to say "unknown", so that case becomes "score cp
// 0".
void texte_score(char* sortie, size_t taille, int connu, int mat, int cp)
{
    if (mat) snprintf(sortie, taille, "score mate %d", mat);
    else snprintf(sortie, taille, "score cp %d", connu ? cp : 0);
}

}  // namespace

// Later lines overwrite earlier ones, so the machine's last word stands. A line without a depth is
// ignored as a whole, its score included. The blank before "depth" in the search keeps "seldepth"
// from matching.
void lire_info(CanalMachine& m, const char* ligne)
{
    if (strncmp(ligne, "info", 4) != 0) return;
    const char* d = strstr(ligne, " depth ");
    if (!d) return;
    m.profondeur = entier(d + 7);
    if (const char* cp = strstr(ligne, " score cp ")) {
        m.score_cp = entier(cp + 10);
        // A centipawn score after a mate score must clear the mate, because both text functions
        // look at mat before cp.
        m.mat = 0;
        m.score_connu = 1;
    }
    if (const char* mate = strstr(ligne, " score mate ")) {
        m.mat = entier(mate + 12);
        m.score_connu = 1;
    }
}

// Prepares a new go: clears the results of the last one, drains late lines and lists the machines
// that can be asked. The delay on record and the sans_rom flag are kept, since they carry over
// from go to go.
void vider_reponses(int* a_demander, int* k)
{
    *k = 0;
    for (int i = 0; i < NB_MACHINES; ++i) {
        CanalMachine& m = canaux[i];
        m.proposition[0] = 0;
        m.profondeur = 0;
        m.mat = 0;
        m.score_connu = 0;
        m.duree = 0.0;
        m.sans_rom_go = 0;
        m.secours_go = 0;
        // Late "bestmove" lines are not just thrown away: each one settles a go still owed.
        // Draining before the test on go_en_attente lets a machine that has answered in the
        // meantime take part again.
        if (m.reponses)
            while (prendre_ligne(*m.reponses, ligne_reponse, sizeof ligne_reponse))
                if (!noter_secours(m, ligne_reponse) && strncmp(ligne_reponse, "bestmove", 8) == 0)
                    compter_bestmove(m);
        if (!m.vivante || m.go_en_attente > 0) {
            journal("%s : coup precedent pas fini, saute ce coup", m.nom);
            continue;
        }
        a_demander[(*k)++] = i;
    }
}

// With an equal share of 4 s and two machines left, 10 s to the deadline still gives 4 s, while 6
// s gives 3 s. The floor of 0.5 s holds even past the deadline. restantes must be at least 1.
double tranche_machine(double part_egale, double echeance_machines, double t, int restantes)
{
    // An early answer does not lengthen the slices after it; a late one shortens them.
    return std::max(0.5, std::min(part_egale, (echeance_machines - t) / restantes));
}

// Asks for less than the slice so that the answer lands inside it: a 5 s slice gives 4.6 s without
// delay and 3.6 s with a delay of 1 s. The floor is 0.3 s, but a slice of 0.2 s is asked as 0.2 s,
// never more than itself.
double temps_demande_machine(double tranche, double retard)
{
    return std::min(tranche, std::max(0.3, tranche - retard - 0.4));
}

// The delay rises at once and falls slowly. With 0.2 s on record, an answer after 3.5 s for 3 s
// asked gives 0.5 s; a punctual one after that gives 0.45 s. An early answer counts as a delay of
// zero, not as a negative one.
double retard_apres(double retard, double duree, double temps_demande, int stop_envoye)
{
    if (stop_envoye) return retard;  // an answer forced by "stop" tells nothing
    double x = duree - temps_demande;
    return x > retard ? x : 0.9 * retard + 0.1 * std::max(x, 0.0);
}

double abandon_apres_stop(double stop, int longue)
{
    return stop + ATTENTE_STOP + (longue ? 2.0 : 0.0);
}

int32_t ms_demarrage_arbitre(double echeance_go, double limite, double t, int infinie)
{
    if (infinie) return -1;
    double ms = (std::min(echeance_go, limite) - t) * 1000.0;
    // Written as a negation so that a NaN would also end up as 0.
    if (!(ms > 0.0)) return 0;
    // The limit is tested before the cast, since converting a double that does not fit an int32_t
    // is undefined.
    return ms < 2147483647.0 ? static_cast<int32_t>(ms) : INT32_MAX;
}

// The machines run one after another, and each leaves its result in its own CanalMachine. The list
// must come from vider_reponses: its machines are alive and owe no answer, which the counting of
// "bestmove" lines below relies on.
void interroger_machines(const int* a_demander, int k, double echeance_go, double fin_dure, int infinie)
{
    if (k == 0) return;
    int en_marche = 0;
    for (int j = 0; j < k; ++j) en_marche += !canaux[a_demander[j]].sans_rom;
    // Leaves the arbiter its longest search of 1 s plus the 0.3 s margin that servir_go also
    // keeps. A 15 s go thus has 13.7 s for the machines, about 4.57 s each for three.
    double echeance_machines = echeance_go - 1.0 - 0.3;
    double part_egale = (echeance_machines - maintenant()) / std::max(1, en_marche);
    for (int j = 0; j < k; ++j) {
        CanalMachine& m = canaux[a_demander[j]];
        const int bref = m.sans_rom;
        // Taken before the count goes down, so it includes this machine. When only machines
        // without a ROM are left the count is 0, and the floor of 1 avoids a division by zero.
        int r = std::max(1, en_marche);
        if (!bref) --en_marche;
        // A stop ends a timed go here with the answers collected so far. In an infinite go the
        // remaining machines are still asked, and the waiting loop below sends them "stop" almost
        // at once.
        if (arret_demande() && !infinie) break;
        double t = maintenant();
        double tranche = tranche_machine(part_egale, echeance_machines, t, r);
        if (bref) tranche = std::min(tranche, TRANCHE_SANS_ROM);
        // A machine without a ROM gets a timed go even in infinite mode, so it cannot hold up the
        // machines after it.
        const int infinie_m = infinie && !bref;
        // Room for the wait after "stop" must fit before fin_dure too. With 3 s left until
        // fin_dure, a slice of 4 s is cut to 2.7 s. Without a clock this branch is never taken.
        if (t + tranche + ATTENTE_STOP > fin_dure) {
            // The GUI's clock would not hold the usual floors.
            tranche = fin_dure - ATTENTE_STOP - t;
            if (tranche < TRANCHE_MINIMALE) {
                journal("%s : plus de temps a la pendule, saute ce coup", m.nom);
                continue;
            }
        }
        double temps_demande = temps_demande_machine(tranche, m.retard);
        double envoi = maintenant();
        double fin_tranche = envoi + tranche;
        int stop_envoye = 0;
        // Passed through "%s" because the stored line is the GUI's own text: a percent sign in it
        // must not be read as a format.
        envoyer_machine(m, "%s", position_courante);
        // One answer more is owed. The count goes down only when a "bestmove" line is read, here
        // or in vider_reponses.
        ++m.go_en_attente;
        if (infinie_m) envoyer_machine(m, "go infinite");
        else envoyer_machine(m, "go movetime %d", static_cast<int>(temps_demande * 1000.0));
        for (;;) {
            // Lines already waiting are handled before the time is looked at, so an answer in the
            // ring counts even when the slice has just run out.
            if (prendre_ligne(*m.reponses, ligne_reponse, sizeof ligne_reponse)) {
                if (noter_sans_rom(m, ligne_reponse) || noter_secours(m, ligne_reponse)) {
                    continue;
                } else if (strncmp(ligne_reponse, "info", 4) == 0) {
                    lire_info(m, ligne_reponse);
                } else if (strncmp(ligne_reponse, "bestmove", 8) == 0) {
                    // Must come before the test on go_en_attente, because this call is what lowers
                    // the count.
                    const int secours = compter_bestmove(m);
                    if (m.go_en_attente > 0) continue;  // the answer to an earlier go
                    // Taken even if it is about to be rejected, so that the journal can quote the
                    // move; the rejection below empties it again.
                    prendre_proposition(m, ligne_reponse);
                    m.duree = maintenant() - envoi;
                    // An answer without a new ROM complaint in this go restores the machine to a
                    // full share from the next go on.
                    if (!m.sans_rom_go) m.sans_rom = 0;  // it runs again
                    if (m.sans_rom_go || secours) {
                        // A machine that never ran, or could not play, proposes nothing.
                        if (m.sans_rom_go)
                            journal("%s : pas de ROM utilisable, %s n'est pas une proposition", m.nom,
                                    m.proposition[0] ? m.proposition : "-");
                        else
                            journal("%s : coup de secours de la machine, %s n'est pas une proposition", m.nom,
                                    m.proposition[0] ? m.proposition : "-");
                        // A missing ROM takes precedence, so one answer is not put down to both
                        // causes.
                        m.secours_go = !m.sans_rom_go;
                        m.proposition[0] = 0;
                        m.profondeur = 0;
                        m.score_connu = 0;
                        m.mat = 0;
                    }
                    m.retard = retard_apres(m.retard, m.duree, temps_demande, stop_envoye);
                    break;
                }
                continue;
            }
            t = maintenant();
            // "stop" goes out once per machine, either when its slice is over or when the GUI
            // asks. Without a GUI stop, an infinite go waits for the machine's own answer.
            if (!stop_envoye && ((!infinie_m && t >= fin_tranche) || arret_demande())) {
                envoyer_machine(m, "stop");
                stop_envoye = 1;
                // From here on fin_tranche holds the moment of the stop, from which the time to
                // give up is counted.
                fin_tranche = t;
            }
            if (stop_envoye) {
                // Worked out again on each pass, so a GUI stop that arrives during the short wait
                // of 0.3 s stretches it to 2.3 s. fin_dure still caps both.
                double abandon = abandon_apres_stop(fin_tranche, infinie_m || arret_demande());
                if (t >= std::min(abandon, fin_dure)) {
                    m.duree = t - envoi;
                    journal("%s : hors delai (%.2f s, tranche %.2f s), coup jete", m.nom, m.duree, tranche);
                    // The go stays owed: go_en_attente is not lowered, so vider_reponses leaves
                    // this machine out of later gos until its late "bestmove" has come in.
                    break;
                }
            }
            plateforme::dormir_ms(1);
        }
    }
}

// Keeps distinct legal moves in table order, which decides the fallback in decider. Proposals
// e2e4, e2e4 and d2d4 give two candidates and the text "e2e4 d2d4 ". Three moves of 7 characters
// with their blanks take 24 bytes, well within texte.
void trier_propositions(const PositionGo& p, Candidats* c)
{
    c->nb = 0;
    c->texte[0] = 0;
    for (CanalMachine& m : canaux) {
        if (!m.proposition[0]) continue;
        regles::Coup coup;
        if (!regles::trouver_coup(p.echiquier, m.proposition, &coup)) {
            journal("%s : coup illegal ecarte (%s)", m.nom, m.proposition);
            envoyer_gui("info string   coup illegal ecarte : %s a propose %s", m.nom, m.proposition);
            // Emptied so that decider and ecrire_rapport treat the machine as having proposed
            // nothing.
            m.proposition[0] = 0;
            continue;
        }
        int connu = 0;
        for (int i = 0; i < c->nb; ++i) connu |= strcmp(c->coups[i], m.proposition) == 0;
        if (connu) continue;
        coquille::copier_borne(c->coups[c->nb], sizeof c->coups[c->nb], m.proposition);
        ++c->nb;
        coquille::ajouter_borne(c->texte, sizeof c->texte, m.proposition);
        coquille::ajouter_borne(c->texte, sizeof c->texte, " ");
    }
}

// Relies on trier_propositions having run: the candidates are legal and the rejected proposals are
// empty. variante comes in as Stockfish's line and may be replaced here.
void decider(const PositionGo& p, const Candidats& c, const ResultatSf& sf, Decision* d, char* variante,
             size_t taille_variante)
{
    int secours = 0;
    if (c.nb == 0) {
        regles::Coup coup;
        d->etiquette = "secours";
        // With no candidate to choose from, Stockfish's move has not been checked against any
        // list, so its legality is tested here before it is played.
        if (sf.r == 1 && regles::trouver_coup(p.echiquier, sf.coup, &coup)) {
            coquille::copier_borne(d->coup, sizeof d->coup, sf.coup);
        } else {
            if (sf.r == 1) journal("Stockfish : coup illegal ecarte (%s)", sf.coup);
            int i = regles::coup_de_secours(p.echiquier, p.legaux, p.nb_legaux);
            char texte[6];
            regles::coup_en_texte(p.legaux[i], texte);
            coquille::copier_borne(d->coup, sizeof d->coup, texte);
            secours = 1;
        }
    } else if (c.nb == 1) {
        coquille::copier_borne(d->coup, sizeof d->coup, c.coups[0]);
        // A machine without a proposal breaks unanimity: e2e4 from two machines and nothing from
        // the third is labelled "un seul".
        int tous = 1;
        for (const CanalMachine& m : canaux) tous &= strcmp(m.proposition, c.coups[0]) == 0;
        d->etiquette = tous ? "unanime" : "un seul";
    } else {
        // The first candidate stands when Stockfish gave no result or named a move outside the
        // list; the played move is one a machine proposed.
        const char* choix = c.coups[0];
        if (sf.r == 1)
            for (int i = 0; i < c.nb; ++i)
                if (strcmp(sf.coup, c.coups[i]) == 0) choix = c.coups[i];
        coquille::copier_borne(d->coup, sizeof d->coup, choix);
        d->etiquette = "arbitre";
    }
    // The variation shown must start with the move played. If it does not, it is reduced to that
    // single move.
    if (secours || sf.r != 1 || strncmp(variante, d->coup, strlen(d->coup)) != 0)
        coquille::copier_borne(variante, taille_variante, d->coup);
    // A proposer's depth counts even when it is below zero.
    int propose = 0;
    // Stockfish's depth is used only when no machine proposed the move. Otherwise the deepest
    // proposer counts: Stockfish at 20 with proposers at 6 and 8 gives 8.
    int prof = sf.profondeur;
    for (const CanalMachine& m : canaux)
        if (strcmp(m.proposition, d->coup) == 0 && (!propose || m.profondeur > prof)) {
            prof = m.profondeur;
            propose = 1;
        }
    d->profondeur = prof < 1 ? 1 : prof;
}

void ecrire_rapport(const Candidats& c, const ResultatSf& sf, const Decision& d, const char* variante, double debut_go)
{
    int machines = 0;
    for (const CanalMachine& m : canaux) machines += m.proposition[0] != 0;
    envoyer_gui("info string Talmere ZD : %d machine(s), %d proposition(s) distincte(s) [%s]", machines, c.nb, d.etiquette);
    char eval[32];
    for (int i = 0; i < NB_MACHINES; ++i) {
        const CanalMachine& m = canaux[i];
        texte_eval(eval, sizeof eval, m.score_connu, m.mat, m.score_cp);
        envoyer_gui("info string   [%d] %-28s %-5s eval %-6s prof %-3d %5.1f s%s", i + 1, m.nom,
                    m.proposition[0] ? m.proposition : "-", eval, m.profondeur, m.duree,
                    strcmp(m.proposition, d.coup) == 0 ? "  <- retenu" : "");
    }
    // Passed as known in all cases: if no search ran, servir_go has left the fields at zero and
    // this shows +0.00.
    texte_eval(eval, sizeof eval, 1, sf.mat, sf.cp);
    envoyer_gui("info string   Stockfish 18 : %s, eval %s, prof %d (%d ms)", d.coup, eval, sf.profondeur, sf.ms);
    int ms = static_cast<int>((maintenant() - debut_go) * 1000.0);
    char score[48];
    texte_score(score, sizeof score, 1, sf.mat, sf.cp);
    envoyer_gui("info multipv 1 depth %d %s time %d pv %s", d.profondeur, score, ms, variante);
    for (int i = 0; i < NB_MACHINES; ++i) {
        const CanalMachine& m = canaux[i];
        char score_m[48];
        texte_score(score_m, sizeof score_m, m.score_connu, m.mat, m.score_cp);
        // The decision holds multipv 1, so the machines take 2 to 4 in table order. "0000", the
        // UCI null move, fills the place of a missing proposal.
        envoyer_gui("info multipv %d depth %d %s time %d pv %s", i + 2, m.profondeur > 1 ? m.profondeur : 1, score_m,
                    static_cast<int>(m.duree * 1000.0), m.proposition[0] ? m.proposition : "0000");
    }
    // Repeated last so that the final score before "bestmove" belongs to the decision and not to
    // the last machine.
    envoyer_gui("info depth %d %s time %d pv %s", d.profondeur, score, ms, variante);
}

// Each way out sends exactly one "bestmove", refusals included, because the GUI waits for it. The
// budget counts from the start of service, but the clock limit counts from arrivee: time spent in
// the ring or starting the machines has already run on the GUI's clock.
void servir_go(char** mots, int nb, double arrivee)
{
    int infinie = 0;
    for (int i = 1; i < nb; ++i) infinie |= strcmp(mots[i], "infinite") == 0;
    double debut_go = maintenant();

    static PositionGo p;
    char raison[160];
    // Tested before the position is read, since a cut line could still parse as a shorter game.
    if (position_coupee) {
        envoyer_gui("info string position refusee : ligne de plus de %d caracteres", TAILLE_LIGNE - 1);
        envoyer_gui("bestmove 0000");
        return;
    }
    if (!lire_position(position_courante, &p, raison, sizeof raison)) {
        if (raison[0]) envoyer_gui("info string %s", raison);
        envoyer_gui("bestmove 0000");
        return;
    }

    ParametresGo param;
    lire_parametres_go(mots, nb, &param);
    double budget_go = calculer_budget(banque, temps_cible, infinie, param, p.echiquier.trait);
    double limite = SANS_LIMITE;
    double fin_dure = SANS_LIMITE;
    if (!infinie) {
        double pendule = pendule_du_trait(param, p.echiquier.trait);
        if (pendule >= 0.0) {
            // Budget, slices and arbiter all end before the clock runs out.
            limite = limite_pendule(arrivee, pendule);
            // Brings the budget below the 5 s floor of calculer_budget when the clock demands it.
            // With 4 s on the clock and service starting 0.5 s after arrival, the limit is 3 s
            // after arrival, the budget at most 2.5 s, and the machines end by 2.75 s after
            // arrival.
            budget_go = std::min(budget_go, std::max(0.0, limite - debut_go));
            fin_dure = limite - RESERVE_ARBITRE;
        }
    }
    double echeance_go = debut_go + budget_go;

    int a_demander[NB_MACHINES];
    int k = 0;
    vider_reponses(a_demander, &k);
    interroger_machines(a_demander, k, echeance_go, fin_dure, infinie);
    signaler_sans_rom();
    signaler_secours();

    Candidats c;
    trier_propositions(p, &c);

    static ResultatSf sf;
    // If the search is skipped, the zeros are the result: r is not 1 and the strings are empty,
    // which decider takes as no arbiter.
    memset(&sf, 0, sizeof sf);
    double ms = infinie ? 1000.0 : std::max(100.0, std::min(1000.0, (echeance_go - 0.3 - maintenant()) * 1000.0));
    // May push the time under the 100 ms floor and even below zero; the next line turns a negative
    // value into 0.
    if (limite < SANS_LIMITE) ms = std::min(ms, (limite - 0.1 - maintenant()) * 1000.0);
    sf.ms = ms > 0.0 ? static_cast<int32_t>(ms) : 0;
    if (sf.ms >= 10) {
        // Starting an engine again must not take the go past its deadline.
        arbitre::sf_limite_requete(ms_demarrage_arbitre(echeance_go, limite, maintenant(), infinie));
        sf.r = arbitre::sf_chercher(p.texte_position, p.texte_coups, c.texte, sf.ms, sf.coup, &sf.profondeur, &sf.cp,
                                    &sf.mat, sf.variante, sizeof sf.variante);
        // Both buffers are closed by force before aplatir walks them up to their terminator.
        sf.coup[sizeof sf.coup - 1] = 0;
        sf.variante[sizeof sf.variante - 1] = 0;
        aplatir(sf.coup);
        aplatir(sf.variante);
        char incident[600];
        if (arbitre::sf_incident(incident, sizeof incident)) journal("Stockfish : %s", incident);
    } else {
        journal("Stockfish : plus de temps a la pendule, pas de recherche");
    }

    Decision d;
    static char variante[4096];
    // decider may rewrite the variation, so it works on a copy and leaves Stockfish's result as it
    // was.
    coquille::copier_borne(variante, sizeof variante, sf.variante);
    decider(p, c, sf, &d, variante, sizeof variante);
    ecrire_rapport(c, sf, d, variante, debut_go);

    // An infinite go lasts as long as the GUI likes, so counting it would distort the average that
    // calculer_budget corrects towards.
    if (!infinie) {
        ++banque.coups_servis;
        banque.secondes += maintenant() - debut_go;
    }
    journal("coup [%s] %s=%s(%d) %s=%s(%d) %s=%s(%d) -> %s | SF %s d%d | %.2f s (vise %.2f), moyenne %.2f sur %d",
            d.etiquette, canaux[0].nom_court, canaux[0].proposition[0] ? canaux[0].proposition : "-", canaux[0].profondeur,
            canaux[1].nom_court, canaux[1].proposition[0] ? canaux[1].proposition : "-", canaux[1].profondeur,
            canaux[2].nom_court, canaux[2].proposition[0] ? canaux[2].proposition : "-", canaux[2].profondeur, d.coup,
            sf.coup, sf.profondeur, maintenant() - debut_go, budget_go, moyenne_banque(banque), banque.coups_servis);
    // UCI allows "bestmove" in infinite mode only after "stop". The end of input raises the same
    // mark, so this wait ends then too.
    if (infinie)
        while (!arret_demande()) plateforme::dormir_ms(5);
    envoyer_gui("bestmove %s", d.coup);
}

}  // namespace hote
