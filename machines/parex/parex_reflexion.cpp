// Thinking: the search report read from RAM, forcing the move with MOVE, and
// reading the machine's move from the LEDs square by square.
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "parex.h"

namespace parex {

namespace {

// Waits for the machine's move while reporting its search, and forces that move at the deadline or
// on a stop. The main loop alternates LED measures with reads of the search data in RAM; a steady
// square from which a legal move starts means the machine has chosen. That square is then pressed,
// the arrival square read and pressed, and castling, en passant and promotion followed up before
// the move is noted in partie. The poll callback is set only while waiting for an unforced move,
// and every way out of the loop clears it.
constexpr uint16_t PROFONDEUR = 0x00BD;
constexpr uint16_t SCORE_HAUT = 0x0360, SCORE_BAS = 0x0340;
constexpr uint16_t SCORE2_HAUT = 0x00DC, SCORE2_BAS = 0x00DD;
constexpr uint16_t PV_DE = 0x06A0, PV_VERS = 0x0715;

// Writes two characters and no terminator, so callers pass a zeroed buffer.
void texte_case(int sq, char* t) {
    t[0] = static_cast<char>('a' + (sq & 7));
    t[1] = static_cast<char>('1' + (sq >> 3));
}

int rapports_egaux(const RapportRecherche& a, const RapportRecherche& b) {
    if (a.profondeur != b.profondeur || a.score_valide != b.score_valide || a.score_cp != b.score_cp ||
        a.nb_pv != b.nb_pv)
        return 0;
    for (int i = 0; i < a.nb_pv; ++i)
        if (std::strcmp(a.pv[i], b.pv[i]) != 0) return 0;
    return 1;
}

// The think's state, kept across the loop's passes.
struct Reflexion {
    double debut_reflexion;
    double echeance;
    // Node and time origins of the reported figures; both are moved forward when the preparation
    // ends.
    uint64_t base_noeuds;
    double base_temps;
    // Depth byte found at the start, used to recognise a report the new search has not yet
    // overwritten.
    int profondeur_depart;
    int rapport_accepte;
    RapportRecherche envoye;
    double derniere_sortie;
    int move_presse;
    // Machine and real time at which MOVE was pressed, both needed by the give-up test.
    double move_machine, move_reel;
    int clears;
};

uint64_t noeuds_depuis(const Reflexion& r) { return parex_noeuds - r.base_noeuds; }

uint64_t nps(const Reflexion& r, double maintenant) {
    const double s = maintenant - r.base_temps;
    // Below 50 ms the quotient would be meaningless or divide by zero, so 0 is returned.
    return s > 0.05 ? static_cast<uint64_t>(static_cast<double>(noeuds_depuis(r)) / s) : 0;
}

// One "info" line per new report; a keep-alive once a second otherwise.
void rendre_compte(Reflexion& r, const RapportRecherche& lu, int lu_ok) {
    const double maintenant = plateforme::horloge();
    int envoye = 0;
    if (lu_ok) {
        int accepte = 1;
        if (!r.rapport_accepte) {
            // If the byte held 7 at the start, reports of depth 7 are refused until another depth
            // appears. Depths 1 and 2 are accepted at once, since a new search may already be
            // there. After the first acceptance the test is not repeated.
            if (lu.profondeur > 2 && lu.profondeur == r.profondeur_depart) {
                accepte = 0;  // left over from the previous search
            } else {
                r.rapport_accepte = 1;
                // The first accepted report ends the preparation: nodes, time and pacing restart
                // here, so the entry work does not distort the speed shown.
                if (parex_en_preparation) {
                    parex_en_preparation = 0;
                    r.base_temps = maintenant;
                    parex_reference_reelle = maintenant;
                    parex_reference_machine = secondes_machine();
                    r.base_noeuds = parex_noeuds;
                    coquille_parex.ecrire_journal("  preparation : %.1f s machine en %.3f s reelles",
                                                  secondes_machine() - parex_debut_preparation,
                                                  maintenant - r.debut_reflexion);
                }
            }
        }
        // Depth may not go back, and at equal depth something in the report must have changed.
        if (accepte && lu.profondeur >= r.envoye.profondeur && !rapports_egaux(lu, r.envoye)) {
            char ligne[coquille::TAILLE_SORTIE];
            const size_t taille = sizeof ligne;
            // snprintf returns the length it wanted, so k can pass the buffer size on a long line;
            // each append tests k first, which also keeps taille - k from wrapping.
            size_t k = static_cast<size_t>(std::snprintf(ligne, taille, "info depth %d", lu.profondeur));
            if (lu.score_valide && k < taille)
                k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " score cp %d", lu.score_cp));
            if (k < taille)
                k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " nodes %" PRIu64, noeuds_depuis(r)));
            if (maintenant - r.base_temps > 0.05 && k < taille)
                k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " nps %" PRIu64, nps(r, maintenant)));
            if (k < taille)
                k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " time %d pv",
                                                       static_cast<int>((maintenant - r.debut_reflexion) * 1000)));
            for (int i = 0; i < lu.nb_pv && k < taille; ++i)
                k += static_cast<size_t>(std::snprintf(ligne + k, taille - k, " %s", lu.pv[i]));
            coquille_parex.envoyer("%s", ligne);
            r.envoye = lu;
            r.derniere_sortie = maintenant;
            envoye = 1;
        }
    }
    // The keep-alive waits for a first report, as it repeats that report's depth.
    if (!envoye && r.envoye.profondeur != 0 && maintenant - r.derniere_sortie >= 1.0) {
        coquille_parex.envoyer("info depth %d nodes %" PRIu64 " nps %" PRIu64 " time %d", r.envoye.profondeur,
                               noeuds_depuis(r), nps(r, maintenant),
                               static_cast<int>((maintenant - r.debut_reflexion) * 1000));
        r.derniere_sortie = maintenant;
    }
}

// The from square of at least one legal move.
int case_de_depart(int s) {
    if (s < 0) return 0;
    regles::Coup legaux[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(partie.position, legaux);
    for (int i = 0; i < nb; ++i)
        if (legaux[i].de == s) return 1;
    return 0;
}

int abandonner(uint32_t r) {
    coquille_parex.ecrire_journal("pas de coup apres MOVE");
    journal_diodes("attente", r);
    // Closes the quick path, so the next go sets the game up again rather than trusting the
    // machine's present state.
    partie.en_place = 0;
    parex_rappel = nullptr;
    return 0;
}

}  // namespace

// The word is centred on 0x8000 with 256 units for 100 centipawns, rounded half away from zero:
// 0x8060 is 96 units, 37.5, giving 38, and 0x7FA0 gives -38. Out of range returns 0 and leaves *cp
// as it was.
int parex_convertir_score(unsigned mot, int32_t* cp) {
    if (mot < 0x31E1 || mot > 0xCE1F) return 0;
    const double v = (static_cast<double>(mot) - 32768.0) * 100.0 / 256.0;
    *cp = static_cast<int32_t>(mot < 0x8000 ? v - 0.5 : v + 0.5);
    return 1;
}

int parex_lire_rapport(const regles::Echiquier& pos, RapportRecherche& r) {
    r = RapportRecherche{};
    const int profondeur = parex_memoire[PROFONDEUR];
    if (profondeur < 1 || profondeur > 40) return 0;
    r.profondeur = profondeur;
    regles::Echiquier e = pos;
    for (int i = 0; i < PAREX_MAX_PV; ++i) {
        const uint8_t de = parex_memoire[PV_DE + i], vers = parex_memoire[PV_VERS + i];
        // The line ends at 0xFF or at any square byte with bit 3 or 7 set, which lies off the
        // board.
        if (de == 0xFF || ((de | vers) & 0x88)) break;
        char t[6] = {};
        // From 16 per rank to 8 per rank: 0x34 becomes 3 * 8 + 4 = 28, e4.
        texte_case((de >> 4) * 8 + (de & 7), t);
        texte_case((vers >> 4) * 8 + (vers & 7), t + 2);
        regles::Coup c;
        if (!regles::trouver_coup(e, t, &c)) {
            // The RAM squares carry no promotion piece, so a move not found is tried once more as
            // a queen promotion.
            t[4] = 'q';
            if (!regles::trouver_coup(e, t, &c)) break;
        }
        regles::coup_en_texte(c, r.pv[r.nb_pv++]);
        // Played on the copy, so the next move of the line is checked in the right position and an
        // illegal one cuts the line there.
        regles::jouer_coup(e, c);
    }
    if (r.nb_pv == 0) return 0;
    const unsigned w1 = static_cast<unsigned>(parex_memoire[SCORE_HAUT] << 8 | parex_memoire[SCORE_BAS]);
    const unsigned w2 = static_cast<unsigned>(parex_memoire[SCORE2_HAUT] << 8 | parex_memoire[SCORE2_BAS]);
    // The second word is read as a score only when the first is out of range.
    r.score_valide = parex_convertir_score(w1, &r.score_cp) || parex_convertir_score(w2, &r.score_cp);
    return 1;
}

// A game just set up needs MOVE to start the search, and its preparation runs unpaced; after the
// quick path no press is made and the origins saved before the move was entered are used.
int parex_reflechir(int mode, const BasesReflexion& bases, double debut_go, double budget, regles::Coup& coup) {
    Reflexion r{};
    int preparation = 0;
    if (mode == MISE_PARTIE_POSEE) {
        r.base_noeuds = parex_noeuds;
        r.base_temps = plateforme::horloge();
        parex_appuyer_bouton(PAREX_MOVE);
        preparation = 1;
    } else {
        r.base_noeuds = bases.noeuds;
        r.base_temps = bases.temps;
    }
    r.debut_reflexion = plateforme::horloge();
    r.profondeur_depart = parex_memoire[PROFONDEUR];
    r.derniere_sortie = 0;
    r.echeance = debut_go + budget;
    parex_reference_reelle = r.debut_reflexion;
    parex_reference_machine = secondes_machine();
    parex_rappel = parex_sonder;
    // Reports are read against this copy of the position at the start of the search.
    const regles::Echiquier avant = partie.position;
    parex_en_preparation = preparation;
    parex_echeance = r.echeance;
    parex_debut_preparation = secondes_machine();

    for (;;) {
        const uint32_t d = parex_mesurer_diodes(2, 250);
        // The poll has cut the measure, so d holds no LEDs and must not be decoded.
        if (parex_mesure_interrompue) {
            if (!r.move_presse) goto forcer;
            continue;
        }
        {
            // The inner braces are needed: goto forcer may not jump over initialised variables
            // that are still in scope.
            const int s = parex_case_des_diodes(rangees_fixes(d), colonnes_fixes(d));
            // Requiring a legal from square keeps other steady displays from being taken for the
            // move.
            if (case_de_depart(s)) return parex_lire_coup_machine(s, r.debut_reflexion, coup);
        }
        // Once MOVE is pressed nothing else ends the wait: give up in time.
        if (r.move_presse && secondes_machine() - r.move_machine > PAREX_ATTENTE_MACHINE &&
            plateforme::horloge() - r.move_reel > PAREX_ATTENTE_REELLE)
            return abandonner(d);
        if (rangees_clignotantes(d)) {
            journal_diodes("annonce (CLEAR)", d);
            // Announcements are counted only after MOVE, when a machine that keeps blinking would
            // otherwise hold the loop.
            if (r.move_presse && ++r.clears > PAREX_MAX_CLEAR) return abandonner(d);
            parex_appuyer_bouton(PAREX_CLEAR);
            continue;
        }
        if (r.move_presse) continue;
        {
            RapportRecherche lu;
            const int ok = parex_lire_rapport(avant, lu);
            rendre_compte(r, lu, ok);
        }
        // Called before the deadline test because it may itself end the preparation and reset the
        // pacing references.
        if (parex_preparation_finie() && (plateforme::horloge() >= r.echeance || coquille_parex.arret)) goto forcer;
        if (!parex_en_preparation) parex_freiner();
        continue;
    forcer:
        parex_appuyer_bouton(PAREX_MOVE);
        r.move_machine = secondes_machine();
        r.move_reel = plateforme::horloge();
        // Without this the poll would go on cutting every measure after the deadline, and the move
        // could not be read.
        parex_rappel = nullptr;
        r.move_presse = 1;
    }
}

int parex_lire_coup_machine(int s, double debut_reflexion, regles::Coup& coup) {
    parex_rappel = nullptr;
    // Taken before the presses below, so the logged thinking time leaves out the entry of the
    // move.
    const double machine0 = secondes_machine(), reel0 = plateforme::horloge();
    parex_appuyer_case(s);
    uint32_t d = parex_mesurer_diodes(2, 250);
    const int t = parex_case_des_diodes(rangees_fixes(d), colonnes_fixes(d));
    regles::Coup legaux[regles::MAX_COUPS];
    const int nb = regles::coups_legaux(partie.position, legaux);
    int premier = -1, nb_vers = 0;
    for (int i = 0; i < nb; ++i)
        if (legaux[i].de == s && legaux[i].vers == t) {
            // Several legal moves with the same two squares are promotions to different pieces;
            // the first is kept and the count triggers the search for the piece.
            if (premier < 0) premier = i;
            ++nb_vers;
        }
    char ts[3] = {};
    texte_case(s, ts);
    if (premier < 0) {
        coquille_parex.ecrire_journal("case d'arrivee illisible apres %c%c", ts[0], ts[1]);
        journal_diodes("arrivee", d);
        // The from square has already been pressed, so the machine is left in the middle of a move
        // and must be set up again.
        partie.en_place = 0;
        return 0;
    }
    coup = legaux[premier];
    parex_appuyer_case(t);

    // Follow-ups: the rook's squares, or the pawn taken; only the one expected is pressed.
    const regles::Echiquier& e = partie.position;
    const int genre = e.cases[s] < 0 ? -e.cases[s] : e.cases[s];
    int suites[2], nb_suites = 0;
    if (genre == 6 && (t - s == 2 || s - t == 2)) {
        // Rook squares in the order expected: e8c8 (60 to 58) gives 56 then 59.
        suites[0] = t > s ? s + 3 : s - 4;
        suites[1] = t > s ? s + 1 : s - 1;
        nb_suites = 2;
    } else if (genre == 1 && t == e.en_passant) {
        suites[0] = e.cases[s] > 0 ? t - 8 : t + 8;
        nb_suites = 1;
    }
    for (int i = 0; i < nb_suites; ++i) {
        d = parex_mesurer_diodes(2, 250);
        const int u = parex_case_des_diodes(rangees_fixes(d), colonnes_fixes(d));
        // A missing request is only logged; the move read so far still stands.
        if (u != suites[i]) {
            coquille_parex.ecrire_journal("demande attendue (roque / prise en passant) absente");
            journal_diodes("suite", d);
            break;
        }
        parex_appuyer_case(u);
    }

    if (nb_vers > 1) {
        // Parallel tables: the button at k stands for the promotion code at k.
        static const uint8_t boutons[4] = {PAREX_DAME, PAREX_CAVALIER, PAREX_FOU, PAREX_TOUR};
        static const uint8_t pieces[4] = {5, 2, 3, 4};
        const uint8_t rang = static_cast<uint8_t>(1u << (t >> 3)), colonne = static_cast<uint8_t>(1u << (t & 7));
        int trouvee = 0;
        parex_appuyer_bouton(PAREX_BOUTON_40);
        for (int k = 0; k < 4 && !trouvee; ++k)
            for (int i = 0; i < 9 && !trouvee; ++i) {
                parex_appuyer_bouton(boutons[k]);
                d = parex_mesurer_diodes(4, 150);
                // The rank must be the only steady one, while the file may be steady or blinking
                // and need not be alone.
                if (rangees_fixes(d) == rang && ((colonnes_fixes(d) | colonnes_clignotantes(d)) & colonne))
                    trouvee = pieces[k];
            }
        parex_appuyer_bouton(PAREX_CLEAR);
        if (!trouvee) {
            char tt[3] = {};
            texte_case(t, tt);
            coquille_parex.ecrire_journal("promotion de la machine : piece non trouvee en %c%c, Dame supposee", tt[0],
                                          tt[1]);
            trouvee = 5;
        }
        coup.promotion = static_cast<uint8_t>(trouvee);
    }

    const double machine = machine0 - parex_reference_machine, reel = reel0 - debut_reflexion;
    coquille_parex.ecrire_journal("  reflexion : %.1f s machine en %.2f s reelles (x %.0f)", machine, reel,
                                  reel > 0.01 ? machine / reel : 0.0);
    // Noted last, since the follow-ups above read the position before the move.
    regles::noter_coup(partie, coup);
    return 1;
}

}  // namespace parex
