// Chess rules shared by the front end and every machine module. Stateless:
// every routine works on records its caller owns.
#pragma once

#include <cstdint>

namespace regles {

struct Echiquier {
    int8_t cases[64];     // a1 = 0, rank * 8 + file; 1..6 P N B R Q K, >0 white, <0 black
    int32_t trait;        // 1 white to move, 0 black
    int32_t roques;       // 1 K, 2 Q, 4 k, 8 q
    int32_t en_passant;   // square passed over by the last double step, -1 none
};

struct Coup {
    uint8_t de;
    uint8_t vers;
    uint8_t promotion;    // 0, or 2 knight, 3 bishop, 4 rook, 5 queen
};

// Room of the callers' move arrays.
constexpr int MAX_COUPS = 256;
constexpr int MAX_COUPS_PARTIE = 1200;

// A machine module's record of the game on its machine.
struct Partie {
    int32_t demarree;
    int32_t en_place;
    Echiquier position;
    char coups[MAX_COUPS_PARTIE][6];
    int32_t nb_coups;
};

int case_attaquee(const Echiquier& e, int case_visee, int camp);
void jouer_coup(Echiquier& e, const Coup& c);
// Legal moves in generation order into sortie[0..MAX_COUPS); returns their count,
// at most MAX_COUPS (the first ones in that order when a position has more).
int coups_legaux(const Echiquier& e, Coup* sortie);
// 1 when the side to move has a legal move.
int a_un_coup_legal(const Echiquier& e);
void position_initiale(Echiquier& e);

// Reads FEN fields into e: the placement, then the side, castling and
// en-passant fields when there are that many (later fields are not read).
// e starts as an empty board, white to move, no rights, no en-passant square.
// 0 when there is no field, or the placement holds a character other than
// '/', '1'-'8' and the piece letters, or puts a piece off the board.
int lire_champs_fen(const char* const* champs, int nb, Echiquier& e);

void coup_en_texte(const Coup& c, char texte[6]);
int trouver_coup(const Echiquier& e, const char* texte, Coup* sortie);
// Appends the move to the record and plays it; 0 (record unchanged) when the record is full.
int noter_coup(Partie& partie, const Coup& c);

// Score of one legal move under the rescue rule: -100000 when a reply mates the
// mover, else -1000 when a reply captures, minus 10 per king step from the centre.
int note_secours(const Echiquier& e, const Coup& c);
// Index in legaux of the rescue move (nb >= 1): the first strictly best score.
int coup_de_secours(const Echiquier& e, const Coup* legaux, int nb);

}  // namespace regles
