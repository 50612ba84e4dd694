/*
 * Carries lines between a front end and a machine module. An input thread trims each line, sets
 * the stop and infinite-search flags at once, then queues a copy in a locked ring; the module's
 * loop takes lines with depiler_commande and answers with envoyer. The flags bypass the ring so
 * that a busy loop can notice a stop before it reaches that line. Both streams must be set before
 * demarrer_coquille starts the reader.
 */
#include "coquille.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace coquille {

void rogner(char* ligne)
{
    // The end is trimmed first, so an all-blank line is already empty when the front is scanned.
    size_t n = strlen(ligne);
    while (n > 0 && isspace(static_cast<unsigned char>(ligne[n - 1]))) ligne[--n] = 0;
    size_t debut = 0;
    while (ligne[debut] && isspace(static_cast<unsigned char>(ligne[debut]))) ++debut;
    // The regions overlap, hence memmove, and the + 1 takes the terminator along: for "  go", n is
    // 4 and debut 2, so 3 bytes move.
    if (debut) memmove(ligne, ligne + debut, n - debut + 1);
}

// The words are pointers into ligne, so it must outlive mots. Blanks before a word become the
// terminator of the previous one. With max 2, "go depth 5" gives "go" and "depth", and the final
// cut drops the " 5".
int decouper_mots(char* ligne, char** mots, int max)
{
    int n = 0;
    char* p = ligne;
    while (*p && n < max) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p) break;
        mots[n++] = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    // Cut the rest off so that the last word stays a word.
    if (n == max && n > 0) {
        char* fin = mots[n - 1];
        while (*fin && *fin != ' ' && *fin != '\t') ++fin;
        *fin = 0;
    }
    return n;
}

namespace {

// The crash filter is process-wide: the module started last owns it.
Coquille* coquille_plantage = nullptr;

void sur_plantage(const plateforme::InfoPlantage& info)
{
    Coquille* c = coquille_plantage;
    if (c) c->filtre_plantage(info);
}

unsigned lancer_lecteur(void* arg)
{
    return static_cast<unsigned>(static_cast<Coquille*>(arg)->lecteur_entree());
}

// Signal-safe formatting helpers: no stdio, no allocation.
struct Tampon {
    char texte[512];
    // Stays at most 511; no terminator is written, so the text is valid only together with this
    // length.
    size_t n = 0;
    void ajouter(const char* s)
    {
        while (*s && n + 1 < sizeof texte) texte[n++] = *s++;
    }
    void hexa(uint64_t v, int chiffres)
    {
        static const char hex[] = "0123456789ABCDEF";
        // Highest digit first, zero-padded: 0x1F with 4 digits gives "001F".
        for (int i = chiffres - 1; i >= 0; --i)
            if (n + 1 < sizeof texte) texte[n++] = hex[(v >> (4 * i)) & 0xF];
    }
    void deux(int v)
    {
        if (n + 2 < sizeof texte) {
            texte[n++] = static_cast<char>('0' + (v / 10) % 10);
            texte[n++] = static_cast<char>('0' + v % 10);
        }
    }
};

// Queues a copy of the line; 0 when the ring is full.
int poser_commande(AnneauCommandes& a, const char* ligne)
{
    // Slot, index and count change under one lock, and the semaphore rises once per stored line,
    // so a reader it wakes has a line to take.
    plateforme::Garde g(a.section);
    if (a.nb >= NB_LIGNES_ANNEAU) return 0;
    copier_borne(a.lignes[a.ecriture], TAILLE_LIGNE, ligne);
    a.ecriture = (a.ecriture + 1) % NB_LIGNES_ANNEAU;
    ++a.nb;
    a.semaphore.liberer();
    return 1;
}

}  // namespace

void Coquille::demarrer_coquille()
{
    plateforme::sans_tampon(flux_sortie);
    plateforme::garantir_pile(65536);
    coquille_plantage = this;
    plateforme::installer_filtre_plantage(sur_plantage);
    anneau_commandes.ecriture = 0;
    anneau_commandes.lecture = 0;
    anneau_commandes.nb = 0;
    plateforme::lancer_thread(lancer_lecteur, this);
}

int Coquille::lecteur_entree()
{
    while (fgets(ligne_entree, sizeof ligne_entree, flux_entree)) {
        rogner(ligne_entree);
        // The flags change before the line is queued, so the loop cannot take this go with the
        // previous search's stop still set.
        if (ligne_entree[0] == 'g' && ligne_entree[1] == 'o') {
            arret = 0;
            go_infini = strstr(ligne_entree, "infinite") ? 1 : 0;
            fin_recue = 0;
        }
        if (strcmp(ligne_entree, "stop") == 0) {
            fin_recue = 1;
            arret = 1;
        } else if (strcmp(ligne_entree, "quit") == 0) {
            fin_recue = 1;
            ecrire_journal("< quit");
            plateforme::quitter(0);
        }
        empiler_commande(ligne_entree);
    }
    // The end of the input counts as a stop, which also releases an envoyer waiting on fin_recue.
    fin_recue = 1;
    arret = 1;
    // The loop ends only on this line: wait for room rather than drop it.
    while (!poser_commande(anneau_commandes, "quit")) plateforme::dormir_ms(5);
    return 0;
}

void Coquille::empiler_commande(const char* ligne)
{
    // Never overwrite a line the loop has not taken; its flags have acted already.
    if (!poser_commande(anneau_commandes, ligne))
        ecrire_journal("anneau de commandes plein : ligne perdue (%.60s)", ligne);
}

void Coquille::depiler_commande(char* tampon)
{
    AnneauCommandes& a = anneau_commandes;
    // The wait comes before the lock: holding the lock here would keep poser_commande from adding
    // the awaited line.
    a.semaphore.attendre();
    {
        plateforme::Garde g(a.section);
        copier_borne(tampon, TAILLE_LIGNE, a.lignes[a.lecture]);
        a.lecture = (a.lecture + 1) % NB_LIGNES_ANNEAU;
        --a.nb;
    }
    ecrire_journal("< %s", tampon);
}

void Coquille::envoyer(const char* format, ...)
{
    // The test looks at the format, not the finished text, so a caller must spell bestmove in the
    // format itself. After "go infinite" the answer is held until fin_recue is set; clearing
    // go_infini then lets later answers pass at once.
    if (go_infini == 1 && strncmp(format, "bestmove", 8) == 0) {
        while (fin_recue == 0) plateforme::dormir_ms(5);
        go_infini = 0;
    }
    char ligne[TAILLE_SORTIE];
    va_list args;
    va_start(args, format);
    vsnprintf(ligne, sizeof ligne, format, args);
    va_end(args);
    if (flux_sortie) {
        fputs(ligne, flux_sortie);
        fputc('\n', flux_sortie);
        fflush(flux_sortie);
    }
    ecrire_journal("> %s", ligne);
}

void Coquille::ecrire_journal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ecrire_journal_v(chemin_journal, format, args);
    va_end(args);
}

void Coquille::filtre_plantage(const plateforme::InfoPlantage& info)
{
    const char* acces = "?";
    uintptr_t adresse_accedee = 0;
    // With fewer than two parameters the access kind stays "?" and the address 0.
    if (info.nb_parametres >= 2) {
        adresse_accedee = info.parametres[1];
        acces = info.parametres[0] == 0 ? "lecture" : "ecriture";
    }
    int h = 0, m = 0, s = 0;
    plateforme::heure_signal(&h, &m, &s);
    Tampon t;
    t.deux(h);
    t.ajouter(":");
    t.deux(m);
    t.ajouter(":");
    t.deux(s);
    t.ajouter(" PLANTAGE Windows : code ");
    t.hexa(info.code, 8);
    t.ajouter(" a ");
    t.hexa(reinterpret_cast<uintptr_t>(info.adresse), 16);
    t.ajouter(" (exe charge en ");
    t.hexa(reinterpret_cast<uintptr_t>(plateforme::adresse_chargement()), 16);
    t.ajouter(") ; acces ");
    t.ajouter(acces);
    t.ajouter(" ");
    t.hexa(adresse_accedee, 16);
    t.ajouter(" | -\n");
    if (chemin_journal[0]) plateforme::ecrire_brut_signal(chemin_journal, t.texte, t.n);
}

}  // namespace coquille
