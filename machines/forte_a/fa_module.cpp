// Boot with the ROM identity test, and the module's UCI loop.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "empreinte_rom.h"
#include "forte_a.h"
#include "sans_rom.h"

namespace forte_a {

coquille::Coquille coquille_fa;
char fa_chemin_rom[1100];
uint8_t fa_image_rom[65536];
int32_t demarrages;
char fa_sans_rom[1200];

namespace {

// Where a build looks for the image it embeds; named when none is available.
constexpr const char* ROM_ATTENDUE = "roms/cfortea.bin";

char dossier_exe[1024];

int lire_image_rom() {
    if (fa_chemin_rom[0]) {
        FILE* f = std::fopen(fa_chemin_rom, "rb");
        size_t lus = 0;
        if (f) {
            lus = std::fread(fa_image_rom, 1, sizeof fa_image_rom, f);
            std::fclose(f);
        }
        if (lus < sizeof fa_image_rom) {
            coquille_fa.envoyer("info string ROM illisible : %s", fa_chemin_rom);
            std::snprintf(fa_sans_rom, sizeof fa_sans_rom, "ROM illisible : %s", fa_chemin_rom);
            return 0;
        }
        return 1;
    }
    if (!fa_rom) {
        coquille_fa.envoyer("info string ROM illisible : %s", ROM_ATTENDUE);
        std::snprintf(fa_sans_rom, sizeof fa_sans_rom, "ROM illisible : %s", ROM_ATTENDUE);
        coquille_fa.ecrire_journal(
            "aucune image integree : placer la ROM dans %s avant la construction, ou la nommer par FA_ROM",
            ROM_ATTENDUE);
        return 0;
    }
    std::memcpy(fa_image_rom, fa_rom, sizeof fa_image_rom);
    return 1;
}

}  // namespace

uint64_t fa_empreinte_rom() { return empreinte_rom::fnv1a(fa_memoire + 0x2000, 0x10000 - 0x2000); }

int fa_demarrer() {
    ++demarrages;
    partie.demarree = 0;
    fa_sans_rom[0] = '\0';
    if (!lire_image_rom()) return 0;
    std::memset(fa_memoire, 0, sizeof fa_memoire);
    std::memcpy(fa_memoire + 0x2000, fa_image_rom + 0x2000, 0x10000 - 0x2000);
    std::memset(&fa_es, 0, sizeof fa_es);
    cpu = cpu65c02::EtatCpu{};
    ProcesseurFa::cpu_reset();
    cpu.cycles = 8;
    fa_tic = 0;

    const uint64_t empreinte = fa_empreinte_rom();
    if (fa_traduction_presente) {
        if (empreinte != fa_empreinte_traduite) {
            coquille_fa.envoyer(
                "info string ROM differente de celle qui a ete traduite (cfortea.bin attendu : a_903_l + "
                "a_903_h)");
            coquille_fa.ecrire_journal("ROM differente %016llx", static_cast<unsigned long long>(empreinte));
            std::snprintf(fa_sans_rom, sizeof fa_sans_rom, "ROM differente de celle qui a ete traduite : %s",
                          fa_chemin_rom[0] ? fa_chemin_rom : "image integree");
            return 0;
        }
    } else {
        // Without a translation any image of the right size runs on the interpreter.
        coquille_fa.ecrire_journal("ROM %016llx acceptee (aucune traduction)",
                                   static_cast<unsigned long long>(empreinte));
    }

    fa_executer(15000008);
    fa_appuyer_touche(0);
    fa_courir(5000000);
    fa_appuyer_touche(13);
    fa_appuyer_touche(7);
    char ecran[11];
    fa_lire_ecran(ecran);
    const int infini = std::strncmp(ecran, "infini on", 9) == 0;
    fa_appuyer_touche(14);
    fa_courir(2500000);
    if (!infini) {
        coquille_fa.ecrire_journal("niveau infini non pris (ecran [%s])", ecran);
        fa_vider_etat("niveau");
        return 0;
    }
    regles::position_initiale(partie.position);
    partie.nb_coups = 0;
    fen_partie[0] = '\0';
    int8_t cases[64];
    if (!fa_lire_echiquier(cases) || std::memcmp(cases, partie.position.cases, 64) != 0) {
        partie.en_place = 0;
        fa_vider_etat("demarrage");
        return 0;
    }
    garder_instantane(instantane_demarrage);
    partie.en_place = 1;
    coquille_fa.ecrire_journal("demarrage %d : Constellation Forte A, niveau infini, instantane garde",
                               demarrages);
    partie.demarree = 1;
    return 1;
}

// ---- Received position ----------------------------------------------------

namespace {

void fen_illisible() {
    position_par_fen = 1;
    fen_recue[0] = '\0';
}

}  // namespace

void fa_traiter_position(char** mots, int n) {
    if (n == 1) {
        fen_recue[0] = '\0';
        position_par_fen = 0;
        nb_coups_recus = 0;
        return;
    }
    int moves = -1;
    for (int i = 1; i < n; ++i)
        if (std::strcmp(mots[i], "moves") == 0) {
            moves = i;
            break;
        }
    fen_recue[0] = '\0';
    nb_coups_recus = 0;
    if (moves >= 0)
        for (int i = moves + 1; i < n && nb_coups_recus < FA_MAX_RECUS; ++i)
            coquille::copier_borne(coups_recus[nb_coups_recus++], 6, mots[i]);
    if (std::strcmp(mots[1], "fen") != 0) {
        position_par_fen = 0;
        return;
    }
    const int fin = moves >= 0 ? moves : n;
    const int nb_champs = fin - 2;
    if (nb_champs <= 0) {
        regles::lire_champs_fen(nullptr, 0, position_fen);
        fen_illisible();
        return;
    }
    if (nb_champs >= 4 && std::strcmp(mots[2], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR") == 0 &&
        std::strcmp(mots[3], "w") == 0 && std::strcmp(mots[4], "KQkq") == 0 && std::strcmp(mots[5], "-") == 0) {
        position_par_fen = 0;
        return;
    }
    // Each field is taken cut to the key's size, so the key and the board come from the same text.
    char champs[6][FA_TAILLE_FEN];
    const int nb_pris = nb_champs < 6 ? nb_champs : 6;
    for (int i = 0; i < nb_pris; ++i) coquille::copier_borne(champs[i], sizeof champs[i], mots[2 + i]);
    const char* textes[6];
    for (int i = 0; i < nb_pris; ++i) textes[i] = champs[i];
    if (!regles::lire_champs_fen(textes, nb_pris, position_fen)) {
        fen_illisible();
        return;
    }
    int roi_blanc = 0, roi_noir = 0;
    for (int sq = 0; sq < 64; ++sq) {
        roi_blanc |= position_fen.cases[sq] == 6;
        roi_noir |= position_fen.cases[sq] == -6;
    }
    if (!roi_blanc || !roi_noir) {
        fen_illisible();
        return;
    }
    // A key that does not fit whole is refused: a cut key could name two positions.
    char cle[FA_TAILLE_FEN] = "";
    int entier = 1;
    for (int i = 0; i < nb_champs && i < 4 && entier; ++i) {
        if (i > 0) entier = coquille::ajouter_borne(cle, sizeof cle, " ");
        if (entier) entier = coquille::ajouter_borne(cle, sizeof cle, champs[i]);
    }
    if (!entier) {
        fen_illisible();
        return;
    }
    coquille::copier_borne(fen_recue, sizeof fen_recue, cle);
    position_par_fen = 1;
}

void fa_traiter_option(char** mots, int n) {
    if (n < 3 || std::strcmp(mots[2], "Vitesse") != 0) return;
    int valeur = -1;
    for (int i = n - 1; i >= 1 && valeur < 0; --i)
        if (std::strcmp(mots[i], "value") == 0) valeur = i;
    // The last "value" must have a word after it.
    if (valeur < 0 || valeur == n - 1) return;
    vitesse = std::atof(mots[valeur + 1]);
    coquille_fa.ecrire_journal("vitesse : %s", vitesse > 0 ? mots[valeur + 1] : "maximum");
}

// ---- Go -----------------------------------------------------------------

namespace {

int entier_decimal(const char* t, long long* v) {
    const char* p = t;
    if (*p == '-' || *p == '+') ++p;
    if (!*p) return 0;
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9') return 0;
    errno = 0;
    char* fin = nullptr;
    *v = std::strtoll(t, &fin, 10);
    return errno == 0 && fin && *fin == '\0';
}


// Told before every answer given while the machine cannot run for want of its ROM.
void signaler_sans_rom() {
    if (!partie.demarree && fa_sans_rom[0]) coquille_fa.envoyer("%s%s", machines::PREFIXE_SANS_ROM, fa_sans_rom);
}

void repondre(const regles::Coup& c) {
    if (fa_passages)
        coquille_fa.ecrire_journal("interprete utilise : %llu passages, %llu instructions",
                                   static_cast<unsigned long long>(fa_passages),
                                   static_cast<unsigned long long>(fa_instructions));
    char t[6];
    regles::coup_en_texte(c, t);
    coquille_fa.envoyer("bestmove %s", t);
}

void secours(const regles::Coup& c) {
    char t[6];
    regles::coup_en_texte(c, t);
    coquille_fa.ecrire_journal("COUP DE SECOURS %s", t);
    coquille_fa.envoyer("info string coup de secours (premier coup legal) : la machine n'a pas repondu");
    repondre(c);
}

// The machine's move when it is one of the legal moves, else the rescue move.
void verifier_et_repondre(const regles::Coup& c, const regles::Coup* legaux, int nb) {
    for (int i = 0; i < nb; ++i)
        if (legaux[i].de == c.de && legaux[i].vers == c.vers && legaux[i].promotion == c.promotion) {
            repondre(c);
            return;
        }
    secours(legaux[0]);
}

}  // namespace

double fa_budget(char** mots, int n, int trait_blanc) {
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

void fa_traiter_go(char** mots, int n, double arrivee) {
    if (!partie.demarree) fa_demarrer();
    char* gardes[64];
    int ng = 0;
    for (int i = 1; i < n && ng < 64; ++i)
        if (std::strcmp(mots[i], "ponder") != 0) gardes[ng++] = mots[i];

    const int illisible = position_par_fen == 1 && fen_recue[0] == '\0';
    if (illisible) {
        // Nothing was set up from it: answering a move of another position would mislead.
        coquille_fa.envoyer("info string position FEN illisible");
        coquille_fa.envoyer("bestmove 0000");
        return;
    }
    regles::Echiquier pos;
    if (fen_recue[0]) pos = position_fen;
    else regles::position_initiale(pos);
    for (int i = 0; i < nb_coups_recus; ++i) {
        regles::Coup c;
        if (!regles::trouver_coup(pos, coups_recus[i], &c)) {
            coquille_fa.envoyer("bestmove 0000");
            return;
        }
        regles::jouer_coup(pos, c);
    }
    const double budget = fa_budget(gardes, ng, pos.trait != 0);
    regles::Coup legaux[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(pos, legaux);
    if (nb == 0) {
        coquille_fa.envoyer("bestmove 0000");
        return;
    }
    if (!partie.demarree) {
        signaler_sans_rom();
        secours(legaux[0]);
        return;
    }
    regles::Coup coup{};
    int r = fa_jouer(nb_coups_recus, budget, arrivee, coup);
    if (r == 1) {
        verifier_et_repondre(coup, legaux, nb);
        return;
    }
    if (r == 2) {
        if (!fa_demarrer()) {
            secours(legaux[0]);
            return;
        }
        const regles::Echiquier fen_gardee = position_fen;
        char cle_gardee[FA_TAILLE_FEN];
        coquille::copier_borne(cle_gardee, sizeof cle_gardee, fen_recue);
        position_fen = pos;
        coquille::copier_borne(fen_recue, sizeof fen_recue, "(position seule)");
        cache_instantanes.nb = 0;
        coquille_fa.ecrire_journal("machine rallumee : position seule");
        r = fa_jouer(0, std::min(budget, 1.0), 0, coup);
        coquille::copier_borne(fen_recue, sizeof fen_recue, cle_gardee);
        position_fen = fen_gardee;
        partie.en_place = 0;
        cache_instantanes.nb = 0;
        if (r == 1) {
            verifier_et_repondre(coup, legaux, nb);
            return;
        }
    }
    secours(legaux[0]);
}

// ---- Entry --------------------------------------------------------------

int fa_commande(char* ligne) {
    static char* mots[1299];
    const int n = coquille::decouper_mots(ligne, mots, 1299);
    if (n == 0) return 1;
    const char* m = mots[0];
    if (std::strcmp(m, "uci") == 0) {
        coquille_fa.envoyer("id name Novag Constellation Forte A KJ UCI");
        coquille_fa.envoyer("id author Oswin Varnholt / Novag (1986)");
        coquille_fa.envoyer("option name Vitesse type spin default 0 min 0 max 100000");
        coquille_fa.envoyer("uciok");
    } else if (std::strcmp(m, "setoption") == 0) {
        fa_traiter_option(mots, n);
    } else if (std::strcmp(m, "isready") == 0) {
        if (!partie.demarree) fa_demarrer();
        signaler_sans_rom();
        coquille_fa.envoyer("readyok");
    } else if (std::strcmp(m, "go") == 0) {
        const double arrivee = plateforme::horloge();
        fa_traiter_go(mots, n, arrivee);
    } else if (std::strcmp(m, "ucinewgame") == 0) {
        if (partie.nb_coups != 0) partie.en_place = 0;
        nb_coups_recus = 0;
    } else if (std::strcmp(m, "position") == 0) {
        fa_traiter_position(mots, n);
    } else if (std::strcmp(m, "quit") == 0) {
        return 0;
    }
    return 1;
}

int fa_main(int, char**) {
    char chemin[1100] = "";
    plateforme::chemin_executable(chemin, sizeof chemin);
    coquille::dossier_de(chemin, dossier_exe, sizeof dossier_exe);

    const char* rom = plateforme::lire_env("FA_ROM");
    coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom, rom ? rom : "");
    if (const char* v = plateforme::lire_env("FA_VITESSE")) vitesse = std::atof(v);
    char modele[1100];
    if (const char* j = plateforme::lire_env("FA_JOURNAL")) {
        coquille::copier_borne(modele, sizeof modele, j);
    } else {
        char dossier[1100];
        std::snprintf(dossier, sizeof dossier, "%s/journaux", dossier_exe);
        plateforme::creer_dossier(dossier);
        std::snprintf(modele, sizeof modele, "%s/journaux/journal_%%p.txt", dossier_exe);
    }
    coquille::remplacer_pid(coquille_fa.chemin_journal, sizeof coquille_fa.chemin_journal, modele);
    coquille_fa.demarrer_coquille();
    nb_coups_recus = 0;
    position_par_fen = 0;

    static char ligne[coquille::TAILLE_LIGNE];
    for (;;) {
        coquille_fa.depiler_commande(ligne);
        if (!fa_commande(ligne)) return 0;
    }
}

}  // namespace forte_a
