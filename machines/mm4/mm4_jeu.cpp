// Moves on the machine, game set-up, thinking and the machine's reply.
#include <cstring>

#include "mm4.h"

namespace mm4 {

// Plays moves on the emulated MM IV through its sensor board and keys, and reads its replies from
// the display. mm4_jouer first sets up the received game, then mm4_reflechir runs the machine in
// slices until it shows a move. The set-up either enters one new move into the game in progress or
// rebuilds the game from a cached snapshot, or from the start snapshot and a FEN if one was given.
// partie.position has to mirror the machine's board, because displayed moves are decoded against
// it and pieces are moved from it.
uint8_t cellules_depart[10];
// Machine and real clocks at the start of the current thinking; the throttle is given the time
// elapsed on each as a difference from this pair.
double reference_machine;
double reference_reelle;

namespace {

constexpr int TOUCHE_RETOUR = 0;
constexpr int TOUCHE_POS = 1;
constexpr int TOUCHE_EDITION = 2;
constexpr int TOUCHE_INFO = 3;
constexpr int TOUCHE_ENT = 5;
constexpr int TOUCHE_BLANCS = 6;
constexpr int TOUCHE_NOIRS = 7;
constexpr int TOUCHE_PAGE_PROMOTION = 11;
// Promotion code to the machine's piece key.
constexpr int touche_promotion[8] = {0, 0, 13, 14, 15, 8, 0, 0};
constexpr uint64_t SORTIE_MODE = 1474560;  // 0.3 s

// Derived from the cycle count, so this clock stands still while the machine is not being run.
double secondes_machine() { return static_cast<double>(cpu.cycles) / static_cast<double>(MM4_HZ); }

void poser(int sq) { mm4_es.capteurs[sq >> 3] = static_cast<uint8_t>(mm4_es.capteurs[sq >> 3] | (1u << (sq & 7))); }
void lever(int sq) { mm4_es.capteurs[sq >> 3] = static_cast<uint8_t>(mm4_es.capteurs[sq >> 3] & ~(1u << (sq & 7))); }

// Also 0 when the machine's board cannot be read.
int echiquier_egal(const regles::Echiquier& e) {
    int8_t cases[64];
    return mm4_lire_echiquier(cases) && std::memcmp(cases, e.cases, 64) == 0;
}

// The text read is left in lcd whatever the result, so callers can log it or decode the rest of
// it.
int afficheur_commence(const char* prefixe, char lcd[5]) {
    mm4_lire_afficheur(lcd, nullptr);
    return std::strncmp(lcd, prefixe, std::strlen(prefixe)) == 0;
}

void texte(const regles::Coup& c, char t[6]) { regles::coup_en_texte(c, t); }

}  // namespace

// ---- Moves on the machine ---------------------------------------------------

void mm4_deplacer_pieces(const regles::Coup& c) {
    // The position before the move decides between capture, en passant and castling, so noter_coup
    // must come after this function.
    const regles::Echiquier& pos = partie.position;
    const int de = c.de, vers = c.vers;
    const int piece = pos.cases[de];
    const int nature = piece < 0 ? -piece : piece;
    // Cleared before the piece is lifted, so that an LED seen earlier cannot pass for the
    // machine's answer to this lift.
    std::memset(mm4_es.led_vues, 0, sizeof mm4_es.led_vues);
    lever(de);
    int vue = 0;
    // Waits up to 200 steps of 10 ms, 2 s of machine time, for the LED of the origin square.
    // Without it the move is still carried out and only the journal tells.
    for (int k = 0; k < 200 && !vue; ++k) {
        mm4_courir(MM4_10_MS);
        vue = (mm4_es.led_vues[de >> 3] >> (de & 7)) & 1;
    }
    if (!vue) {
        char t[6];
        texte(c, t);
        coquille_mm4.ecrire_journal("%s : piece levee sans diode", t);
    }
    mm4_courir(MM4_0_4_S);
    if (pos.cases[vers] != 0) {
        // The captured piece holds this sensor closed, so it must be opened and closed again for
        // the arrival of the capturing piece to register as a change.
        lever(vers);
        mm4_courir(MM4_0_4_S);
        poser(vers);
        mm4_courir(MM4_0_4_S);
    } else if (nature == 1 && vers == pos.en_passant) {
        // En passant: the target is empty and the captured pawn stands one rank behind it. A white
        // pawn landing on 43 (d6) has the pawn on 35 (d5) lifted.
        poser(vers);
        mm4_courir(MM4_0_4_S);
        lever(piece > 0 ? vers - 8 : vers + 8);
        mm4_courir(MM4_0_4_S);
    } else if (nature == 6 && (vers - de == 2 || vers - de == -2)) {
        // Castling, king first and then rook. From 4 (e1) to 6 the rook goes from 7 to 5; from 4
        // to 2 it goes from 0 to 3.
        poser(vers);
        mm4_courir(MM4_0_4_S);
        lever(vers > de ? de + 3 : de - 4);
        mm4_courir(MM4_0_4_S);
        poser(vers > de ? de + 1 : de - 1);
        mm4_courir(MM4_0_4_S);
    } else {
        poser(vers);
        mm4_courir(MM4_0_4_S);
    }
}

// Enters c and adds it to partie only once the machine is seen to have taken it. With rapide, a
// change of display or point is enough; otherwise the machine's board must equal the position
// after c. After 3 s of machine time without that it returns 0, with partie unchanged although the
// pieces have already moved on the sensors.
int mm4_jouer_coup_adverse(const regles::Coup& c, int rapide) {
    char avant[5];
    int point_avant = 0;
    // Read before a piece moves, since the rapid test looks for a difference from this display.
    mm4_lire_afficheur(avant, &point_avant);
    regles::Echiquier attendue = partie.position;
    regles::jouer_coup(attendue, c);
    mm4_deplacer_pieces(c);
    if (c.promotion) {
        mm4_courir(MM4_0_2_S);
        // The destination square does not tell the piece, so it is keyed in: promotion code 5
        // presses key 8. The mask keeps the index inside the table's eight entries.
        mm4_appuyer_touche(touche_promotion[c.promotion & 7]);
        mm4_appuyer_touche(TOUCHE_ENT);
    }
    mm4_courir(MM4_10_MS);
    for (int essai = 0; essai < 300; ++essai) {
        if (essai > 0) mm4_courir(MM4_10_MS);
        int pris;
        if (rapide) {
            char lcd[5];
            int point = 0;
            mm4_lire_afficheur(lcd, &point);
            pris = std::strcmp(lcd, avant) != 0 || point != point_avant;
        } else {
            pris = echiquier_egal(attendue);
            if (pris) mm4_courir(MM4_0_2_S);
        }
        if (pris) {
            noter_coup(c);
            return 1;
        }
    }
    char t[6];
    texte(c, t);
    coquille_mm4.ecrire_journal("coup %s non pris par la machine", t);
    mm4_vider_etat("coup non pris");
    return 0;
}

// Decodes a display such as "E2E4" into a legal move of partie.position. Returns 0 and leaves c
// alone when the text is not two squares or no legal move fits. For a promotion it also presses
// keys to find the chosen piece.
int mm4_lire_coup_machine(regles::Coup& c) {
    char lcd[5];
    mm4_lire_afficheur(lcd, nullptr);
    if (lcd[0] < 'A' || lcd[0] > 'H' || lcd[1] < '1' || lcd[1] > '8' || lcd[2] < 'A' || lcd[2] > 'H' ||
        lcd[3] < '1' || lcd[3] > '8')
        return 0;
    // "E2E4" gives 4 + 8 * 1 = 12 and 4 + 8 * 3 = 28.
    const int de = (lcd[0] - 'A') + 8 * (lcd[1] - '1');
    const int vers = (lcd[2] - 'A') + 8 * (lcd[3] - '1');
    regles::Coup legaux[regles::MAX_COUPS];
    const int n = regles::coups_legaux(partie.position, legaux);
    int k = 0;
    while (k < n && !(legaux[k].de == de && legaux[k].vers == vers)) ++k;
    if (k == n) return 0;
    // Only promotions have several legal moves with the same two squares, so any other first match
    // is the move.
    if (!legaux[k].promotion) {
        c = legaux[k];
        return 1;
    }
    // A promotion: the machine's information pages name the piece it chose.
    mm4_appuyer_touche(TOUCHE_INFO);
    mm4_appuyer_touche(TOUCHE_PAGE_PROMOTION);
    int promotion = 5;
    // Looks at the display up to six times, with a key press after each page that does not begin
    // with "Pr". If none does, or its last character is unknown, the promotion stays 5.
    for (int lecture = 0; lecture < 6; ++lecture) {
        char page[5];
        if (afficheur_commence("Pr", page)) {
            switch (page[3]) {
            case '5': promotion = 2; break;
            case 'L': promotion = 3; break;
            case 'T': promotion = 4; break;
            case 'D': promotion = 5; break;
            default: coquille_mm4.ecrire_journal("promotion : piece inconnue [%s]", page); break;
            }
            break;
        }
        mm4_appuyer_touche(TOUCHE_BLANCS);
    }
    // mm4_reflechir reads the move a second time 0.2 s later, which needs the move back on the
    // display instead of a page.
    mm4_appuyer_touche(TOUCHE_INFO);
    for (int i = 0; i < n; ++i)
        if (legaux[i].de == de && legaux[i].vers == vers && legaux[i].promotion == promotion) {
            c = legaux[i];
            return 1;
        }
    return 0;
}

// ---- Game set-up --------------------------------------------------------------

void mm4_lire_cellules(uint8_t cellules[10]) {
    // These are the cells mm4_lire_infos decodes: two counters and the first four half-moves of
    // the variation. A copy taken before thinking starts shows later whether the search has
    // written to them.
    cellules[0] = mm4_memoire[0x000A];
    cellules[1] = mm4_memoire[0x000B];
    std::memcpy(cellules + 2, mm4_memoire + 0x0120, 8);
}

namespace {

// "stop", or the go's deadline, ends a set-up between two of its steps.
int interrompre(double echeance) { return coquille_mm4.arret || (echeance > 0 && plateforme::horloge() >= echeance); }

void garder(Instantane& inst) { garder_instantane(inst); }

// POS set-up of position_fen: 1, 0 on failure, MM4_INTERROMPU.
int poser_fen(double echeance) {
    char lcd[5];
    mm4_appuyer_touche(TOUCHE_POS);
    if (!afficheur_commence("P05", lcd)) {
        coquille_mm4.ecrire_journal("mode POS refuse [%s]", lcd);
        mm4_vider_etat("pos");
        mm4_appuyer_touche(TOUCHE_RETOUR);
        return 0;
    }
    for (int i = 0; i < 14; ++i) mm4_appuyer_touche(TOUCHE_ENT);
    for (int sq = 0; sq < 64; ++sq) {
        const int p = position_fen.cases[sq];
        if (p == 0) continue;
        // Stopping here leaves the machine in POS mode with part of the pieces; remettre_en_place
        // then marks the game as not in place.
        if (interrompre(echeance)) return MM4_INTERROMPU;
        // Five keys for each piece: colour, piece, file, rank, ENT. The same key table serves
        // pieces and numbers, so a black knight (-2) on 62 (g8) uses entries 2, 7 and 8.
        mm4_appuyer_touche(p > 0 ? TOUCHE_BLANCS : TOUCHE_NOIRS);
        mm4_appuyer_touche(mm4_touches_pieces[p > 0 ? p : -p]);
        mm4_appuyer_touche(mm4_touches_pieces[(sq & 7) + 1]);
        mm4_appuyer_touche(mm4_touches_pieces[(sq >> 3) + 1]);
        mm4_appuyer_touche(TOUCHE_ENT);
    }
    mm4_appuyer_touche(position_fen.trait ? TOUCHE_BLANCS : TOUCHE_NOIRS);
    mm4_appuyer_touche(TOUCHE_ENT);
    mm4_appuyer_touche(TOUCHE_RETOUR);
    // The pieces were entered by keys alone, so the sensors are now made to agree with the
    // position.
    mm4_poser_pieces(position_fen);
    mm4_courir(SORTIE_MODE);
    if (!echiquier_egal(position_fen)) {
        coquille_mm4.ecrire_journal("position FEN : echiquier de la machine different");
        mm4_vider_etat("fen");
        return 0;
    }
    // The two low bits of the LED latch tell the side to move: 2 for White, 1 for Black.
    if ((mm4_es.verrou & 3) != (position_fen.trait ? 2 : 1)) {
        coquille_mm4.ecrire_journal("position FEN : camp au trait de la machine different (diodes %02x)",
                                    mm4_es.verrou);
        return 0;
    }
    if (position_fen.en_passant >= 0)
        coquille_mm4.envoyer("info string la machine ne connait pas la prise en passant de la FEN");
    // The record changes only after board and side to move have both been confirmed on the
    // machine.
    partie.position = position_fen;
    coquille::copier_borne(fen_partie, sizeof fen_partie, fen_recue);
    return 1;
}

// Leaves the edition mode, gives it 0.3 s and checks the board. On a mismatch the cache is emptied
// as well, since its snapshots came from the same entry of moves.
int sortir_edition() {
    mm4_appuyer_touche(TOUCHE_RETOUR);
    mm4_courir(SORTIE_MODE);
    if (echiquier_egal(partie.position)) return 1;
    coquille_mm4.ecrire_journal("sortie du mode edition : echiquier de la machine different");
    mm4_vider_etat("edition");
    cache_instantanes.nb = 0;
    return 0;
}

// The received moves from k on, in the edition mode, then out of it.
int entrer_coups(int k, int n, double echeance) {
    for (; k < n; ++k) {
        if (interrompre(echeance)) return MM4_INTERROMPU;
        regles::Coup c;
        if (!regles::trouver_coup(partie.position, coups_recus[k], &c)) return 0;
        // Entered without rapide: each move must show on the machine's board before the next one
        // is played.
        if (!mm4_jouer_coup_adverse(c, 0)) {
            coquille_mm4.ecrire_journal("saisie ratee au coup %d (%s)", k + 1, coups_recus[k]);
            cache_instantanes.nb = 0;
            return 0;
        }
        // Noted while still in edition mode, so a later set-up can resume from this slot and go on
        // entering moves.
        couche::cache_noter_coup(cache_instantanes, k, coups_recus[k], garder);
    }
    return sortir_edition();
}

int essai_mise_en_place(int n, double echeance) {
    // Without moves the cache is not consulted and the start snapshot is used.
    const int prefixe = n > 0 ? couche::cache_prefixe(cache_instantanes, recue) : -1;
    if (prefixe >= 0) {
        restaurer_instantane(cache_instantanes.emplacements[prefixe]);
        if (fen_recue[0]) partie.position = position_fen;
        else regles::position_initiale(partie.position);
        partie.nb_coups = 0;
        coquille::copier_borne(fen_partie, sizeof fen_partie, fen_recue);
        // The snapshot restores the machine only; the game record is rebuilt by replaying the
        // moves that led to it.
        for (int i = 0; i < prefixe; ++i) {
            regles::Coup c;
            if (!regles::trouver_coup(partie.position, coups_recus[i], &c)) return 0;
            noter_coup(c);
        }
        mm4_poser_pieces(partie.position);
        // Slot p holds the game after p moves. With 6 matching moves slots 0 to 6 stay, so nb
        // becomes 7, and later slots of the other line are dropped.
        cache_instantanes.nb = prefixe + 1;
        return prefixe == n ? sortir_edition() : entrer_coups(prefixe, n, echeance);
    }
    if (!instantane_demarrage.valide) return 0;
    restaurer_instantane(instantane_demarrage);
    regles::position_initiale(partie.position);
    fen_partie[0] = '\0';
    partie.nb_coups = 0;
    if (!echiquier_egal(partie.position)) {
        partie.en_place = 0;
        coquille_mm4.ecrire_journal("nouvelle partie : echiquier de l'instantane different");
        mm4_vider_etat("nouvelle");
        return 0;
    }
    partie.en_place = 1;
    if (fen_recue[0]) {
        const int r = poser_fen(echeance);
        if (r != 1) return r;
    }
    // The edition mode has not been entered yet, so there is nothing to leave.
    if (n == 0) return 1;
    mm4_appuyer_touche(TOUCHE_EDITION);
    // The first slot is taken after the edition key, so the cached snapshots all stand in that
    // mode and both ways out of the cache branch end in sortir_edition.
    couche::cache_noter_depart(cache_instantanes, fen_recue, garder);
    return entrer_coups(0, n, echeance);
}

// Tries the set-up twice, with a power-on in between, then starts the machine thinking. An
// interruption is not retried: it returns MM4_INTERROMPU with the game marked as not in place,
// which rules out the one-move path on the next go.
int remettre_en_place(int n, double echeance) {
    const double debut = plateforme::horloge();
    for (int essai = 1;; ++essai) {
        const int r = essai_mise_en_place(n, echeance);
        if (r == 1) break;
        if (r == MM4_INTERROMPU || interrompre(echeance)) {
            // Whatever stands on the machine now is no known game.
            coquille_mm4.ecrire_journal("mise en place interrompue (%s)", coquille_mm4.arret ? "stop" : "temps ecoule");
            partie.en_place = 0;
            return MM4_INTERROMPU;
        }
        coquille_mm4.ecrire_journal("remise en place ratee, essai %d : machine rallumee", essai);
        cache_instantanes.nb = 0;
        // The power-on comes first in the test, so the machine is restarted even after the second
        // failure.
        if (!mm4_demarrer() || essai == 2) {
            coquille_mm4.envoyer("info string echiquier de la machine different de la partie");
            partie.en_place = 0;
            return 0;
        }
    }
    coquille_mm4.ecrire_journal("partie remise en place (%d coups%s) en %.3f s", n,
                                fen_recue[0] ? ", depuis une FEN" : "", plateforme::horloge() - debut);
    // Copied before ENT, which sets the machine thinking; a later copy could already hold search
    // data and hide the change that mm4_reflechir looks for.
    mm4_lire_cellules(cellules_depart);
    mm4_appuyer_touche(TOUCHE_ENT);
    char lcd[5];
    mm4_lire_afficheur(lcd, nullptr);
    if (std::strcmp(lcd, "PLAy") == 0) mm4_appuyer_touche(TOUCHE_ENT);
    return 1;
}

// True when the received game is the recorded one plus exactly one move, from the same starting
// FEN: 10 recorded moves need 11 received, the first 10 identical.
int coup_rapide_possible(int n) {
    if (!partie.en_place || n != partie.nb_coups + 1 || n > 249 || std::strcmp(fen_partie, fen_recue) != 0) return 0;
    for (int i = 0; i < partie.nb_coups; ++i)
        if (std::strcmp(coups_recus[i], partie.coups[i]) != 0) return 0;
    return 1;
}

}  // namespace

// Replays the whole received game first, so an illegal move is refused before the machine is
// touched. Returns 1 with the machine thinking on the position, 0 on failure, or MM4_INTERROMPU.
int mm4_mettre_en_place(int32_t nb_recus, double echeance) {
    regles::Echiquier verif;
    const char* illegal = nullptr;
    if (!couche::rejouer(recue, verif, &illegal)) {
        coquille_mm4.envoyer("info string coup illegal dans la position recue : %s", illegal);
        return 0;
    }
    if (coup_rapide_possible(nb_recus)) {
        regles::Coup c;
        if (regles::trouver_coup(partie.position, coups_recus[nb_recus - 1], &c)) {
            // No ENT follows on this path: taking the move sets the machine thinking, so the cells
            // must be copied before it is entered.
            mm4_lire_cellules(cellules_depart);
            if (mm4_jouer_coup_adverse(c, 1)) return 1;
        }
        // The full set-up follows within this go.
        partie.en_place = 0;
    }
    return remettre_en_place(nb_recus, echeance);
}

// ---- Thinking -------------------------------------------------------------------

int mm4_convertir_score(int16_t s, int32_t* cp) {
    // Values beyond this range give no score, and cp is left as it was.
    if (s < -19999 || s > 19999) return 0;
    // The score counts 256ths of a pawn: 300 gives 117.19, hence 117. The cast cuts towards zero,
    // so half a unit is added with the sign of s to round to the nearest.
    const double v = s * 100 * 0.00390625;
    *cp = static_cast<int32_t>(s < 0 ? v - 0.5 : v + 0.5);
    return 1;
}

// Returns 0 with info blank when a counter is outside 1..60. When only the variation is unusable
// the result is also 0, but depth and score remain filled in.
int mm4_lire_infos(const regles::Echiquier& pos, InfosRecherche& info) {
    info = InfosRecherche{};
    const uint8_t a = mm4_memoire[0x000A], b = mm4_memoire[0x000B];
    if (a < 1 || a > 60 || b < 1 || b > 60) return 0;
    info.profondeur = b;
    const int16_t s = static_cast<int16_t>(mm4_memoire[0x0062] | mm4_memoire[0x0063] << 8);
    info.score_valide = mm4_convertir_score(s, &info.score_cp);
    // Half-moves to read, held between 2 and 8: depth 1 reads 2 and depth 12 reads 8.
    const int max = info.profondeur < 2 ? 2 : info.profondeur > MM4_MAX_VARIANTE ? MM4_MAX_VARIANTE : info.profondeur;
    regles::Echiquier e = pos;
    for (int k = 0; k < max; ++k) {
        const uint8_t d = mm4_memoire[0x0120 + 2 * k], v = mm4_memoire[0x0121 + 2 * k];
        // A square is 10 * file + rank + 1, both from 0: e2 is 42, and (42 - 1) / 10 = 4, (42 - 1)
        // % 10 = 1. Remainders 8 and 9 lie off the board.
        auto case_lisible = [](uint8_t x) { return x != 0 && x <= 80 && (x - 1) % 10 <= 7; };
        if (!case_lisible(d) || !case_lisible(v)) break;
        char t[6] = {static_cast<char>('a' + (d - 1) / 10), static_cast<char>('1' + (d - 1) % 10),
                     static_cast<char>('a' + (v - 1) / 10), static_cast<char>('1' + (v - 1) % 10), 0, 0};
        regles::Coup c;
        // The cells carry no promotion piece, so a move that is not found is tried again as a
        // queen promotion. If that fails too, the variation ends with the moves already accepted.
        if (!regles::trouver_coup(e, t, &c)) {
            t[4] = 'q';
            if (!regles::trouver_coup(e, t, &c)) break;
        }
        regles::coup_en_texte(c, info.pv[info.nb_pv++]);
        regles::jouer_coup(e, c);
    }
    return info.nb_pv > 0;
}

// Runs the machine until it shows the same move twice, pressing ENT once when time is up or "stop"
// came. partie.position must be the position it is thinking on. Returns 1 with the move played and
// recorded, or 0 when none follows ENT.
int mm4_reflechir(double budget, double t0, regles::Coup& out) {
    const double t_debut = plateforme::horloge();
    reference_reelle = t_debut;
    reference_machine = secondes_machine();
    // The budget runs from the arrival of the go: with 5 s and a set-up of 0.8 s, 4.2 s remain. A
    // zero t0 leaves it whole.
    const double echeance = t0 > 0 ? budget - (t_debut - t0) : budget;
    const regles::Echiquier depart = partie.position;
    couche::SuiviRecherche suivi;
    couche::commencer_suivi(suivi, t_debut);
    int infos_vues = 0, ent_presse = 0;
    double reel_ent = 0, machine_ent = 0;
    regles::Coup c{};
    for (;;) {
        if (mm4_lire_coup_machine(c)) {
            mm4_courir(MM4_0_2_S);
            regles::Coup c2{};
            if (mm4_lire_coup_machine(c2) && c2.de == c.de && c2.vers == c.vers && c2.promotion == c.promotion)
                break;
            // Not the same move 0.2 s later: the rest of this turn still runs, so
            // a display that keeps changing cannot hold the go past its deadline.
        }
        if (!infos_vues) {
            uint8_t cellules[10];
            mm4_lire_cellules(cellules);
            // If the cells never change before the move arrives, the reply is taken as a book
            // move, and a depth 0 line is sent at the end in place of search information.
            infos_vues = std::memcmp(cellules, cellules_depart, sizeof cellules) != 0;
        }
        const double maintenant = plateforme::horloge();
        if (!ent_presse) {
            if (infos_vues) {
                InfosRecherche lue;
                mm4_lire_infos(depart, lue);
                couche::annoncer(coquille_mm4, suivi, lue, maintenant);
                couche::battre_coeur(coquille_mm4, suivi, maintenant);
            }
            if (maintenant - t_debut >= echeance || coquille_mm4.arret) {
                mm4_appuyer_touche(TOUCHE_ENT);
                reel_ent = plateforme::horloge();
                machine_ent = secondes_machine();
                ent_presse = 1;
            }
        } else if (secondes_machine() - machine_ent > MM4_ATTENTE_ENT_MACHINE &&
                   maintenant - reel_ent > MM4_ATTENTE_ENT_REELLE) {
            // Both limits must have passed: unthrottled, 10 machine seconds can go by in a moment,
            // and on a slow host 2 real seconds may be little machine time.
            coquille_mm4.ecrire_journal("pas de coup apres ENT");
            mm4_vider_etat("attente");
            partie.en_place = 0;
            return 0;
        }
        mm4_courir(MM4_TRANCHE);
        const double reel = plateforme::horloge() - reference_reelle;
        // The last argument is the time left before the deadline; it turns negative while a move
        // is awaited after ENT.
        couche::freiner(coquille_mm4, vitesse, secondes_machine() - reference_machine, reel,
                        echeance - (plateforme::horloge() - t_debut));
    }
    const double reel = plateforme::horloge() - t_debut;
    if (!infos_vues) coquille_mm4.envoyer("info depth 0 score cp 0 time %d", static_cast<int>(reel * 1000));
    coquille_mm4.ecrire_journal("  %s : %.2f s de machine en %.3f s reelles", infos_vues ? "reflexion" : "livre",
                                secondes_machine() - reference_machine, reel);
    // The machine has only displayed its move, so its piece is moved for it on the sensors. This
    // reads partie.position as it was before the move, hence the order with noter_coup.
    mm4_deplacer_pieces(c);
    noter_coup(c);
    out = c;
    return 1;
}

int mm4_jouer(int32_t nb_recus, double budget, double t0, regles::Coup& out) {
    // The set-up gets an absolute deadline, t0 + budget, or none when t0 is 0. Its failure or
    // interruption code is passed on and no thinking is started.
    const int r = mm4_mettre_en_place(nb_recus, t0 > 0 ? t0 + budget : 0);
    if (r != 1) return r;
    return mm4_reflechir(budget, t0, out);
}

}  // namespace mm4
