/*
 * Plays the machine modules from settings the tests change while the modules run. Each entry point
 * loops in executer on its own row of factices: it takes a line from the shell, records it, then
 * answers, and a go is answered by jouer. The numeric settings and counters are atomics; the texts
 * are shared under the row's lock, on both the test's side and the module's.
 */
#include "factices.h"

#include <cstring>

#include "sans_rom.h"

namespace factice {

Factice factices[hote::NB_MACHINES];

namespace {

const char* const variables[hote::NB_MACHINES] = {"FA_JOURNAL", "MM4_JOURNAL", "PAREX_JOURNAL"};

// A negative ms means no deadline, so it must come with sur_stop set or the wait never ends. With
// ms 1300 and sur_stop 0, a stop changes nothing and the full 1.3 s pass.
void attendre(Factice& f, int ms, int sur_stop)
{
    double fin = plateforme::horloge() + ms / 1000.0;
    for (;;) {
        if (sur_stop && f.coq.arret) return;
        if (ms >= 0 && plateforme::horloge() >= fin) return;
        plateforme::dormir_ms(1);
    }
}

// 1 when it said so.
int dire_sans_rom(Factice& f)
{
    char raison[128];
    {
        // Copied under the lock and sent after its release, so a slow write does not hold up a
        // test changing the settings.
        plateforme::Garde g(f.verrou);
        coquille::copier_borne(raison, sizeof raison, f.sans_rom);
    }
    if (raison[0]) f.coq.envoyer("%s%s", machines::PREFIXE_SANS_ROM, raison);
    return raison[0] != 0;
}

void jouer(Factice& f)
{
    char coup[8];
    {
        plateforme::Garde g(f.verrou);
        coquille::copier_borne(coup, sizeof coup, f.coup);
    }
    // dire_sans_rom stands first so that its line is sent whatever secours holds, and even in mode
    // JAMAIS. A missing ROM alone makes the move a rescue move.
    const int secours = dire_sans_rom(f) || f.secours;
    // Mode and move are read before the wait: a regler call during it changes neither for this go.
    int mode = f.mode;
    if (mode == JAMAIS) return;
    if (mode == SUR_STOP) attendre(f, -1, 1);
    else attendre(f, f.delai_ms, !f.ignorer_stop);
    f.coq.envoyer("info string reflexion de %d ms", f.delai_ms.load());
    f.coq.envoyer("info depth 7 seldepth 9 score cp 31 nodes 100 pv %s", coup);
    if (secours) f.coq.envoyer("%s (premier coup legal) : la machine n'a pas repondu", machines::PREFIXE_SECOURS);
    f.coq.envoyer("bestmove %s", coup);
    if (mode == DEUX_REPONSES) f.coq.envoyer("bestmove %s", coup);
}

int executer(int i)
{
    Factice& f = factices[i];
    const char* j = plateforme::lire_env(variables[i]);
    coquille::copier_borne(f.coq.chemin_journal, sizeof f.coq.chemin_journal, j ? j : "");
    f.coq.demarrer_coquille();
    static char lignes[hote::NB_MACHINES][hote::TAILLE_LIGNE];
    static char copies[hote::NB_MACHINES][hote::TAILLE_LIGNE];
    char* ligne = lignes[i];
    char* mots[64];
    for (;;) {
        f.coq.depiler_commande(ligne);
        // The copy is taken before the split, which works in the line's own buffer; the records
        // below need the whole line.
        coquille::copier_borne(copies[i], hote::TAILLE_LIGNE, ligne);
        int n = coquille::decouper_mots(ligne, mots, 64);
        {
            plateforme::Garde g(f.verrou);
            coquille::ajouter_borne(f.lignes, sizeof f.lignes, copies[i]);
            coquille::ajouter_borne(f.lignes, sizeof f.lignes, "|");
            if (n > 0 && strcmp(mots[0], "go") == 0) coquille::copier_borne(f.dernier_go, sizeof f.dernier_go, copies[i]);
            if (n > 0 && strcmp(mots[0], "position") == 0)
                coquille::copier_borne(f.derniere_position, sizeof f.derniere_position, copies[i]);
            // Whatever the option's name, its last word is kept: "setoption name Vitesse value
            // 3.2143" leaves "3.2143".
            if (n > 0 && strcmp(mots[0], "setoption") == 0)
                coquille::copier_borne(f.derniere_vitesse, sizeof f.derniere_vitesse, mots[n - 1]);
        }
        // Counted once the records are written, so a test that attendre_lignes lets through finds
        // the line in them. Blank lines count too.
        ++f.nb_lignes;
        if (n == 0) continue;
        if (strcmp(mots[0], "quit") == 0) return 0;
        if (strcmp(mots[0], "uci") == 0 && !f.sans_uciok) {
            f.coq.envoyer("id name Factice %d", i + 1);
            f.coq.envoyer("option name Vitesse type spin default 0 min 0 max 100000");
            f.coq.envoyer("uciok");
        } else if (strcmp(mots[0], "isready") == 0) {
            dire_sans_rom(f);
            f.coq.envoyer("readyok");
        } else if (strcmp(mots[0], "go") == 0) {
            // Counted before the answer, so a go left unanswered in mode JAMAIS counts as well. No
            // further line is recorded until jouer returns.
            ++f.nb_go;
            jouer(f);
        }
    }
}

void copier(int i, const char* source, char* sortie, size_t taille)
{
    plateforme::Garde g(factices[i].verrou);
    coquille::copier_borne(sortie, taille, source);
}

}  // namespace

int entree_0(int, char**) { return executer(0); }
int entree_1(int, char**) { return executer(1); }
int entree_2(int, char**) { return executer(2); }

// Leaves secours, sans_uciok and sans_rom as they are: a test that set them must clear them
// itself.
void regler(int i, int mode, const char* coup, int delai_ms, int ignorer_stop)
{
    Factice& f = factices[i];
    {
        plateforme::Garde g(f.verrou);
        coquille::copier_borne(f.coup, sizeof f.coup, coup);
    }
    f.delai_ms = delai_ms;
    f.ignorer_stop = ignorer_stop;
    f.mode = mode;
}

void regler_sans_rom(int i, const char* raison)
{
    plateforme::Garde g(factices[i].verrou);
    coquille::copier_borne(factices[i].sans_rom, sizeof factices[i].sans_rom, raison);
}

void dernier_go(int i, char* sortie, size_t taille) { copier(i, factices[i].dernier_go, sortie, taille); }
void derniere_vitesse(int i, char* sortie, size_t taille) { copier(i, factices[i].derniere_vitesse, sortie, taille); }
void derniere_position(int i, char* sortie, size_t taille) { copier(i, factices[i].derniere_position, sortie, taille); }
void lignes_recues(int i, char* sortie, size_t taille) { copier(i, factices[i].lignes, sortie, taille); }

// n is a total since the module started, not a number of new lines: to wait for two more, pass
// nb_lignes + 2 read before sending. A total already reached returns 1 at once.
int attendre_lignes(int i, int n, double secondes)
{
    double fin = plateforme::horloge() + secondes;
    while (factices[i].nb_lignes < n) {
        if (plateforme::horloge() >= fin) return 0;
        plateforme::dormir_ms(1);
    }
    return 1;
}

}  // namespace factice
