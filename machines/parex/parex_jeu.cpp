// Entering moves, the board in RAM, pacing while the machine thinks, and
// putting the received game on the machine.
#include <cstring>

#include "parex.h"

namespace parex {

// Keeps the machine's game equal to the received one, by pressing squares as a player would and
// then checking the board bytes in RAM. A go takes the cheapest path that fits: one more move on
// the current game, a cached snapshot plus the remaining moves, or a restart from the boot
// snapshot with the FEN and all moves entered. The pacing half compares machine time with real
// time from shared reference points, which are reset when the preparation ends, and its poll cuts
// LED measures at the deadline or on a stop.
const uint8_t parex_types_rom[12] = {0x40, 0x50, 0x48, 0x58, 0x4F, 0x5F, 0x4E, 0x5E, 0x4C, 0x5C, 0x4A, 0x5A};
// Indexed by the absolute piece value, 0 being an empty square; parex_code_piece adds 0x10 for
// negative pieces, so -6 gives 0x4F + 0x10 = 0x5F.
const uint8_t parex_codes_pieces[7] = {0x80, 0x40, 0x48, 0x4A, 0x4C, 0x4E, 0x4F};

int32_t parex_en_preparation;
double parex_debut_preparation;
double parex_echeance;
double parex_reference_machine;
double parex_reference_reelle;

Instantane instantane_demarrage;
couche::CacheInstantanes<Instantane> cache_instantanes;
char fen_partie[couche::TAILLE_FEN];

uint8_t parex_code_piece(int8_t piece) {
    if (piece == 0) return 0x80;
    const int genre = piece > 0 ? piece : -piece;
    return static_cast<uint8_t>(parex_codes_pieces[genre] + (piece < 0 ? 0x10 : 0));
}

// Must run before the move is noted in partie: the moving piece, its colour and the en passant
// square are read from the position before the move.
void parex_saisir_coup(const regles::Coup& c) {
    const regles::Echiquier& e = partie.position;
    const int de = c.de, vers = c.vers;
    const int genre = e.cases[de] < 0 ? -e.cases[de] : e.cases[de];
    parex_appuyer_case(de);
    parex_appuyer_case(vers);
    // Castling also needs the rook's two squares: e1g1 (4 to 6) presses 4, 6, then 7 and 5; e1c1
    // presses 4, 2, then 0 and 3.
    if (genre == 6 && (vers - de == 2 || de - vers == 2)) {
        if (de < vers) {
            parex_appuyer_case(de + 3);
            parex_appuyer_case(de + 1);
        } else {
            parex_appuyer_case(de - 4);
            parex_appuyer_case(de - 1);
        }
    } else if (genre == 1 && vers == e.en_passant) {
        // The captured pawn stands one rank behind the arrival square, so a white capture on e6
        // (44) also presses e5 (36).
        parex_appuyer_case(e.cases[de] > 0 ? vers - 8 : vers + 8);
    }
    static const uint8_t boutons[6] = {0, 0, PAREX_CAVALIER, PAREX_FOU, PAREX_TOUR, PAREX_DAME};
    if (c.promotion >= 2 && c.promotion <= 5) parex_appuyer_bouton(boutons[c.promotion]);
}

int parex_comparer_echiquier(const regles::Echiquier& e) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            // The machine's board has 16 bytes per rank, so e4 (28) is at offset 0x34. A byte is
            // either 0x80 for empty or an index into the PAREX_TYPES table, whose entry in turn
            // selects a code in parex_types_rom.
            const uint8_t b = parex_memoire[PAREX_PLATEAU + 16 * r + f];
            const int8_t p = e.cases[8 * r + f];
            if (p == 0) {
                if (b != 0x80) return 0;
                continue;
            }
            // Both range tests come before the value is used as an index, so unexpected RAM
            // contents count as a different board.
            if (b > 0x1F) return 0;
            const uint8_t type = parex_memoire[PAREX_TYPES + b];
            if (type > 11 || parex_types_rom[type] != parex_code_piece(p)) return 0;
        }
    return 1;
}

int parex_meme_partie(const regles::Echiquier& e) {
    return parex_comparer_echiquier(e) && parex_memoire[PAREX_TRAIT] == (e.trait ? 0x00 : 0x10);
}

// ---- Pacing ------------------------------------------------------------------

void parex_freiner() {
    const double maintenant = plateforme::horloge();
    couche::freiner(coquille_parex, vitesse, secondes_machine() - parex_reference_machine,
                    maintenant - parex_reference_reelle, parex_echeance - maintenant);
}

// Returns 1 when no preparation is running or when this call ends it, and 0 while it goes on.
// Ending it has side effects, so the order of calls matters.
int parex_preparation_finie() {
    if (!parex_en_preparation) return 1;
    const double maintenant = plateforme::horloge();
    const char* fin = nullptr;
    if (secondes_machine() - parex_debut_preparation > PAREX_PREPARATION_MAX)
        fin = "  preparation : plus de 300 s de machine";
    else if (maintenant >= parex_echeance || coquille_parex.arret)
        // The go's end must come in time, even before the machine reports.
        fin = "  preparation : fin du temps ou stop";
    if (!fin) return 0;
    parex_en_preparation = 0;
    // Both references restart together; otherwise the unpaced preparation would count as machine
    // time ahead of real time.
    parex_reference_reelle = maintenant;
    parex_reference_machine = secondes_machine();
    coquille_parex.ecrire_journal("%s", fin);
    return 1;
}

int32_t parex_sonder() {
    // During preparation the machine runs unpaced. The deadline and a stop end the preparation
    // themselves, so the tests below are still reached in time.
    if (!parex_preparation_finie()) return 0;
    parex_freiner();
    if (coquille_parex.arret) return 1;
    return plateforme::horloge() >= parex_echeance;
}

// ---- The game on the machine -------------------------------------------------

void parex_nouvelle_partie() {
    regles::position_initiale(partie.position);
    partie.nb_coups = 0;
    restaurer_instantane(instantane_demarrage);
    partie.en_place = 1;
    fen_partie[0] = '\0';
}

namespace {

int rater_fen(const char* ligne) {
    if (ligne) coquille_parex.ecrire_journal("%s", ligne);
    coquille_parex.ecrire_journal("position FEN ratee");
    return 0;
}

// Plain function with the signature handed to the cache as its callback.
void garder(Instantane& i) { garder_instantane(i); }

}  // namespace

int parex_poser_fen() {
    const regles::Echiquier& e = recue.position_fen;
    if (parex_memoire[PAREX_RETOURNE] != 0) {
        coquille_parex.ecrire_journal("position : echiquier retourne (0Eh = %02x)", parex_memoire[PAREX_RETOURNE]);
        return rater_fen(nullptr);
    }
    parex_appuyer_bouton(PAREX_DAME);
    parex_appuyer_bouton(PAREX_BOUTON_40);
    parex_appuyer_case(16);  // a3
    // Piece codes go straight into the board bytes. The comparison after CLEAR accepts only 0x80
    // or values up to 0x1F, so it passes only once the machine has replaced these codes with its
    // own indices.
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) parex_memoire[PAREX_PLATEAU + 16 * r + f] = parex_code_piece(e.cases[8 * r + f]);
    parex_appuyer_bouton(PAREX_CLEAR);
    parex_executer(cpu.cycles + 2500000);
    if (!parex_comparer_echiquier(e))
        return rater_fen("position : echiquier de la machine different apres la mise en place");
    const uint8_t attendu = e.trait ? 0x00 : 0x10;
    parex_appuyer_bouton(PAREX_DAME);
    // e1 is pressed only when the side to move is wrong, f1 in both cases; the side byte is
    // checked again after CLEAR.
    if (parex_memoire[PAREX_TRAIT] != attendu) parex_appuyer_case(4);  // e1
    parex_appuyer_case(5);                                             // f1
    parex_appuyer_bouton(PAREX_CLEAR);
    parex_executer(cpu.cycles + 2500000);
    if (parex_memoire[PAREX_TRAIT] != attendu) {
        coquille_parex.ecrire_journal("position : trait %02x au lieu de %02x", parex_memoire[PAREX_TRAIT], attendu);
        return rater_fen(nullptr);
    }
    if (parex_memoire[PAREX_LIVRE] < 0x80)
        coquille_parex.ecrire_journal("position : livre encore actif (0901h = %02x)", parex_memoire[PAREX_LIVRE]);
    if (!parex_comparer_echiquier(e)) return rater_fen(nullptr);
    partie.position = e;
    // The FEN is recorded only after the board has passed, since coup_rapide_possible compares
    // against it.
    coquille::copier_borne(fen_partie, sizeof fen_partie, recue.fen);
    return 1;
}

namespace {

// Received moves from the d-th on, entered with option C on; each one checked
// on the machine's board and side byte at once.
int entrer_coups(int d) {
    // d must equal the number of moves already on the machine and in partie, because each text
    // move is resolved against partie.position.
    for (int k = d; k < recue.nb_coups; ++k) {
        regles::Coup c;
        if (!regles::trouver_coup(partie.position, recue.coups[k], &c)) return 0;
        parex_saisir_coup(c);
        regles::noter_coup(partie, c);
        if (!parex_meme_partie(partie.position)) {
            coquille_parex.ecrire_journal("coup %s : la machine ne l'a pas pris (echiquier ou trait different)",
                                          recue.coups[k]);
            return 0;
        }
        // Stored after the check above, so the cache holds only positions the machine has really
        // taken, with option C still on.
        couche::cache_noter_coup(cache_instantanes, k, recue.coups[k], garder);
    }
    return 1;
}

int coup_rapide_possible() {
    // The quick path needs the same FEN, the same earlier moves and exactly one new move: with two
    // moves noted, only a list of three qualifies.
    if (!partie.en_place || recue.nb_coups != partie.nb_coups + 1 || std::strcmp(fen_partie, recue.fen) != 0)
        return 0;
    for (int i = 0; i < partie.nb_coups; ++i)
        if (std::strcmp(partie.coups[i], recue.coups[i]) != 0) return 0;
    return 1;
}

}  // namespace

int parex_mettre_en_place(BasesReflexion& bases) {
    // Taken before any press, so the quick path's node and time figures include what the machine
    // does while the move is being entered.
    bases.noeuds = parex_noeuds;
    bases.temps = plateforme::horloge();
    if (coup_rapide_possible()) {
        regles::Coup c;
        if (regles::trouver_coup(partie.position, recue.coups[recue.nb_coups - 1], &c)) {
            parex_saisir_coup(c);
            regles::noter_coup(partie, c);
            return MISE_COUP_RAPIDE;
        }
    }
    const double debut = plateforme::horloge();
    int ok = 1;
    const int j = recue.nb_coups > 0 ? couche::cache_prefixe(cache_instantanes, recue) : -1;
    if (j >= 0) {
        restaurer_instantane(cache_instantanes.emplacements[j]);
        if (recue.fen[0]) partie.position = recue.position_fen;
        else regles::position_initiale(partie.position);
        coquille::copier_borne(fen_partie, sizeof fen_partie, recue.fen);
        partie.nb_coups = 0;
        // The snapshot already holds the first j moves; they are replayed in partie alone, without
        // presses.
        for (int i = 0; i < j && ok; ++i) {
            regles::Coup c;
            ok = regles::trouver_coup(partie.position, recue.coups[i], &c);
            if (ok) regles::noter_coup(partie, c);
        }
        // Slots after j belong to another line of play and are dropped before new moves are
        // cached.
        cache_instantanes.nb = j + 1;
        ok = ok && entrer_coups(j) && parex_option_c(0);
    } else {
        parex_nouvelle_partie();
        if (recue.fen[0]) ok = parex_poser_fen();
        if (ok && recue.nb_coups > 0) {
            const int option = parex_option_c(1);
            cache_instantanes.nb = 0;
            // The start snapshot is taken with option C on, which lets a later restore go straight
            // on entering moves.
            if (!option) ok = 0;
            else couche::cache_noter_depart(cache_instantanes, recue.fen, garder);
            ok = ok && entrer_coups(0) && parex_option_c(0);
        }
    }
    coquille_parex.ecrire_journal("partie remise en place (%d coups%s) en %.3f s", recue.nb_coups,
                                  recue.fen[0] ? ", depuis une FEN" : "", plateforme::horloge() - debut);
    if (ok) return MISE_PARTIE_POSEE;
    // After a failure the cache is emptied and the quick path closed, so the next go rebuilds from
    // the boot snapshot.
    cache_instantanes.nb = 0;
    coquille_parex.envoyer("info string partie non remise en place sur la machine");
    partie.en_place = 0;
    return MISE_RATEE;
}

}  // namespace parex
