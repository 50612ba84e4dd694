// Drives the stand-in firmware on the MM IV hardware model the way the
// module does: power-on, moves on the sensor board with LED waits, the
// LCD, the promotion pages, POS and edition modes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mm4_machine.h"
#include "regles.h"

namespace mm4_pilote {

using namespace mm4;

constexpr uint64_t DIX_MS = 0xC000;
constexpr uint64_t DEUX_DIXIEMES = 0xF0000;
constexpr uint64_t TROIS_DIXIEMES = 0x168000;
constexpr uint64_t QUATRE_DIXIEMES = 0x1E0000;

inline std::string chemin_image(const char* nom) { return std::string(MM4_FIRMWARE_DIR) + "/" + nom + ".bin"; }

inline std::vector<uint8_t> lire_image(const char* nom) {
    std::vector<uint8_t> v(MM4_TAILLE_ROM);
    FILE* f = std::fopen(chemin_image(nom).c_str(), "rb");
    if (!f) return {};
    const size_t n = std::fread(v.data(), 1, v.size(), f);
    std::fclose(f);
    if (n != v.size()) return {};
    return v;
}

inline void courir(uint64_t n) { mm4_executer(cpu.cycles + n); }

inline std::string lcd(int* point = nullptr) {
    char t[5];
    mm4_lire_afficheur(t, point);
    return t;
}

// The power-on state with the image at 0x8000 and the start position on the sensors.
inline void allumer(const std::vector<uint8_t>& image) {
    std::memset(mm4_memoire, 0, sizeof mm4_memoire);
    std::memset(mm4_memoire + 0x4000, 0xFF, 0x4000);
    std::memcpy(mm4_memoire + 0x8000, image.data(), MM4_TAILLE_ROM);
    const EntreesSorties avant = mm4_es;
    mm4_es = EntreesSorties{};
    std::memcpy(mm4_es.decalage, avant.decalage, sizeof mm4_es.decalage);
    mm4_es.selection = 0xFF;
    cpu = cpu65c02::EtatCpu{};
    ProcesseurMm4::cpu_reset();
    cpu.cycles = 8;
    mm4_nmi_suivante = MM4_PERIODE_NMI;
    regles::Echiquier e;
    regles::position_initiale(e);
    mm4_poser_pieces(e);
}

// The power-on's key sequence; the LCD after key 4 and after ENT.
inline void niveau_9(std::string& apres_niveau, std::string& apres_ent) {
    courir(0xE10000);
    mm4_appuyer_touche(4);
    apres_niveau = lcd();
    mm4_appuyer_touche(7);
    mm4_appuyer_touche(5);
    courir(DEUX_DIXIEMES);
    apres_ent = lcd();
}

inline int egal(const regles::Echiquier& attendu) {
    int8_t cases[64];
    return mm4_lire_echiquier(cases) && std::memcmp(cases, attendu.cases, 64) == 0;
}

inline void poser(int s, int present) {
    if (present) mm4_es.capteurs[s >> 3] = static_cast<uint8_t>(mm4_es.capteurs[s >> 3] | (1u << (s & 7)));
    else mm4_es.capteurs[s >> 3] = static_cast<uint8_t>(mm4_es.capteurs[s >> 3] & ~(1u << (s & 7)));
}

inline int diode(int s) { return (mm4_es.led_vues[s >> 3] >> (s & 7)) & 1; }

// One move on the sensor board; 1 when the LED of the lifted square came on.
inline int deplacer(const regles::Echiquier& pos, const regles::Coup& c) {
    const int de = c.de, vers = c.vers, piece = pos.cases[de];
    const int nature = piece < 0 ? -piece : piece;
    std::memset(mm4_es.led_vues, 0, sizeof mm4_es.led_vues);
    poser(de, 0);
    int vue = 0;
    for (int i = 0; i < 200 && !vue; ++i) {
        courir(DIX_MS);
        vue = diode(de);
    }
    courir(QUATRE_DIXIEMES);
    if (pos.cases[vers] != 0) {
        poser(vers, 0);
        courir(QUATRE_DIXIEMES);
        poser(vers, 1);
        courir(QUATRE_DIXIEMES);
    } else if (nature == 1 && vers == pos.en_passant) {
        poser(vers, 1);
        courir(QUATRE_DIXIEMES);
        poser(piece > 0 ? vers - 8 : vers + 8, 0);
        courir(QUATRE_DIXIEMES);
    } else if (nature == 6 && (vers - de == 2 || vers - de == -2)) {
        poser(vers, 1);
        courir(QUATRE_DIXIEMES);
        poser(vers > de ? de + 3 : de - 4, 0);
        courir(QUATRE_DIXIEMES);
        poser(vers > de ? de + 1 : de - 1, 1);
        courir(QUATRE_DIXIEMES);
    } else {
        poser(vers, 1);
        courir(QUATRE_DIXIEMES);
    }
    return vue;
}

inline regles::Coup coup(const regles::Echiquier& pos, const char* texte) {
    regles::Coup c{};
    if (!regles::trouver_coup(pos, texte, &c)) std::fprintf(stderr, "coup %s introuvable\n", texte);
    return c;
}

// The opponent's move with its promotion key and ENT; 1 when the machine
// took it (LCD changed when rapide, else the RAM board reached). pos is
// then played.
inline int jouer_adverse(regles::Echiquier& pos, const char* texte, int rapide) {
    const regles::Coup c = coup(pos, texte);
    int point0 = 0;
    const std::string avant = lcd(&point0);
    regles::Echiquier attendue = pos;
    regles::jouer_coup(attendue, c);
    deplacer(pos, c);
    if (c.promotion) {
        static const int touche[8] = {0, 0, 13, 14, 15, 8, 0, 0};
        courir(DEUX_DIXIEMES);
        mm4_appuyer_touche(touche[c.promotion]);
        mm4_appuyer_touche(5);
    }
    courir(DIX_MS);
    for (int i = 0; i < 300; ++i) {
        int point = 0;
        const std::string maintenant = lcd(&point);
        if (rapide ? (maintenant != avant || point != point0) : egal(attendue)) {
            if (!rapide) courir(DEUX_DIXIEMES);
            pos = attendue;
            return 1;
        }
        courir(DIX_MS);
    }
    return 0;
}

// The machine's move from the LCD, with the promotion pages; "" when none.
inline std::string lire_coup(const regles::Echiquier& pos, int* lectures_promo = nullptr) {
    const std::string t = lcd();
    if (t.size() != 4 || t[0] < 'A' || t[0] > 'H' || t[1] < '1' || t[1] > '8' || t[2] < 'A' || t[2] > 'H' ||
        t[3] < '1' || t[3] > '8')
        return "";
    const int de = (t[1] - '1') * 8 + (t[0] - 'A'), vers = (t[3] - '1') * 8 + (t[2] - 'A');
    regles::Coup legaux[regles::MAX_COUPS];
    const int n = regles::coups_legaux(pos, legaux);
    int i = 0;
    while (i < n && !(legaux[i].de == de && legaux[i].vers == vers)) ++i;
    if (i == n) return "";
    regles::Coup c = legaux[i];
    if (c.promotion) {
        int piece = 5, k = 0;
        mm4_appuyer_touche(3);
        mm4_appuyer_touche(11);
        for (; k < 6; ++k) {
            const std::string p = lcd();
            if (p.compare(0, 2, "Pr") == 0) {
                piece = p[3] == '5' ? 2 : p[3] == 'L' ? 3 : p[3] == 'T' ? 4 : 5;
                break;
            }
            mm4_appuyer_touche(6);
        }
        if (lectures_promo) *lectures_promo = k;
        mm4_appuyer_touche(3);
        c.promotion = static_cast<uint8_t>(piece);
    }
    char texte[6];
    regles::coup_en_texte(c, texte);
    return texte;
}

// ENT, then the move read twice 0.2 s apart, carried out on the board.
inline std::string reponse(regles::Echiquier& pos) {
    mm4_appuyer_touche(5);
    std::string m;
    for (int i = 0; i < 500 && m.empty(); ++i) {
        m = lire_coup(pos);
        if (m.empty()) courir(0x18000);
    }
    if (m.empty()) return "";
    courir(DEUX_DIXIEMES);
    if (lire_coup(pos) != m) return "?";
    const regles::Coup c = coup(pos, m.c_str());
    deplacer(pos, c);
    regles::jouer_coup(pos, c);
    return m;
}

// The POS set-up of a position as the module keys it in.
inline void poser_position(const regles::Echiquier& e) {
    mm4_appuyer_touche(1);
    for (int i = 0; i < 14; ++i) mm4_appuyer_touche(5);
    for (int s = 0; s < 64; ++s) {
        const int p = e.cases[s];
        if (!p) continue;
        mm4_appuyer_touche(p > 0 ? 6 : 7);
        mm4_appuyer_touche(mm4_touches_pieces[p > 0 ? p : -p]);
        mm4_appuyer_touche(mm4_touches_pieces[(s & 7) + 1]);
        mm4_appuyer_touche(mm4_touches_pieces[(s >> 3) + 1]);
        mm4_appuyer_touche(5);
    }
    mm4_appuyer_touche(e.trait ? 6 : 7);
    mm4_appuyer_touche(5);
    mm4_appuyer_touche(0);
    mm4_poser_pieces(e);
    courir(TROIS_DIXIEMES);
}

inline regles::Echiquier depuis_fen(const char* fen) {
    char tampon[128];
    std::snprintf(tampon, sizeof tampon, "%s", fen);
    char* champs[8];
    int n = 0;
    for (char* p = std::strtok(tampon, " "); p && n < 8; p = std::strtok(nullptr, " ")) champs[n++] = p;
    regles::Echiquier e;
    regles::lire_champs_fen(champs, n, e);
    return e;
}

// Mailbox reply in RAM: squares as in Echiquier.
inline void boite(int de, int vers, int promotion = 0) {
    mm4_memoire[0x1E00] = 0xA5;
    mm4_memoire[0x1E01] = static_cast<uint8_t>(de);
    mm4_memoire[0x1E02] = static_cast<uint8_t>(vers);
    mm4_memoire[0x1E03] = static_cast<uint8_t>(promotion);
}

}  // namespace mm4_pilote
