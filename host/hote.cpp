// Start-up, the GUI input thread, GUI output and the command loop.
#include "hote.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "coquille.h"

namespace hote {

char chemin_exe[TAILLE_CHEMIN];
char dossier_exe[TAILLE_CHEMIN];
char chemin_journal[TAILLE_CHEMIN];
double temps_cible = 15.0;
double vitesse_machines = 1.0;
// A go that arrives before any "position" command is played from the starting position.
char position_courante[TAILLE_POSITION] = "position startpos";
int machines_demarrees = 0;
int position_coupee = 0;
Banque banque;
AnneauLignes entree_gui;

// Gos are numbered from 1, so with both counters at 0 the first go does not start out stopped.
std::atomic<int> gos_lus{0};
std::atomic<int> arret_jusqu_a{0};
// Needs no atomic: it is raised in traiter_commande and read through arret_demande, both on the
// command loop's thread.
int go_servi = 0;

namespace {

// Both streams stay null until demarrer_hote sets them; until then GUI output falls back to
// stdout.
FILE* flux_entree_gui = nullptr;
FILE* flux_sortie_gui = nullptr;
char ligne_gui[TAILLE_LIGNE];

unsigned lecteur_gui(void*)
{
    size_t n = 0;
    int coupee = 0;
    while (lire_ligne_gui(flux_entree_gui, ligne_gui, sizeof ligne_gui, &n, &coupee)) {
        coquille::rogner(ligne_gui);
        if (!ligne_gui[0]) continue;
        recevoir_ligne_gui(ligne_gui, coupee);
    }
    // End of input: a stop for every go read, then quit.
    arret_jusqu_a = gos_lus.load();
    // Queued behind the lines already read, so those commands are still handled before the process
    // ends.
    pousser_ligne(entree_gui, "quit");
    return 0;
}

// Matches a whole word: "go" and "go infinite" pass, "gone" does not. For "go" this must agree
// with the word test in traiter_commande, or the two go counts drift apart and a stop hits the
// wrong go.
int premier_mot_est(const char* ligne, const char* mot)
{
    size_t n = strlen(mot);
    return strncmp(ligne, mot, n) == 0 && (ligne[n] == 0 || ligne[n] == ' ' || ligne[n] == '\t');
}

void envoyer_options()
{
    envoyer_gui("id name Brennoch Talmere ZD v3 KJ UCI");
    envoyer_gui("id author O. Varnholt, B. Tellerup, I. et M. Quendal ; arbitre Stockfish 18");
    envoyer_gui("option name Vitesse type combo default x1 var maximum var x1 var x2 var x4 var x5 var x10 var x20 var x50");
    // The default offered is the current value, so a target set through TALMERE_CIBLE shows up in
    // the GUI, without its fraction.
    envoyer_gui("option name TempsCible type spin default %d min 5 max 600", static_cast<int>(temps_cible));
    envoyer_gui("uciok");
}

}  // namespace

double maintenant() { return plateforme::horloge(); }

int lire_ligne_gui(FILE* f, char* tampon, size_t taille, size_t* n, int* coupee)
{
    *n = 0;
    *coupee = 0;
    // Only an end of input on the very first byte ends the reading; a last line without a newline
    // is still delivered.
    int c = getc(f);
    if (c == EOF) return 0;
    // Blanks before the text take no room.
    while (c != EOF && c != '\n' && isspace(c)) c = getc(f);
    while (c != EOF && c != '\n') {
        // Keeps one byte for the terminator: a buffer of 8 holds 7 bytes. White space beyond that,
        // such as a trailing carriage return, does not mark the line as cut.
        if (*n + 1 < taille) {
            tampon[(*n)++] = static_cast<char>(c);
        } else if (!isspace(c)) {
            // Counted by bytes, NUL bytes included: the rest is dropped.
            *coupee = 1;
        }
        c = getc(f);
    }
    tampon[*n] = 0;
    return 1;
}

// Reached from the input thread as well as from the command loop, so "quit" during a go does not
// wait for that go.
void terminer()
{
    // Not fflush(nullptr): it waits for the lock of every stream, and the
    // reader threads sit inside fgets holding theirs. The journal is closed
    // after every line, so the GUI's output is all there is to flush.
    FILE* f = flux_sortie_gui ? flux_sortie_gui : stdout;
    fflush(f);
    plateforme::quitter(0);
}

// If gos 1 and 2 have been read when "stop" arrives, the mark is 2: both count as stopped, while
// go 3 runs normally.
int arret_demande() { return arret_jusqu_a.load() >= go_servi; }

void journal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    coquille::ecrire_journal_v(chemin_journal, format, args);
    va_end(args);
}

// Text beyond 2047 characters is cut. Each line is flushed at once, since the GUI waits for it,
// and then copied to the journal as it was sent.
void envoyer_gui(const char* format, ...)
{
    char ligne[TAILLE_SORTIE_GUI];
    va_list args;
    va_start(args, format);
    vsnprintf(ligne, sizeof ligne, format, args);
    va_end(args);
    FILE* f = flux_sortie_gui ? flux_sortie_gui : stdout;
    fputs(ligne, f);
    fputc('\n', f);
    fflush(f);
    journal("> %s", ligne);
}

void rediriger_gui(FILE* sortie) { flux_sortie_gui = sortie; }

// The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would be negative
// and be blanked too.
void aplatir(char* texte)
{
    for (char* p = texte; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = ' ';
}

// Reads a leading number and ignores what follows, so "12abc" gives 12. "inf" and "nan" are
// refused, which lets the callers clamp with plain comparisons.
int lire_reel(const char* texte, double* v)
{
    if (!texte) return 0;
    char* fin = nullptr;
    double x = strtod(texte, &fin);
    if (fin == texte) x = 0.0;  // no number at all reads as 0, as atof does
    if (!std::isfinite(x)) return 0;
    *v = x;
    return 1;
}

int lire_temps_cible(const char* texte, double* v)
{
    double x;
    if (!lire_reel(texte, &x)) return 0;
    if (x < 5.0) x = 5.0;
    if (x > 600.0) x = 600.0;
    *v = x;
    return 1;
}

// "x4" and "4" both give 4. The value 0 stands for full speed, so "x0" means the same as "max".
int lire_vitesse(const char* texte, double* v)
{
    if (!texte) return 0;
    if (strcmp(texte, "max") == 0 || strcmp(texte, "maximum") == 0) {
        *v = 0.0;
        return 1;
    }
    if (*texte == 'x' || *texte == 'X') ++texte;
    double x;
    if (!lire_reel(texte, &x)) return 0;
    if (x < 0.0) x = 0.0;
    if (x > 1000.0) x = 1000.0;
    *v = x;
    return 1;
}

// Stricter than lire_reel: the whole text must be a number, so "300ms" is refused, while "1500.7"
// gives 1500. The limits come before the cast because an out-of-range conversion is undefined.
int lire_entier_go(const char* texte, int32_t* v)
{
    if (!texte || !*texte) return 0;
    char* fin = nullptr;
    double x = strtod(texte, &fin);
    if (fin == texte || *fin != 0 || !std::isfinite(x)) return 0;
    if (x > 2147483647.0) x = 2147483647.0;
    if (x < -2147483648.0) x = -2147483648.0;
    *v = static_cast<int32_t>(x);
    return 1;
}

// The order matters: the journal path must be set before the first call of journal, and the
// streams and the ring must be ready before the input thread starts. Emptying the ring after that
// could lose lines already read.
void demarrer_hote(FILE* entree, FILE* sortie)
{
    flux_entree_gui = entree;
    flux_sortie_gui = sortie;
    plateforme::chemin_executable(chemin_exe, sizeof chemin_exe);
    coquille::dossier_de(chemin_exe, dossier_exe, sizeof dossier_exe);

    char dossier[TAILLE_CHEMIN];
    if (snprintf(dossier, sizeof dossier, "%s/journaux", dossier_exe) < static_cast<int>(sizeof dossier))
        plateforme::creer_dossier(dossier);

    const char* modele = plateforme::lire_env("TALMERE_JOURNAL");
    if (modele) coquille::remplacer_pid(chemin_journal, sizeof chemin_journal, modele);
    else if (snprintf(chemin_journal, sizeof chemin_journal, "%s/journaux/talmere_%ld.txt", dossier_exe,
                      plateforme::id_processus()) >= static_cast<int>(sizeof chemin_journal))
        chemin_journal[0] = 0;  // a cut path would write somewhere else

    const char* cible = plateforme::lire_env("TALMERE_CIBLE");
    if (cible && !lire_temps_cible(cible, &temps_cible)) journal("TALMERE_CIBLE ignoree (%.60s)", cible);

    plateforme::sans_tampon(sortie);
    vider_anneau(entree_gui);
    plateforme::lancer_thread(lecteur_gui, nullptr);
}

// Runs on the input thread, because the command loop may be busy with a go: "stop" and "quit" take
// effect here at once. A "stop" is queued as well, but traiter_commande does nothing with it.
void recevoir_ligne_gui(char* ligne, int coupee)
{
    if (strcmp(ligne, "stop") == 0) {
        arret_jusqu_a = gos_lus.load();
    } else if (strcmp(ligne, "quit") == 0) {
        journal("< quit");
        terminer();
    } else if (premier_mot_est(ligne, "go")) {
        // Counted before it is queued, so that a stop read after it covers it.
        gos_lus.fetch_add(1);
    }
    pousser_ligne(entree_gui, ligne, coupee);
}

// For "setoption name Vitesse value x4" the name is word 2 and the value word 4. The last "value"
// counts, and without a word after it the command is ignored.
void lire_setoption(char** mots, int nb)
{
    if (nb < 3) return;
    int i_valeur = -1;
    for (int i = 1; i < nb; ++i)
        if (strcmp(mots[i], "value") == 0) i_valeur = i;
    if (i_valeur < 0 || i_valeur == nb - 1) return;
    const char* nom = mots[2];
    const char* valeur = mots[i_valeur + 1];
    if (strcmp(nom, "Vitesse") == 0) {
        if (!lire_vitesse(valeur, &vitesse_machines)) {
            journal("Vitesse ignoree (%.60s)", valeur);
            return;
        }
    } else if (strcmp(nom, "TempsCible") == 0) {
        if (!lire_temps_cible(valeur, &temps_cible)) {
            journal("TempsCible ignoree (%.60s)", valeur);
            return;
        }
    } else {
        return;
    }
    // Before the machines have started there is nobody to tell, so the setting is only stored.
    if (machines_demarrees) appliquer_vitesse();
}

void traiter_commande(const char* ligne, double arrivee, int coupee)
{
    journal("< %s", ligne);
    static char copie[TAILLE_LIGNE];
    static char* mots[MAX_MOTS];
    // The line is split in a copy, so that ligne stays whole for storing a position.
    coquille::copier_borne(copie, sizeof copie, ligne);
    int nb = coquille::decouper_mots(copie, mots, MAX_MOTS);
    if (nb == 0) return;
    const char* cmd = mots[0];
    // Handled before the test for a cut line: the input thread has counted this go either way, and
    // skipping it would leave go_servi behind for all later stops. The GUI is also owed a
    // "bestmove".
    if (strcmp(cmd, "go") == 0) {
        // Numbered like the input thread counts them.
        ++go_servi;
        if (!machines_demarrees) demarrer_machines();
        machines_demarrees = 1;
        servir_go(mots, nb, arrivee);
        return;
    }
    // A cut position replaces the stored one and is flagged, so the next go refuses it instead of
    // playing on from the old position.
    if (coupee) {
        if (strcmp(cmd, "position") == 0) {
            coquille::copier_borne(position_courante, sizeof position_courante, ligne);
            position_coupee = 1;
        }
        journal("ligne trop longue, coupee a %d caracteres : %s", TAILLE_LIGNE - 1,
                strcmp(cmd, "position") == 0 ? "la position est refusee" : "la commande est ignoree");
        return;
    }
    if (strcmp(cmd, "uci") == 0) {
        envoyer_options();
    } else if (strcmp(cmd, "setoption") == 0) {
        lire_setoption(mots, nb);
    } else if (strcmp(cmd, "isready") == 0) {
        // The start comes before "readyok", so its waits fall before the GUI takes the engine as
        // ready.
        if (!machines_demarrees) demarrer_machines();
        envoyer_gui("readyok");
        machines_demarrees = 1;
    } else if (strcmp(cmd, "position") == 0) {
        // Only stored here; servir_go checks it, and the machines receive this same text. A
        // complete line also lifts the refusal left by a cut one.
        coquille::copier_borne(position_courante, sizeof position_courante, ligne);
        position_coupee = 0;
    } else if (strcmp(cmd, "ucinewgame") == 0) {
        if (banque.coups_servis != 0)
            journal("banque de la partie : %.2f s en moyenne sur %d coups", moyenne_banque(banque), banque.coups_servis);
        // The bank belongs to one game: without this reset, the last game's surplus or debt would
        // shift the budgets of the new one.
        banque.coups_servis = 0;
        banque.secondes = 0.0;
        if (machines_demarrees)
            for (CanalMachine& m : canaux) envoyer_machine(m, "ucinewgame");
    } else if (strcmp(cmd, "quit") == 0) {
        terminer();
    }
}

// Commands are handled strictly in order, and a go holds this thread until its "bestmove". arrivee
// is the time the line was queued, which lets servir_go charge the wait to the clock.
void boucle_commandes()
{
    static char ligne[TAILLE_LIGNE];
    for (;;) {
        double arrivee = 0.0;
        int coupee = 0;
        if (!prendre_ligne(entree_gui, ligne, sizeof ligne, &arrivee, &coupee)) {
            plateforme::dormir_ms(2);
            continue;
        }
        traiter_commande(ligne, arrivee, coupee);
    }
}

}  // namespace hote
