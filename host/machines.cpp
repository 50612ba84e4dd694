// Line rings, the machines' channels, the lazy start and the speed factor.
#include <cstdarg>
#include <cstring>

#include "arbitre.h"
#include "coquille.h"
#include "hote.h"
#include "sans_rom.h"

namespace hote {

// Connects each engine module to the host through a pair of pipes and two threads, and turns its
// output into a ring of timestamped lines. demarrer_machines builds the pipes, runs the uci and
// isready exchanges, then sends the speed factor. A reader thread fills the ring while the host
// drains it under the same lock. attendre_reponse also turns the notices and bestmoves it passes
// over into flags and counts on the channel, which the signaler functions report to the GUI once
// per machine.
AnneauLignes reponses_machines[NB_MACHINES];
double delai_uciok = 30.0;
double delai_readyok = 60.0;

namespace {

FILE* flux_reponses[NB_MACHINES];
char ligne_machine[NB_MACHINES][TAILLE_LIGNE];

// Valid only for a pointer into canaux; the result also selects that machine's stream and line
// buffer.
int indice(const CanalMachine* m) { return static_cast<int>(m - canaux); }

unsigned lecteur_machine(void* arg)
{
    CanalMachine* m = static_cast<CanalMachine*>(arg);
    int i = indice(m);
    char* ligne = ligne_machine[i];
    // Ends at end of file or on a read error. A full ring holds this thread inside pousser_ligne,
    // so further output waits in the pipe.
    while (fgets(ligne, TAILLE_LIGNE, flux_reponses[i])) {
        coquille::rogner(ligne);
        if (ligne[0]) pousser_ligne(*m->reponses, ligne);
    }
    return 0;
}

unsigned lancer_module(void* arg)
{
    CanalMachine* m = static_cast<CanalMachine*>(arg);
    char* argv[2] = {chemin_exe, nullptr};
    m->point_entree(1, argv);
    return 0;
}

}  // namespace

void pousser_ligne(AnneauLignes& a, const char* ligne, int coupee)
{
    for (;;) {
        {
            // The lock ends with this block, before the sleep; held across it, prendre_ligne could
            // never free a slot.
            plateforme::Garde g(a.verrou);
            // One slot stays free so that equal indices can only mean empty. With 4 slots, lecture
            // 0 and ecriture 3, suivante is 0 and the line has to wait.
            int suivante = (a.ecriture + 1) % NB_LIGNES_ANNEAU;
            if (suivante != a.lecture) {
                coquille::copier_borne(a.lignes[a.ecriture], TAILLE_LIGNE, ligne);
                a.arrivee[a.ecriture] = maintenant();
                a.coupee[a.ecriture] = coupee ? 1 : 0;
                a.ecriture = suivante;
                return;
            }
        }
        // Full: wait for the reader rather than lose an unread line.
        plateforme::dormir_ms(1);
    }
}

int prendre_ligne(AnneauLignes& a, char* tampon, size_t taille, double* arrivee, int* coupee)
{
    plateforme::Garde g(a.verrou);
    // Does not wait for a line: an empty ring gives 0 and leaves tampon untouched.
    if (a.lecture == a.ecriture) return 0;
    coquille::copier_borne(tampon, taille, a.lignes[a.lecture]);
    if (arrivee) *arrivee = a.arrivee[a.lecture];
    if (coupee) *coupee = a.coupee[a.lecture];
    a.lecture = (a.lecture + 1) % NB_LIGNES_ANNEAU;
    return 1;
}

void vider_anneau(AnneauLignes& a)
{
    plateforme::Garde g(a.verrou);
    a.lecture = 0;
    a.ecriture = 0;
}

void envoyer_machine(CanalMachine& m, const char* format, ...)
{
    if (!m.ecrivain) return;  // a row without a module
    static char texte[TAILLE_COMMANDE_MACHINE];
    va_list args;
    va_start(args, format);
    vsnprintf(texte, sizeof texte, format, args);
    va_end(args);
    fputs(texte, m.ecrivain);
    fputc('\n', m.ecrivain);
    // Without the flush the command could stay in the stream's buffer while the module waits for
    // it.
    fflush(m.ecrivain);
}

int noter_sans_rom(CanalMachine& m, const char* ligne)
{
    // sizeof counts the terminating null, hence the - 1; ligne + n is then the reason after the
    // prefix.
    const size_t n = sizeof machines::PREFIXE_SANS_ROM - 1;
    if (strncmp(ligne, machines::PREFIXE_SANS_ROM, n) != 0) return 0;
    m.sans_rom = 1;
    m.sans_rom_go = 1;
    coquille::copier_borne(m.raison_sans_rom, sizeof m.raison_sans_rom, ligne + n);
    aplatir(m.raison_sans_rom);
    return 1;
}

void signaler_sans_rom()
{
    for (CanalMachine& m : canaux) {
        if (!m.sans_rom || m.sans_rom_signale) continue;
        m.sans_rom_signale = 1;
        envoyer_gui("info string %s : pas de ROM utilisable, la machine ne propose pas de coup (%s)", m.nom,
                    m.raison_sans_rom);
    }
}

int noter_secours(CanalMachine& m, const char* ligne)
{
    if (strncmp(ligne, machines::PREFIXE_SECOURS, sizeof machines::PREFIXE_SECOURS - 1) != 0) return 0;
    m.secours_annonce = 1;
    return 1;
}

int compter_bestmove(CanalMachine& m)
{
    // Read and cleared together, so that a notice marks only the next bestmove counted.
    const int annonce = m.secours_annonce;
    m.secours_annonce = 0;
    if (m.go_en_attente > 0) --m.go_en_attente;
    return annonce;
}

void signaler_secours()
{
    for (CanalMachine& m : canaux) {
        if (!m.secours_go || m.secours_signale) continue;
        m.secours_signale = 1;
        envoyer_gui("info string %s : coup de secours de la machine, ce n'est pas une proposition (voir son journal)",
                    m.nom);
    }
}

int attendre_reponse(CanalMachine& m, const char* prefixe, double echeance, char* tampon)
{
    if (!m.reponses) return 0;
    size_t n = strlen(prefixe);
    for (;;) {
        if (prendre_ligne(*m.reponses, tampon, TAILLE_LIGNE)) {
            // Notices are recorded before the prefix test, because a line that does not match is
            // consumed here and no later reader will see it.
            noter_sans_rom(m, tampon);
            noter_secours(m, tampon);
            if (strncmp(tampon, "bestmove", 8) == 0) compter_bestmove(m);
            if (strncmp(tampon, prefixe, n) == 0) return 1;
            continue;
        }
        // Tested only on an empty ring, so a reply already queued is found even after the
        // deadline.
        if (maintenant() >= echeance) return 0;
        plateforme::dormir_ms(2);
    }
}

double facteur_vitesse(double v, double t)
{
    // Written as a negation so that a NaN gives 0 too; appliquer_vitesse logs 0 as maximum speed.
    if (!(v > 0.0)) return 0.0;
    // Fits v * t seconds of machine time into the machine's real share, (t - 1) / 3. With v = 1
    // and t = 31 that is 31 / 10 = 3.1.
    return v * t / ((t - 1.0) / 3.0);
}

void appliquer_vitesse()
{
    double f = facteur_vitesse(vitesse_machines, temps_cible);
    for (CanalMachine& m : canaux) envoyer_machine(m, "setoption name Vitesse value %.4f", f);
    journal("vitesse des machines : %s (%.4f), %.2f s par machine pour %.0f s par coup", f > 0.0 ? "acceleree" : "maximum",
            f, (temps_cible - 1.0) / 3.0, temps_cible);
}

void demarrer_machines()
{
    double debut = maintenant();
    char erreur[600] = "";
    static char tampon[TAILLE_LIGNE];

    // Every journal variable is in place before the first module thread
    // runs: the modules read the environment as they start.
    for (CanalMachine& m : canaux) {
        if (!m.point_entree || plateforme::lire_env(m.variable_journal)) continue;
        char chemin[1200];
        int n = snprintf(chemin, sizeof chemin, "%s/journaux/talmere_%ld_%s.txt", dossier_exe, plateforme::id_processus(),
                         m.nom_court);
        if (n < 0 || n >= static_cast<int>(sizeof chemin)) continue;  // the module falls back to its own path
        // Only the part after dossier_exe is changed, since the directory must keep its real name:
        // "Forte A" ends the path as Forte_A.txt.
        size_t debut_nom = strlen(dossier_exe) + 1;
        for (size_t k = debut_nom; k < sizeof chemin && chemin[k]; ++k)
                if (chemin[k] == ' ') chemin[k] = '_';
        plateforme::ecrire_env(m.variable_journal, chemin);
    }

    for (int i = 0; i < NB_MACHINES; ++i) {
        CanalMachine& m = canaux[i];
        m.reponses = &reponses_machines[i];
        vider_anneau(*m.reponses);
        m.vivante = 0;
        if (!m.point_entree || !m.flux_entree_module || !m.flux_sortie_module) {
            journal("%s : pas de module dans ce programme", m.nom);
            continue;
        }
        FILE* entree_module = nullptr;
        FILE* sortie_module = nullptr;
        if (!plateforme::creer_tube(&entree_module, &m.ecrivain) ||
            !plateforme::creer_tube(&flux_reponses[i], &sortie_module)) {
            journal("%s : tubes impossibles a creer", m.nom);
            // With a null writer envoyer_machine drops later commands, and vivante stays 0, so no
            // reply is awaited.
            m.ecrivain = nullptr;
            continue;
        }
        *m.flux_entree_module = entree_module;
        *m.flux_sortie_module = sortie_module;
        // Both pipes and the module's stream slots must be set before these threads start, as the
        // reader uses its stream at once.
        plateforme::lancer_thread(lecteur_machine, &m);
        plateforme::lancer_thread(lancer_module, &m);
        envoyer_machine(m, "uci");
        // Each handshake ends before the next module starts, so delays add up: two silent modules
        // cost 2 * 30 = 60 s by default.
        m.vivante = attendre_reponse(m, "uciok", maintenant() + delai_uciok, tampon);
    }

    if (!arbitre::sf_demarrer(chemin_exe, 64, erreur, sizeof erreur)) {
        aplatir(erreur);
        envoyer_gui("info string Stockfish 18 : reseaux NNUE introuvables a cote du programme (%s)", erreur);
        journal("Stockfish : %s", erreur);
    }

    for (CanalMachine& m : canaux) {
        envoyer_machine(m, "isready");
        // vivante is tested first, so a machine that missed uciok does not cost a second wait.
        if (!m.vivante || !attendre_reponse(m, "readyok", maintenant() + delai_readyok, tampon)) {
            m.vivante = 0;
            journal("%s : ne repond pas", m.nom);
        }
    }
    appliquer_vitesse();
    signaler_sans_rom();
    journal("pret en %.2f s", maintenant() - debut);
}

}  // namespace hote
