// A machine module's start-up, UCI loop, go budget and answers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "couche.h"
#include "sans_rom.h"

namespace couche {

// ---- Start-up and loop ----------------------------------------------------

void demarrer_module(Machine& m) {
    char chemin[coquille::TAILLE_CHEMIN] = "";
    char dossier_exe[1024];
    plateforme::chemin_executable(chemin, sizeof chemin);
    coquille::dossier_de(chemin, dossier_exe, sizeof dossier_exe);

    const char* rom = plateforme::lire_env(m.variable_rom);
    coquille::copier_borne(m.chemin_rom, coquille::TAILLE_CHEMIN, rom ? rom : "");
    if (m.variable_vitesse)
        if (const char* v = plateforme::lire_env(m.variable_vitesse)) *m.vitesse = std::atof(v);
    char modele[coquille::TAILLE_CHEMIN];
    if (const char* j = plateforme::lire_env(m.variable_journal)) {
        coquille::copier_borne(modele, sizeof modele, j);
    } else {
        char dossier[coquille::TAILLE_CHEMIN];
        std::snprintf(dossier, sizeof dossier, "%s/journaux", dossier_exe);
        plateforme::creer_dossier(dossier);
        std::snprintf(modele, sizeof modele, "%s/journaux/journal_%%p.txt", dossier_exe);
    }
    coquille::remplacer_pid(m.coquille->chemin_journal, sizeof m.coquille->chemin_journal, modele);
    m.coquille->demarrer_coquille();
    m.recue->nb_coups = 0;
    m.recue->fen_donnee = 0;
    m.recue->fen[0] = '\0';
    m.recue->refus[0] = '\0';
}

int module_main(Machine& m) {
    demarrer_module(m);
    // Each module's loop runs on a thread of its own: nothing here may be static.
    char ligne[coquille::TAILLE_LIGNE];
    for (;;) {
        m.coquille->depiler_commande(ligne);
        if (!commande(m, ligne)) return 0;
    }
}

int commande(Machine& m, char* ligne) {
    // One word more than a line may hold, so that the reader sees it has too many.
    char* mots[MAX_MOTS + 1];
    const int n = coquille::decouper_mots(ligne, mots, MAX_MOTS + 1);
    if (n == 0) return 1;
    coquille::Coquille& c = *m.coquille;
    const char* w = mots[0];
    if (std::strcmp(w, "uci") == 0) {
        c.envoyer("id name %s", m.id_name);
        c.envoyer("id author %s", m.id_author);
        c.envoyer("option name Vitesse type spin default 0 min 0 max 100000");
        c.envoyer("uciok");
    } else if (std::strcmp(w, "setoption") == 0) {
        lire_option_vitesse(m, mots, n);
    } else if (std::strcmp(w, "isready") == 0) {
        if (!m.partie->demarree) m.demarrer();
        signaler_sans_rom(m);
        c.envoyer("readyok");
    } else if (std::strcmp(w, "go") == 0) {
        // The budget counts from here, before any power-on.
        const double arrivee = plateforme::horloge();
        if (!m.partie->demarree) m.demarrer();
        servir_go(m, mots, n, arrivee);
    } else if (std::strcmp(w, "ucinewgame") == 0) {
        if (m.partie->nb_coups != 0) m.partie->en_place = 0;
        m.recue->nb_coups = 0;
    } else if (std::strcmp(w, "position") == 0) {
        recevoir_position(mots, n, *m.recue);
    } else if (std::strcmp(w, "quit") == 0) {
        return 0;
    }
    return 1;
}

void lire_option_vitesse(Machine& m, char** mots, int n) {
    if (n < 3 || std::strcmp(mots[2], "Vitesse") != 0) return;
    int valeur = -1;
    for (int i = n - 1; i >= 1 && valeur < 0; --i)
        if (std::strcmp(mots[i], "value") == 0) valeur = i;
    // The last "value" must have a word after it.
    if (valeur < 0 || valeur == n - 1) return;
    *m.vitesse = std::atof(mots[valeur + 1]);
    m.coquille->ecrire_journal("vitesse : %s", *m.vitesse > 0 ? mots[valeur + 1] : "maximum");
}

// ---- Budget ---------------------------------------------------------------

int entier_decimal(const char* t, long long* v) {
    const char* p = t;
    if (*p == '-' || *p == '+') ++p;
    if (!*p) return 0;
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9') return 0;
    // Beyond 64 bits the value is held at the nearest end (strtoll's ERANGE
    // result), as the front end holds its own: a huge clock still counts.
    char* fin = nullptr;
    *v = std::strtoll(t, &fin, 10);
    return fin && *fin == '\0';
}

double calculer_budget(char** mots, int n, int trait_blanc) {
    if (n == 0) return 5;
    if (n == 1) return std::strcmp(mots[0], "infinite") == 0 ? 86400 : 5;
    int infini = 0;
    for (int i = 0; i < n; ++i) infini |= std::strcmp(mots[i], "infinite") == 0;
    long long mt = 0, t = -1, inc = 0, mtg = 0;
    int a_mt = 0, a_t = 0;
    for (int i = 0; i + 1 < n; i += 2) {
        long long v;
        if (!entier_decimal(mots[i + 1], &v)) continue;
        const char* k = mots[i];
        if (std::strcmp(k, "movetime") == 0) {
            mt = v;
            a_mt = 1;
        } else if (std::strcmp(k, trait_blanc ? "wtime" : "btime") == 0) {
            t = v;
            a_t = 1;
        } else if (std::strcmp(k, trait_blanc ? "winc" : "binc") == 0) {
            inc = v;
        } else if (std::strcmp(k, "movestogo") == 0) {
            mtg = v;
        }
    }
    if (a_mt && mt >= 0) return std::max(static_cast<double>(mt) / 1000 - 0.1, 0.05);
    if (infini) return 86400;
    if (a_t && t != -1) {
        const double T = static_cast<double>(t) / 1000, I = static_cast<double>(inc) / 1000;
        const double M = mtg != 0 ? static_cast<double>(mtg) : 30;
        return std::max(std::min(0.8 * I + T / M, 0.4 * T) - 0.1, 0.05);
    }
    return 5;
}

// ---- Go -------------------------------------------------------------------

void repondre(Machine& m, const regles::Coup& c) {
    if (*m.passages)
        m.coquille->ecrire_journal("interprete utilise : %llu passages, %llu instructions",
                                   static_cast<unsigned long long>(*m.passages),
                                   static_cast<unsigned long long>(*m.instructions));
    char t[6];
    regles::coup_en_texte(c, t);
    m.coquille->envoyer("bestmove %s", t);
}

void signaler_sans_rom(Machine& m) {
    if (!m.partie->demarree && m.sans_rom[0]) m.coquille->envoyer("%s%s", machines::PREFIXE_SANS_ROM, m.sans_rom);
}

void secours(Machine& m, const regles::Coup& c) {
    char t[6];
    regles::coup_en_texte(c, t);
    m.coquille->ecrire_journal("COUP DE SECOURS %s", t);
    m.coquille->envoyer("%s", m.texte_secours ? m.texte_secours
                                              : "info string coup de secours (premier coup legal) : la machine n'a pas repondu");
    repondre(m, c);
}

void servir_go(Machine& m, char** mots, int n, double arrivee) {
    coquille::Coquille& c = *m.coquille;
    const PositionRecue& r = *m.recue;
    char* gardes[64];
    int ng = 0;
    for (int i = 1; i < n && ng < 64; ++i)
        if (std::strcmp(mots[i], "ponder") != 0) gardes[ng++] = mots[i];

    if (r.refus[0]) {
        // Nothing was set up from it: answering a move of another position would mislead.
        c.envoyer("info string %s", r.refus);
        c.envoyer("bestmove 0000");
        return;
    }
    regles::Echiquier pos;
    if (!rejouer(r, pos)) {
        c.envoyer("bestmove 0000");
        return;
    }
    const double budget = calculer_budget(gardes, ng, pos.trait != 0);
    regles::Coup legaux[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(pos, legaux);
    if (nb == 0) {
        c.envoyer("bestmove 0000");
        return;
    }
    regles::Coup coup{};
    if (!m.partie->demarree) signaler_sans_rom(m);
    else if (m.jouer(pos, budget, arrivee, coup)) {
        // The machine's move only when it is one of the legal moves.
        for (int i = 0; i < nb; ++i)
            if (legaux[i].de == coup.de && legaux[i].vers == coup.vers && legaux[i].promotion == coup.promotion) {
                repondre(m, coup);
                return;
            }
    }
    secours(m, legaux[m.choisir_secours ? m.choisir_secours(pos, legaux, nb) : 0]);
}

// ---- ROM image ------------------------------------------------------------

int charger_rom(Machine& m, uint8_t* image, size_t taille, const uint8_t* integree, const char* attendue) {
    if (m.chemin_rom[0]) {
        FILE* f = std::fopen(m.chemin_rom, "rb");
        size_t lus = 0;
        if (f) {
            lus = std::fread(image, 1, taille, f);
            std::fclose(f);
        }
        if (lus < taille) {
            m.coquille->envoyer("info string ROM illisible : %s", m.chemin_rom);
            std::snprintf(m.sans_rom, TAILLE_SANS_ROM, "ROM illisible : %s", m.chemin_rom);
            return 0;
        }
        return 1;
    }
    if (!integree) {
        m.coquille->envoyer("info string ROM illisible : %s", attendue);
        std::snprintf(m.sans_rom, TAILLE_SANS_ROM, "ROM illisible : %s", attendue);
        m.coquille->ecrire_journal(
            "aucune image integree : placer la ROM dans %s avant la construction, ou la nommer par %s", attendue,
            m.variable_rom);
        return 0;
    }
    std::memcpy(image, integree, taille);
    return 1;
}

int verifier_rom(Machine& m, uint64_t empreinte, int traduction_presente, uint64_t empreinte_traduite,
                 const char* texte_attendu) {
    if (traduction_presente) {
        if (empreinte != empreinte_traduite) {
            m.coquille->envoyer("info string ROM differente de celle qui a ete traduite (%s)", texte_attendu);
            m.coquille->ecrire_journal("ROM differente %016llx", static_cast<unsigned long long>(empreinte));
            std::snprintf(m.sans_rom, TAILLE_SANS_ROM, "ROM differente de celle qui a ete traduite : %s",
                          m.chemin_rom[0] ? m.chemin_rom : "image integree");
            return 0;
        }
        return 1;
    }
    // Without a translation any image of the right size runs on the interpreter.
    m.coquille->ecrire_journal("ROM %016llx acceptee (aucune traduction)", static_cast<unsigned long long>(empreinte));
    return 1;
}

}  // namespace couche
