// Move entry and reading, game set-up, thinking and the machine's reply.
#include <cmath>
#include <cstring>

#include "forte_a.h"

namespace forte_a {

// Drives the emulated chess computer through its keys, LEDs, display and memory: it enters a game,
// lets the machine think and plays its reply. fa_jouer checks the received moves, then enters the
// one new move or has essai_mise_en_place rebuild the game from a snapshot. reflechir waits for
// the answer, presses Go at the deadline and enters the reply on the machine. partie is the host's
// copy of the game and must stay in step with the machine's board; giving up clears
// partie.en_place, which forces a rebuild on the next call.
double vitesse;
double debut_reel;
double debut_machine;

namespace {

// Key 1 serves twice, as TOUCHE_REF and as the king in TOUCHE_PIECE, so what a press does depends
// on the keys pressed before it.
constexpr int TOUCHE_REF = 1;
constexpr int TOUCHE_SET = 2;
constexpr int TOUCHE_COULEUR = 4;
constexpr int TOUCHE_PLACER = 6;
constexpr int TOUCHE_NOIRS = 12;
constexpr int TOUCHE_GO = 14;
// Piece kind (Echiquier code 1..6) to its key.
constexpr int TOUCHE_PIECE[7] = {0, 11, 7, 5, 9, 3, 1};

// Seconds of emulated time, counted in CPU cycles; they drift from plateforme::horloge whenever
// the emulation does not run at real speed.
double temps_machine() { return static_cast<double>(cpu.cycles) / static_cast<double>(FA_HZ); }

int ecran_commence(const char* prefixe, char ecran[11]) {
    // ecran is filled even when the prefix does not match, so that callers can log what was shown.
    fa_lire_ecran(ecran);
    return std::strncmp(ecran, prefixe, std::strlen(prefixe)) == 0;
}

int echiquier_egal(const regles::Echiquier& e) {
    int8_t cases[64];
    // Compares the pieces only, not the side to move, castling or en passant. A failed read counts
    // as different.
    return fa_lire_echiquier(cases) && std::memcmp(cases, e.cases, 64) == 0;
}

// Watches the LEDs 100 ms at a time, at most 15 times, until they show the square.
int attendre_diode(int sq) {
    for (int k = 0; k < 15; ++k)
        if (fa_lire_diode(100, nullptr) == sq) return 1;
    return 0;
}

void prendre_empreinte(uint8_t e[5]) {
    // The depth byte and the first four bytes of the line that fa_lire_recherche decodes.
    // reflechir takes any change in them as the sign that a search has begun.
    e[0] = fa_memoire[0x09EB];
    std::memcpy(e + 1, fa_memoire + 0x0725, 4);
}

}  // namespace

// ---- Move entry and reading ---------------------------------------------

void fa_saisir_coup(const regles::Echiquier& pos, const regles::Coup& c, int machine) {
    int liste[4];
    int n = 0;
    liste[n++] = c.de;
    liste[n++] = c.vers;
    const int piece = pos.cases[c.de];
    const int genre = piece < 0 ? -piece : piece;
    // A king moving two squares is castling, so the rook's squares follow. From 4 to 6 the rook
    // goes from 7 to 5; from 4 to 2 it goes from 0 to 3.
    if (genre == 6 && (c.vers == c.de + 2 || c.vers + 2 == c.de)) {
        if (c.vers > c.de) {
            liste[n++] = c.de + 3;
            liste[n++] = c.de + 1;
        } else {
            liste[n++] = c.de - 4;
            liste[n++] = c.de - 1;
        }
    } else if (genre == 1 && c.vers == pos.en_passant && pos.cases[c.vers] == 0) {
        // En passant: the captured pawn stands one rank behind the target. White going from 36 to
        // 43 adds 43 - 8 = 35.
        liste[n++] = piece > 0 ? c.vers - 8 : c.vers + 8;
    }
    char texte[6];
    regles::coup_en_texte(c, texte);
    for (int i = 0; i < n; ++i) {
        // For the machine's own move every square is awaited on the LEDs, for the opponent's only
        // those after the first two. A missing LED is logged and the square is pressed all the
        // same.
        if ((i >= 2 || machine) && !attendre_diode(liste[i]))
            coquille_fa.ecrire_journal("%s : diode de la case %d absente", texte, liste[i]);
        fa_appuyer_case(liste[i]);
        // The opponent's piece is chosen right after the target square. The machine's own
        // promotions go through executer_coup_machine instead.
        if (i == 1 && c.promotion && !machine) {
            char ecran[11];
            if (!ecran_commence("pro", ecran)) coquille_fa.ecrire_journal("promotion : ecran [%s]", ecran);
            fa_appuyer_touche(TOUCHE_PIECE[c.promotion]);
        }
    }
}

// Enters a move and records it in partie only once the machine has taken it. With rapide a change
// of one memory byte is enough; otherwise the whole board must match. After 30 checks without
// success it returns 0 and partie keeps the old position.
int fa_jouer_coup_adverse(const regles::Coup& c, int rapide) {
    regles::Echiquier attendu = partie.position;
    regles::jouer_coup(attendu, c);
    // Must be read before the keys are pressed, since the test below looks for a change from this
    // value.
    const uint8_t marqueur = fa_memoire[0x0229];
    fa_saisir_coup(partie.position, c, 0);
    for (int essai = 0; essai < 30; ++essai) {
        const int pris = rapide ? fa_memoire[0x0229] != marqueur : echiquier_egal(attendu);
        if (pris) {
            noter_coup(c);
            return 1;
        }
        fa_courir(500000);
    }
    char texte[6];
    regles::coup_en_texte(c, texte);
    coquille_fa.ecrire_journal("coup %s non pris par la machine", texte);
    fa_vider_etat("coup non pris");
    return 0;
}

// Gives 1 only when LED and display agree on a legal move: the lit square must be the origin of
// the move shown. c is written only on success.
int fa_lire_coup_machine(regles::Coup& c) {
    const int s = fa_lire_diode(100, nullptr);
    if (s < 0) return 0;
    char ecran[11];
    fa_lire_ecran(ecran);
    // White's move is read from column 2, Black's from column 6. The text e2e4 gives de = 4 + 8 *
    // 1 = 12 and vers = 4 + 8 * 3 = 28.
    const char* t = ecran + (partie.position.trait ? 2 : 6);
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8' || t[2] < 'a' || t[2] > 'h' || t[3] < '1' ||
        t[3] > '8')
        return 0;
    const int de = (t[0] - 'a') + 8 * (t[1] - '1');
    const int vers = (t[2] - 'a') + 8 * (t[3] - '1');
    if (de != s) return 0;
    regles::Coup legaux[regles::MAX_COUPS];
    const int n = regles::coups_legaux(partie.position, legaux);
    for (int i = 0; i < n; ++i) {
        if (legaux[i].de == de && legaux[i].vers == vers) {
            c = legaux[i];
            // Promotions to different pieces share both squares, so the match is set to a queen
            // for now; executer_coup_machine reads the real piece later.
            if (c.promotion) c.promotion = 5;
            return 1;
        }
    }
    return 0;
}

// ---- Search information -------------------------------------------------

int fa_convertir_score(uint8_t hi, uint8_t lo, int32_t* cp) {
    if (hi == 1 && lo == 1) return 0;
    const int w = hi * 256 + lo;
    // The accepted range is 0x8000 plus or minus 19999, about 7812 centipawns each way.
    if (w < 0x31E1 || w > 0xCE1F) return 0;
    // 0x8000 is zero and 256 units make 100 centipawns: 0x8180 is 384 units, so 150. The half
    // added or removed below rounds to the nearest on both sides of zero.
    const double v = (w - 0x8000) * 100.0 / 256.0;
    *cp = static_cast<int32_t>(w >= 0x8000 ? v + 0.5 : v - 0.5);
    return 1;
}

int fa_lire_recherche(const regles::Echiquier& pos, InfoRecherche& info) {
    info = InfoRecherche{};
    info.profondeur = fa_memoire[0x09EB];
    if (info.profondeur < 1 || info.profondeur > 40) return 0;
    if (!fa_convertir_score(fa_memoire[0x09AD], fa_memoire[0x09AE], &info.score_cp)) return 0;
    info.score_valide = 1;
    regles::Echiquier e = pos;
    for (int k = 0; k < 10; ++k) {
        // Moves are pairs of bytes in 0x88 form, with rank 8 as row 0: 0x64 is column 4, row 6, so
        // e2, and 0x44 is e4. Two zero bytes or an off-board bit end the line.
        const uint8_t de = fa_memoire[0x0725 + 2 * k], vers = fa_memoire[0x0726 + 2 * k];
        if ((de == 0 && vers == 0) || (de & 0x88) || (vers & 0x88)) break;
        char t[6] = {static_cast<char>('a' + (de & 7)), static_cast<char>('8' - (de >> 4)),
                     static_cast<char>('a' + (vers & 7)), static_cast<char>('8' - (vers >> 4)), 0, 0};
        regles::Coup c;
        if (!regles::trouver_coup(e, t, &c)) {
            // The text without a piece letter does not match a promotion, so a queen is tried
            // before the line is cut.
            t[4] = 'q';
            if (!regles::trouver_coup(e, t, &c)) break;
        }
        regles::coup_en_texte(c, info.pv[info.nb_pv++]);
        regles::jouer_coup(e, c);
    }
    // Without one legal move the reading is rejected, even though depth and score are already
    // filled in.
    return info.nb_pv > 0;
}

void fa_dormir(int ms) { couche::dormir(coquille_fa, ms); }

// ---- Thinking and reply -------------------------------------------------

namespace {

// Gives fa_jouer's result for "no move". With en_place cleared and the cache emptied, the next
// call rebuilds the game and does not go on from the present state.
int abandon_go() {
    coquille_fa.ecrire_journal("pas de coup apres Go");
    fa_vider_etat("attente");
    partie.en_place = 0;
    cache_instantanes.nb = 0;
    return 2;
}

// Enters the reply on the machine. A promotion is handled here because the display is read for the
// piece only after the origin square is pressed; c.promotion is then corrected for the caller.
void executer_coup_machine(regles::Coup& c) {
    if (!c.promotion) {
        fa_saisir_coup(partie.position, c, 1);
        return;
    }
    fa_appuyer_case(c.de);
    char ecran[11];
    fa_lire_ecran(ecran);
    // The display names the piece the machine chose.
    const char* p = std::strpbrk(ecran, "qrbn");
    if (!p) {
        coquille_fa.ecrire_journal("promotion de la machine : ecran [%s]", ecran);
        c.promotion = 5;
    } else {
        c.promotion = *p == 'q' ? 5 : *p == 'r' ? 4 : *p == 'b' ? 3 : 2;
    }
    if (!attendre_diode(c.vers)) coquille_fa.ecrire_journal("promotion : diode de la case d'arrivee absente");
    fa_appuyer_case(c.vers);
}

// Returns 1 with the move in out, or 2 through abandon_go. empreinte must date from before the
// keys that set the machine thinking. Each pass first looks for a finished move. Until Go is
// forced, it then reports the search, tests the deadline and runs one slice; afterwards it only
// waits, in machine time.
int reflechir(double budget, double arrivee, const uint8_t empreinte[5], regles::Coup& out) {
    partie.en_place = 1;
    const double t0 = plateforme::horloge();
    debut_reel = t0;
    debut_machine = temps_machine();
    couche::SuiviRecherche suivi;
    couche::commencer_suivi(suivi, t0);
    // Time already spent since the go arrived is charged to the budget: with 10 s, an arrival at
    // 100.0 and t0 at 100.4, 9.6 s remain.
    if (arrivee > 0) budget -= t0 - arrivee;
    const regles::Echiquier depart_pv = partie.position;
    int reflexion_vue = 0, appuis_go = 0, info_figee = 0;
    double machine_appui = 0;
    // Machine time at which the deadline was first reached; bounds every later wait.
    double machine_echeance = -1;
    regles::Coup c{};

    for (;;) {
        if (fa_lire_coup_machine(c)) {
            fa_courir(1000000);
            // The move must read the same after a further run, so that a passing display is not
            // taken for the reply.
            regles::Coup c2{};
            if (fa_lire_coup_machine(c2) && c2.de == c.de && c2.vers == c.vers) break;
            // This path skips the deadline test below, so it keeps its own watch.
            if (machine_echeance < 0 && (plateforme::horloge() - debut_reel >= budget || coquille_fa.arret))
                machine_echeance = temps_machine();
            if (machine_echeance >= 0 && temps_machine() - machine_echeance > FA_ATTENTE_ECHEANCE)
                return abandon_go();
            continue;
        }
        // Once a search has been seen this stays true, even if the memory returns to its old
        // bytes.
        int cherche = reflexion_vue;
        if (!cherche) {
            uint8_t e[5];
            prendre_empreinte(e);
            cherche = std::memcmp(e, empreinte, 5) != 0;
        }
        if (appuis_go > 0) {
            if (cherche) reflexion_vue = 1;
            const double m = temps_machine() - machine_appui;
            // Times count from the first forced Go, as machine_appui is not moved: the second
            // press comes after 1.5 s and the third after 3.0 s, each only if no LED is lit. The
            // counter rises either way, so from 3 on only the wait up to FA_ATTENTE_MAX is left.
            if (appuis_go <= 2 && m > 1.5 * appuis_go) {
                if (fa_lire_diode(100, nullptr) < 0) {
                    uint8_t camp = 0;
                    fa_lire_diode(100, &camp);
                    coquille_fa.ecrire_journal(
                        "Go sans coup (%d) : nouvel appui (pc %04x, profondeur %d, diode du camp %02x)",
                        appuis_go, cpu.pc, fa_memoire[0x09EB], camp);
                    fa_appuyer_touche(TOUCHE_GO);
                }
                ++appuis_go;
            } else if (m > FA_ATTENTE_MAX) {
                return abandon_go();
            } else {
                fa_courir(FA_TRANCHE);
            }
            continue;
        }
        const double maintenant = plateforme::horloge();
        if (cherche) {
            if (!info_figee) {
                InfoRecherche lue;
                if (fa_lire_recherche(depart_pv, lue)) {
                    // A depth below the last one sent no longer continues the reported search, so
                    // info lines stop for the rest of this move while battre_coeur goes on.
                    if (lue.profondeur < suivi.envoyee.profondeur) info_figee = 1;
                    else couche::annoncer(coquille_fa, suivi, lue, maintenant);
                }
            }
            reflexion_vue = 1;
            couche::battre_coeur(coquille_fa, suivi, maintenant);
        }
        if (maintenant - debut_reel >= budget || coquille_fa.arret) {
            if (machine_echeance < 0) machine_echeance = temps_machine();
            if (fa_lire_diode(100, nullptr) >= 0) {
                // The machine shows a square: give it time to show its move, but not for ever.
                if (temps_machine() - machine_echeance > FA_ATTENTE_ECHEANCE) return abandon_go();
                continue;
            }
            // No square is lit, so Go asks for the move now. With appuis_go at 1, later passes
            // take the waiting branch above and skip this test.
            fa_appuyer_touche(TOUCHE_GO);
            machine_appui = temps_machine();
            appuis_go = 1;
            continue;
        }
        fa_courir(FA_TRANCHE);
        const double reel = plateforme::horloge() - debut_reel;
        couche::freiner(coquille_fa, vitesse, temps_machine() - debut_machine, reel, budget - reel);
    }

    const double r = plateforme::horloge() - debut_reel;
    if (reflexion_vue) {
        coquille_fa.ecrire_journal("  %s : %.2f s de machine en %.3f s reelles", "reflexion",
                                   temps_machine() - debut_machine, r);
    } else {
        // No search was seen, which the journal calls "livre"; the GUI still gets one info line
        // before the move.
        coquille_fa.envoyer("info depth 0 score cp 0 time %d", static_cast<int>(r * 1000));
        coquille_fa.ecrire_journal("  %s : %.2f s de machine en %.3f s reelles", "livre",
                                   temps_machine() - debut_machine, r);
    }
    executer_coup_machine(c);
    const int reste = fa_lire_diode(300, nullptr);
    if (reste >= 0) {
        coquille_fa.ecrire_journal("apres le coup de la machine, la diode %d reste allumee", reste);
        fa_vider_etat("execution");
    }
    // Recorded last, because the entry above needs the position before the move and may still
    // change c.promotion.
    noter_coup(c);
    out = c;
    return 1;
}

}  // namespace

// ---- Game set-up ----------------------------------------------------------

namespace {

// Places position_fen by keys: 1 on success.
int placer_fen() {
    char ecran[11];
    fa_appuyer_touche(TOUCHE_SET);
    fa_appuyer_touche(TOUCHE_SET);
    if (!ecran_commence("set", ecran)) {
        coquille_fa.ecrire_journal("mise en place refusee [%s]", ecran);
        fa_vider_etat("set");
        return 0;
    }
    fa_appuyer_touche(TOUCHE_PLACER);
    // Colour and piece keys are pressed only on a change. Entry begins with White, so a black rook
    // on a8 takes the colour key, the rook key and its square; a black knight on b8 then needs
    // only its key and square.
    int blanc_avant = 1, genre_avant = 0;
    for (int r = 7; r >= 0; --r) {
        for (int f = 0; f < 8; ++f) {
            const int sq = r * 8 + f;
            const int p = position_fen.cases[sq];
            if (p == 0) continue;
            const int blanc = p > 0, genre = p > 0 ? p : -p;
            if (blanc != blanc_avant) fa_appuyer_touche(TOUCHE_COULEUR);
            if (genre != genre_avant) fa_appuyer_touche(TOUCHE_PIECE[genre]);
            fa_appuyer_case(sq);
            blanc_avant = blanc;
            genre_avant = genre;
        }
    }
    fa_appuyer_touche(TOUCHE_GO);
    fa_courir(1500000);
    // partie.position and fen_partie are set only after this check, so a failed entry cannot pass
    // for the FEN's game.
    if (!echiquier_egal(position_fen)) {
        coquille_fa.ecrire_journal("position FEN : echiquier de la machine different");
        fa_vider_etat("fen");
        return 0;
    }
    if (position_fen.en_passant >= 0)
        coquille_fa.envoyer("info string la machine ne connait pas la prise en passant de la FEN");
    partie.position = position_fen;
    coquille::copier_borne(fen_partie, sizeof fen_partie, fen_recue);
    return 1;
}

int entrer_mode_ref() {
    char ecran[11];
    fa_appuyer_touche(TOUCHE_REF);
    if (!ecran_commence("ref on", ecran)) {
        coquille_fa.ecrire_journal("mode ref %s : ecran [%s]", "on", ecran);
        return 0;
    }
    // With Black to move the side has to be changed on the machine as well; the display must
    // confirm the first key before the second is pressed.
    if (!partie.position.trait) {
        fa_appuyer_touche(TOUCHE_COULEUR);
        if (!ecran_commence("chn color", ecran)) {
            coquille_fa.ecrire_journal("Change Color : ecran [%s]", ecran);
            return 0;
        }
        fa_appuyer_touche(TOUCHE_NOIRS);
    }
    if (!echiquier_egal(partie.position)) {
        coquille_fa.ecrire_journal("mode ref : echiquier de la machine different");
        fa_vider_etat("ref");
        return 0;
    }
    // Stored only after the board check: this is the cached state before any received move.
    cache_noter_depart();
    return 1;
}

void depart_partie() {
    if (fen_recue[0]) partie.position = position_fen;
    else regles::position_initiale(partie.position);
    partie.nb_coups = 0;
}

// One attempt of the full set-up, up to the Go; 1 on success.
int essai_mise_en_place(int32_t nb_recus, double debut, uint8_t empreinte[5]) {
    int d = 0;
    const int prefixe = cache_prefixe();
    if (prefixe >= 0) {
        restaurer_instantane(cache_instantanes.emplacements[prefixe]);
        // Slot n holds the machine after n moves, and later slots belong to another continuation.
        // With prefixe 4, slots 0 to 4 stay, moves 0 to 3 are replayed in partie without a key
        // press, and entry resumes at d = 4.
        cache_instantanes.nb = prefixe + 1;
        depart_partie();
        coquille::copier_borne(fen_partie, sizeof fen_partie, fen_recue);
        for (int i = 0; i < prefixe; ++i) {
            regles::Coup c;
            if (!regles::trouver_coup(partie.position, coups_recus[i], &c)) return 0;
            noter_coup(c);
        }
        d = prefixe;
    } else {
        if (!instantane_demarrage.valide) return 0;
        restaurer_instantane(instantane_demarrage);
        regles::position_initiale(partie.position);
        fen_partie[0] = '\0';
        partie.nb_coups = 0;
        if (!echiquier_egal(partie.position)) {
            partie.en_place = 0;
            coquille_fa.ecrire_journal("nouvelle partie : echiquier de l'instantane different");
            fa_vider_etat("nouvelle");
            return 0;
        }
        partie.en_place = 1;
        // The FEN goes in before ref mode, since entrer_mode_ref reads the side to move and the
        // board from partie.position.
        if (fen_recue[0] && !placer_fen()) return 0;
        if (!entrer_mode_ref()) return 0;
    }
    for (; d < nb_recus; ++d) {
        regles::Coup c;
        if (!regles::trouver_coup(partie.position, coups_recus[d], &c)) return 0;
        // Moves of both sides are entered this way with the full board check, so a state enters
        // the cache only after its move was confirmed.
        if (!fa_jouer_coup_adverse(c, 0)) {
            coquille_fa.ecrire_journal("saisie ratee au coup %d (%s)", d + 1, coups_recus[d]);
            cache_instantanes.nb = 0;
            return 0;
        }
        cache_noter_coup(d, coups_recus[d]);
    }
    char ecran[11];
    fa_appuyer_touche(TOUCHE_REF);
    if (!ecran_commence("ref off", ecran)) {
        coquille_fa.ecrire_journal("mode ref %s : ecran [%s]", "off", ecran);
        cache_instantanes.nb = 0;
        return 0;
    }
    if (!echiquier_egal(partie.position)) {
        coquille_fa.ecrire_journal("sortie du mode ref : echiquier de la machine different");
        fa_vider_etat("ref off");
        cache_instantanes.nb = 0;
        return 0;
    }
    coquille_fa.ecrire_journal("partie remise en place (%d coups%s) en %.3f s", nb_recus,
                               fen_recue[0] ? ", depuis une FEN" : "", plateforme::horloge() - debut);
    // Taken before Go: afterwards the search could already have changed these bytes and reflechir
    // would miss its start.
    prendre_empreinte(empreinte);
    fa_appuyer_touche(TOUCHE_GO);
    return 1;
}

}  // namespace

// Returns 1 with a move in out, 0 for an illegal received move and 2 when no move was obtained.
// The whole list is first played on a copy, so an illegal move is refused before the machine or
// partie is touched.
int fa_jouer(int32_t nb_recus, double budget, double arrivee, regles::Coup& out) {
    regles::Echiquier verif;
    if (fen_recue[0]) verif = position_fen;
    else regles::position_initiale(verif);
    for (int i = 0; i < nb_recus; ++i) {
        regles::Coup c;
        if (!regles::trouver_coup(verif, coups_recus[i], &c)) {
            coquille_fa.envoyer("info string coup illegal dans la position recue : %s", coups_recus[i]);
            return 0;
        }
        regles::jouer_coup(verif, c);
    }

    uint8_t empreinte[5];
    // Short path for a game that goes on: with 6 moves in partie, 7 received and the first 6 and
    // the FEN equal, only the seventh is entered. No Go is pressed here; the machine answers the
    // entered move by itself.
    if (partie.en_place && nb_recus == partie.nb_coups + 1 && std::strcmp(fen_partie, fen_recue) == 0) {
        int meme = 1;
        for (int i = 0; i < partie.nb_coups && meme; ++i) meme = std::strcmp(coups_recus[i], partie.coups[i]) == 0;
        regles::Coup c;
        if (meme && regles::trouver_coup(partie.position, coups_recus[nb_recus - 1], &c)) {
            prendre_empreinte(empreinte);
            if (fa_jouer_coup_adverse(c, 1)) return reflechir(budget, arrivee, empreinte, out);
            coquille_fa.ecrire_journal("coup adverse non pris : partie remise en place");
            partie.en_place = 0;
            cache_instantanes.nb = 0;
        }
    }

    const double debut = plateforme::horloge();
    for (int essai = 0;;) {
        if (essai_mise_en_place(nb_recus, debut, empreinte)) return reflechir(budget, arrivee, empreinte, out);
        ++essai;
        coquille_fa.ecrire_journal("remise en place ratee, essai %d : machine rallumee", essai);
        cache_instantanes.nb = 0;
        // The machine is restarted after each failed attempt, the second included; that second
        // failure, or a failed restart, ends with 2.
        if (!fa_demarrer() || essai == 2) {
            coquille_fa.ecrire_journal("partie non remise en place");
            partie.en_place = 0;
            cache_instantanes.nb = 0;
            return 2;
        }
    }
}

}  // namespace forte_a
