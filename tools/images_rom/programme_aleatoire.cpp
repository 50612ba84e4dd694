#include "programme_aleatoire.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <random>
#include <stdexcept>

#include "opcodes.h"

namespace images_rom {

using cpu65c02::Mode;
using cpu65c02::Op;
using cpu65c02::OPCODES;

namespace {

// Reserved RAM, out of reach of every random store (as is the stack page):
// loop counters by level and depth, the JMP (abs) pointers and JMP (abs,X)
// tables by level, the main loop's flags, the routine copied to RAM.
constexpr uint16_t COMPTEURS = 0x0200;  // + level * 4 + depth
constexpr uint16_t TOURS = 0x0230, BASCULE = 0x0231, APPELS_INTERRUPTION = 0x0232, SAUT_INITIAL = 0x0234;
constexpr uint16_t POINTEURS = 0x0240;  // + level * 2
constexpr uint16_t TABLES = 0x0260;     // + level * 8
constexpr uint16_t ROUTINE_RAM = 0x02A0;
constexpr uint32_t TAILLE_ROUTINE = 0x50;
// Subroutine levels: a subroutine calls only the next level, so calls never
// recurse and the stack stays shallow. The handler counts as level NIVEAUX.
constexpr int NIVEAUX = 4;

constexpr uint8_t BRANCHES[8] = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};

bool est_controle(Op op) {
    switch (op) {
    case Op::jmp: case Op::jmp_ind: case Op::jmp_ind_x: case Op::jsr: case Op::rts: case Op::rti: case Op::brk:
    case Op::branche: case Op::bra: case Op::bbr: case Op::bbs: case Op::indefini:
    case Op::pha: case Op::phx: case Op::phy: case Op::php: case Op::pla: case Op::plx: case Op::ply: case Op::plp:
    case Op::txs:
        return true;
    default:
        return false;
    }
}

bool ecrit(Op op) {
    switch (op) {
    case Op::sta: case Op::stx: case Op::sty: case Op::stz: case Op::asl: case Op::lsr: case Op::rol: case Op::ror:
    case Op::inc: case Op::dec: case Op::tsb: case Op::trb: case Op::rmb: case Op::smb:
        return true;
    default:
        return false;
    }
}

bool indirect_zp(Mode m) { return m == Mode::ind_zp || m == Mode::ind_zp_x || m == Mode::ind_zp_y; }

struct Contexte {
    int niveau = 0;
    int profondeur = 0;
    bool gestionnaire = false;  // inside the handler or what it calls: no CLI, SEI, stack pairs, calls
    bool simple = false;        // plain instructions, stores and forward branches only
};

class Generateur {
public:
    Generateur(const Machine& m, uint64_t graine, uint32_t cible)
        : m_(m), alea_(graine * 0x9E3779B97F4A7C15ULL + 1), cible_(cible), mots_(m.mots) {
        std::sort(mots_.begin(), mots_.end());
        mem_.assign(0x10000, 0);
        for (uint32_t a = m.rom_debut; a < 0x10000; ++a) mem_[a] = static_cast<uint8_t>(alea_());
        for (int c = 0; c < 256; ++c) {
            const auto& o = OPCODES[c];
            if (est_controle(o.op) || indirect_zp(o.mode)) continue;
            (ecrit(o.op) ? ecritures_ : lectures_).push_back(static_cast<uint8_t>(c));
        }
        for (int c = 0; c < 256; ++c) {
            const auto& o = OPCODES[c];
            if (!ecrit(o.op) && indirect_zp(o.mode)) (o.mode == Mode::ind_zp ? ind_ : o.mode == Mode::ind_zp_x ? ind_x_ : ind_y_).push_back(static_cast<uint8_t>(c));
        }
    }

    Programme generer();

private:
    enum class Genre { mot, bas, haut, relatif };
    struct Renvoi {
        uint32_t position;
        int label;
        Genre genre;
        uint32_t base;  // relatif: the address after the instruction
    };
    struct Sous {
        int label;
        int niveau;
        bool appelee = false;
    };

    uint32_t entre(uint32_t n) { return static_cast<uint32_t>(alea_() % n); }
    uint8_t octet_alea() { return static_cast<uint8_t>(alea_()); }

    int label() {
        labels_.push_back(-1);
        return static_cast<int>(labels_.size() - 1);
    }
    void placer(int l) { labels_[static_cast<size_t>(l)] = static_cast<int32_t>(pc_); }

    void octet(uint8_t v) {
        if (pc_ >= FIN_CODE) throw std::runtime_error("le programme ne tient pas dans la ROM");
        mem_[pc_++] = v;
    }
    // An instruction's bytes, with no check of room (avant did it).
    void emettre(std::initializer_list<uint8_t> octets) { emettre(std::vector<uint8_t>(octets)); }
    void renvoi(uint32_t position, int l, Genre g, uint32_t base = 0) { renvois_.push_back({position, l, g, base}); }

    void emettre(const std::vector<uint8_t>& octets) {
        departs_.push_back(static_cast<uint16_t>(pc_));
        interprete_.push_back(interprete_ici_);
        ++compte_;
        for (uint8_t o : octets) octet(o);
    }
    void ins(std::initializer_list<uint8_t> octets) { ins(std::vector<uint8_t>(octets)); }
    void ins(const std::vector<uint8_t>& octets) {
        avant(static_cast<uint32_t>(octets.size()));
        emettre(octets);
    }
    void ins_abs(uint8_t op, uint16_t w) { ins({op, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}); }
    void ins_label(uint8_t op, int l) {
        avant(3);
        renvoi(pc_ + 1, l, Genre::mot);
        emettre({op, 0, 0});
    }
    void ins_imm(int l, Genre g) {  // LDA #<l or #>l
        avant(2);
        renvoi(pc_ + 1, l, g);
        emettre({0xA9, 0});
    }
    void ins_branche(uint8_t op, int l) {
        avant(2);
        renvoi(pc_ + 1, l, Genre::relatif, pc_ + 2);
        emettre({op, 0});
    }
    void ins_bb(uint8_t op, uint8_t zp, int l) {
        avant(3);
        renvoi(pc_ + 2, l, Genre::relatif, pc_ + 3);
        emettre({op, zp, 0});
    }
    void mot_label(int l) {
        renvoi(pc_, l, Genre::mot);
        octet(0);
        octet(0);
    }

    void avant(uint32_t n);
    void poser_noeud(bool sauter = true);

    bool interdit(uint32_t a) const {
        a &= 0xFFFF;
        if (a <= m_.ram_fin) return a >= 0x0100 && a <= 0x02FF;
        if (m_.miroir_fin && a >= m_.miroir_debut && a <= m_.miroir_fin) {
            const uint32_t r = a & m_.ram_fin;
            return r >= 0x0100 && r <= 0x02FF;
        }
        return false;
    }
    uint16_t adresse_lecture();
    // A quarter of the stores aim at the ROM, which must drop them.
    uint16_t adresse_sure(uint32_t fenetre) {
        for (;;) {
            const uint16_t a = entre(4) ? adresse_lecture() : static_cast<uint16_t>(m_.rom_debut + entre(0x10000 - m_.rom_debut));
            bool ok = true;
            for (uint32_t k = 0; k < fenetre && ok; ++k) ok = !interdit(a + k);
            if (ok) return a;
        }
    }
    uint8_t branche_alea() { return BRANCHES[entre(8)]; }

    std::vector<uint8_t> coder(uint8_t code, bool sure);
    uint8_t code_simple(const Contexte& c);
    uint8_t code_ecriture();
    void simple(const Contexte& c);
    void ecriture();
    void liste(const Contexte& c, uint32_t max_elements, uint32_t quota_fin);
    void element(const Contexte& c, const std::function<int(uint32_t)>& plus_loin);
    void boucle(const Contexte& c);
    void branche_avant(const std::function<int(uint32_t)>& plus_loin);
    void pointeur_zp(bool lire_seulement);
    void saut_ram(const Contexte& c);
    void saut_rom();
    void saut_table(const Contexte& c);
    void appel(const Contexte& c);
    void gestionnaire();

    static constexpr uint32_t FIN_CODE = 0xFFFA;

    const Machine& m_;
    std::mt19937_64 alea_;
    uint32_t cible_;
    std::vector<uint16_t> mots_;
    size_t mot_suivant_ = 0;
    std::vector<uint8_t> mem_;
    uint32_t pc_ = 0;
    uint32_t compte_ = 0;
    std::vector<uint16_t> departs_;
    std::vector<uint8_t> interprete_;
    bool interprete_ici_ = false;
    std::vector<int32_t> labels_;
    std::vector<Renvoi> renvois_;
    std::vector<uint8_t> lectures_, ecritures_, ind_, ind_x_, ind_y_;
    std::vector<Sous> sous_;
    bool noeud_pose_ = false;
    int label_noeud_ = -1;
};

// Before n bytes that must stay together: room for them and a JMP; the node
// subroutine and the reserved words are laid in first when they come next,
// behind a JMP over them.
void Generateur::avant(uint32_t n) {
    for (;;) {
        if (pc_ + n + 3 > FIN_CODE) throw std::runtime_error("le programme ne tient pas dans la ROM");
        if (m_.noeud && !noeud_pose_ && pc_ <= m_.noeud && pc_ + n + 3 > m_.noeud) {
            poser_noeud();
            continue;
        }
        while (mot_suivant_ < mots_.size() && mots_[mot_suivant_] < pc_ + 3) ++mot_suivant_;
        if (mot_suivant_ < mots_.size() && mots_[mot_suivant_] < pc_ + n + 3) {
            const int suite = label();
            renvoi(pc_ + 1, suite, Genre::mot);
            emettre({0x4C, 0, 0});
            size_t j = mot_suivant_;
            uint32_t fin = mots_[j] + 2u;
            while (j + 1 < mots_.size() && mots_[j + 1] < fin + 6) fin = std::max(fin, mots_[++j] + 2u);
            while (pc_ < fin) octet(octet_alea());
            for (size_t k = mot_suivant_; k <= j; ++k) {
                mem_[mots_[k]] = static_cast<uint8_t>(fin);
                mem_[mots_[k] + 1u] = static_cast<uint8_t>(fin >> 8);
            }
            mot_suivant_ = j + 1;
            placer(suite);
            continue;
        }
        return;
    }
}

// The node subroutine at its address: a few instructions and RTS, called by
// the main loop and the handler.
void Generateur::poser_noeud(bool sauter) {
    noeud_pose_ = true;
    int suite = -1;
    if (sauter) {
        suite = label();
        renvoi(pc_ + 1, suite, Genre::mot);
        emettre({0x4C, 0, 0});
    }
    const bool interprete = interprete_ici_;
    interprete_ici_ = false;
    pc_ = m_.noeud;
    placer(label_noeud_);
    Contexte c;
    c.gestionnaire = c.simple = true;
    liste(c, 4 + entre(6), 0);
    ins({0x60});
    if (suite >= 0) placer(suite);
    interprete_ici_ = interprete;
}

uint16_t Generateur::adresse_lecture() {
    const uint32_t rom = 0x10000 - m_.rom_debut;
    switch (entre(20)) {
    case 0: case 1: case 2: case 3: case 4: return static_cast<uint16_t>(entre(m_.ram_fin + 1));
    case 5: return static_cast<uint16_t>(0x0100 + entre(0x100));
    case 6: return static_cast<uint16_t>(0x0200 + entre(0x100));
    case 7: case 8:
        if (!m_.ports.empty()) return m_.ports[entre(static_cast<uint32_t>(m_.ports.size()))];
        [[fallthrough]];
    case 9: return static_cast<uint16_t>(m_.es_debut + entre(m_.es_fin - m_.es_debut + 1));
    case 10: case 11: case 12: return static_cast<uint16_t>(m_.rom_debut + entre(rom));
    case 13: return static_cast<uint16_t>(0xFFF0 + entre(16));
    case 14:
        if (m_.miroir_fin) return static_cast<uint16_t>(m_.miroir_debut + entre(m_.miroir_fin - m_.miroir_debut + 1));
        return static_cast<uint16_t>(entre(m_.ram_fin + 1));
    case 15:
        if (m_.vide_fin) return static_cast<uint16_t>(m_.vide_debut + entre(m_.vide_fin - m_.vide_debut + 1));
        return static_cast<uint16_t>(m_.rom_debut + entre(rom));
    // Windows across the edges: RAM or mirror into I/O, I/O into what
    // follows it, the top of memory into page zero, a page's last byte.
    case 16: return static_cast<uint16_t>((m_.miroir_fin ? m_.miroir_fin : m_.ram_fin) - entre(256));
    case 17: return static_cast<uint16_t>(m_.es_fin - entre(256));
    case 18: return static_cast<uint16_t>(0xFF00 + entre(256));
    default: return static_cast<uint16_t>(entre(256) << 8 | 0xFF);
    }
}

// An instruction with no control transfer and its operands; sure: its
// writes keep off the stack and the reserved RAM.
std::vector<uint8_t> Generateur::coder(uint8_t code, bool sure) {
    const auto& o = OPCODES[code];
    switch (o.mode) {
    case Mode::implicite: return {code};
    case Mode::abs:
    case Mode::abs_x:
    case Mode::abs_y: {
        const uint32_t fenetre = o.mode == Mode::abs ? 1 : 256;
        const uint16_t w = sure ? adresse_sure(fenetre) : adresse_lecture();
        return {code, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    }
    default:
        // Immediate and page zero: any byte (page zero is scratch).
        return {code, octet_alea()};
    }
}

uint8_t Generateur::code_simple(const Contexte& c) {
    for (;;) {
        const uint8_t code = lectures_[entre(static_cast<uint32_t>(lectures_.size()))];
        const Op op = OPCODES[code].op;
        if (!c.gestionnaire || (op != Op::cli && op != Op::sei)) return code;
    }
}

void Generateur::simple(const Contexte& c) { ins(coder(code_simple(c), false)); }

// RMB and SMB are 16 of the store opcodes: drawn less often, so that stores
// at absolute addresses (the ROM's among them) stay common.
uint8_t Generateur::code_ecriture() {
    for (;;) {
        const uint8_t code = ecritures_[entre(static_cast<uint32_t>(ecritures_.size()))];
        const Op op = OPCODES[code].op;
        if ((op != Op::rmb && op != Op::smb) || entre(4) == 0) return code;
    }
}

void Generateur::ecriture() { ins(coder(code_ecriture(), true)); }

// Up to max_elements elements (and on while the count is below quota_fin);
// forward branches aim at the elements' starts or the list's end.
void Generateur::liste(const Contexte& c, uint32_t max_elements, uint32_t quota_fin) {
    std::vector<int> debuts;
    size_t i = 0;
    auto debut = [&](size_t k) {
        while (debuts.size() <= k) debuts.push_back(label());
        return debuts[k];
    };
    for (; i < max_elements && (i == 0 || quota_fin == 0 || compte_ < quota_fin); ++i) {
        placer(debut(i));
        element(c, [&](uint32_t saut) { return debut(i + saut); });
    }
    for (size_t k = i; k < debuts.size(); ++k) placer(debuts[k]);
}

void Generateur::element(const Contexte& c, const std::function<int(uint32_t)>& plus_loin) {
    const uint32_t r = entre(100);
    if (c.simple) {
        if (r < 68) simple(c);
        else if (r < 85) ecriture();
        else branche_avant(plus_loin);
        return;
    }
    if (r < 48) return simple(c);
    if (r < 61) return ecriture();
    if (r < 71) return branche_avant(plus_loin);
    if (r < 76) {
        if (c.profondeur < 2) return boucle(c);
        return simple(c);
    }
    if (r < 83) {
        // Calls go one level down; inside a loop only to the last level.
        if (!c.gestionnaire && c.niveau + 1 < NIVEAUX && (c.profondeur == 0 || c.niveau + 2 == NIVEAUX))
            return appel(c);
        return simple(c);
    }
    if (r < 86 && !c.gestionnaire) {
        static constexpr uint8_t empiler[4] = {0x48, 0xDA, 0x5A, 0x08}, depiler[4] = {0x68, 0xFA, 0x7A, 0x28};
        ins({empiler[entre(4)]});
        Contexte d = c;
        d.simple = true;
        for (uint32_t k = entre(3); k > 0; --k) simple(d);
        ins({depiler[entre(4)]});
        return;
    }
    if (r < 91) return pointeur_zp(false);
    if (r < 94) return saut_ram(c);
    if (r < 97) return saut_rom();
    return saut_table(c);
}

// LDA #n ; STA counter ; body ; DEC counter ; BNE body, two to four turns.
void Generateur::boucle(const Contexte& c) {
    const uint16_t compteur = static_cast<uint16_t>(COMPTEURS + c.niveau * 4 + c.profondeur);
    ins({0xA9, static_cast<uint8_t>(2 + entre(3))});
    ins_abs(0x8D, compteur);
    const int corps = label();
    placer(corps);
    Contexte d = c;
    ++d.profondeur;
    liste(d, 2 + entre(6), 0);
    ins_abs(0xCE, compteur);
    avant(5);
    const int32_t ecart = labels_[static_cast<size_t>(corps)] - static_cast<int32_t>(pc_ + 2);
    if (ecart >= -128) {
        emettre({0xD0, static_cast<uint8_t>(ecart)});
    } else {
        emettre({0xF0, 0x03});
        renvoi(pc_ + 1, corps, Genre::mot);
        emettre({0x4C, 0, 0});
    }
}

void Generateur::branche_avant(const std::function<int(uint32_t)>& plus_loin) {
    const int cible = plus_loin(1 + entre(3));
    const uint32_t r = entre(20);
    if (r < 15) ins_branche(branche_alea(), cible);
    else if (r < 16) ins_branche(0x80, cible);
    else ins_bb(static_cast<uint8_t>((r & 1 ? 0x8F : 0x0F) | entre(8) << 4), octet_alea(), cible);
}

// A pointer set in page zero just before its use: (zp),Y, (zp) and (zp,X),
// reading anywhere or writing where a store may.
void Generateur::pointeur_zp(bool lire_seulement) {
    const uint8_t z = octet_alea();
    const uint32_t genre = entre(3);
    const bool lecture = lire_seulement || entre(2);
    uint16_t cible;
    if (lecture) cible = adresse_lecture();
    else cible = adresse_sure(genre == 0 ? 256 : 1);
    uint8_t k = 0;
    uint8_t ou = z;
    if (genre == 2) {
        k = octet_alea();
        ou = static_cast<uint8_t>(z + k);
    }
    ins({0xA9, static_cast<uint8_t>(cible)});
    ins({0x85, ou});
    ins({0xA9, static_cast<uint8_t>(cible >> 8)});
    ins({0x85, static_cast<uint8_t>(ou + 1)});
    if (genre == 2) ins({0xA2, k});
    const std::vector<uint8_t>& codes = genre == 0 ? ind_y_ : genre == 1 ? ind_ : ind_x_;
    const uint8_t code = lecture ? codes[entre(static_cast<uint32_t>(codes.size()))]
                                 : static_cast<uint8_t>(genre == 0 ? 0x91 : genre == 1 ? 0x92 : 0x81);
    ins({code, z});
}

// JMP (pointer) through the level's RAM pointer, set just before; a branch
// reaches the same place directly, so the static flow sees it too.
void Generateur::saut_ram(const Contexte& c) {
    const uint16_t p = static_cast<uint16_t>(POINTEURS + c.niveau * 2);
    const int l = label();
    ins_imm(l, Genre::bas);
    ins_abs(0x8D, p);
    ins_imm(l, Genre::haut);
    ins_abs(0x8D, static_cast<uint16_t>(p + 1));
    ins_branche(branche_alea(), l);
    ins_abs(0x6C, p);
    placer(l);
}

// JMP (word) through a word of the ROM right after it.
void Generateur::saut_rom() {
    const int l = label(), d = label();
    ins_branche(branche_alea(), l);
    avant(5);
    renvoi(pc_ + 1, d, Genre::mot);
    emettre({0x6C, 0, 0});
    placer(d);
    mot_label(l);
    placer(l);
}

// JMP (table,X) over two or four cases, the table in ROM after it or in the
// level's RAM; each case runs on into the next one or to the join.
void Generateur::saut_table(const Contexte& c) {
    const uint32_t n = entre(2) ? 4 : 2;
    std::vector<int> cas(n);
    for (int& l : cas) l = label();
    const int fin = label(), table = label();
    const bool en_ram = entre(2);
    const uint16_t t = static_cast<uint16_t>(TABLES + c.niveau * 8);
    if (en_ram)
        for (uint32_t k = 0; k < n; ++k) {
            ins_imm(cas[k], Genre::bas);
            ins_abs(0x8D, static_cast<uint16_t>(t + 2 * k));
            ins_imm(cas[k], Genre::haut);
            ins_abs(0x8D, static_cast<uint16_t>(t + 2 * k + 1));
        }
    ins({0x29, static_cast<uint8_t>(n - 1)});
    ins({0x0A});
    ins({0xAA});
    ins_branche(branche_alea(), cas[0]);
    if (en_ram) {
        ins_abs(0x7C, t);
    } else {
        avant(3 + 2 * n);
        renvoi(pc_ + 1, table, Genre::mot);
        emettre({0x7C, 0, 0});
        placer(table);
        for (int l : cas) mot_label(l);
    }
    Contexte d = c;
    d.simple = true;
    for (uint32_t k = 0; k < n; ++k) {
        placer(cas[k]);
        for (uint32_t j = 1 + entre(3); j > 0; --j) simple(d);
        if (k + 1 < n) ins_branche(branche_alea(), fin);
        else ins_label(0x4C, fin);
    }
    placer(fin);
}

// JSR to the next level: a subroutine not called yet first.
void Generateur::appel(const Contexte& c) {
    std::vector<size_t> candidats;
    for (size_t k = 0; k < sous_.size(); ++k)
        if (sous_[k].niveau == c.niveau + 1) {
            if (!sous_[k].appelee) {
                candidats.assign(1, k);
                break;
            }
            candidats.push_back(k);
        }
    if (candidats.empty()) return simple(c);
    Sous& s = sous_[candidats[entre(static_cast<uint32_t>(candidats.size()))]];
    s.appelee = true;
    ins_label(0x20, s.label);
}

// Registers saved, the node called, a body with loops and indirect jumps,
// then CLI one time in four (a second interrupt may come in while the
// window is still open), a few more instructions, RTI.
void Generateur::gestionnaire() {
    ins({0x48});
    ins({0xDA});
    ins({0x5A});
    if (m_.noeud) ins_label(0x20, label_noeud_);
    Contexte c;
    c.niveau = NIVEAUX;
    c.gestionnaire = true;
    liste(c, 6 + entre(10), 0);
    ins_abs(0xEE, APPELS_INTERRUPTION);
    ins_abs(0xAD, APPELS_INTERRUPTION);
    ins({0x29, 0x03});
    const int apres = label();
    ins_branche(0xD0, apres);
    ins({0x58});
    placer(apres);
    c.simple = true;
    liste(c, 2 + entre(4), 0);
    ins({0x7A});
    ins({0xFA});
    ins({0x68});
    ins({0x40});
}

Programme Generateur::generer() {
    pc_ = m_.rom_debut;
    if (m_.noeud) label_noeud_ = label();
    // The subroutines' tree: few at the top, more at each level down.
    const uint32_t nb = std::max<uint32_t>(NIVEAUX * 2, cible_ / 30);
    for (int n = 0; n < NIVEAUX; ++n) {
        const uint32_t parts = static_cast<uint32_t>(n + 1), total = NIVEAUX * (NIVEAUX + 1) / 2;
        const uint32_t k = std::max<uint32_t>(1, nb * parts / total);
        for (uint32_t j = 0; j < k; ++j) sous_.push_back(Sous{label(), n});
    }
    const int gest = label(), reset = label(), etendue = label(), retour = label(), source = label();
    const uint32_t reserve = 120 + static_cast<uint32_t>(sous_.size()) / 4;
    for (size_t k = 0; k < sous_.size(); ++k) {
        const uint32_t reste = cible_ > compte_ + reserve ? cible_ - compte_ - reserve : 0;
        const uint32_t part = reste / static_cast<uint32_t>(sous_.size() - k);
        const uint32_t quota = std::max<uint32_t>(2, part / 2 + entre(part + 1));
        placer(sous_[k].label);
        Contexte c;
        c.niveau = sous_[k].niveau;
        liste(c, 100000, compte_ + quota);
        ins({0x60});
    }
    placer(gest);
    gestionnaire();

    // Reached only through the RAM pointer set at reset, in the first two
    // turns of the main loop: left out of the roots, so it runs interpreted,
    // and so does the routine it calls in RAM.
    interprete_ici_ = true;
    placer(etendue);
    Contexte c;
    c.simple = true;
    c.gestionnaire = true;
    liste(c, 3 + entre(5), 0);
    // Through the mirror where there is one.
    ins_abs(0x20, static_cast<uint16_t>(ROUTINE_RAM + m_.miroir_debut));
    liste(c, 3 + entre(5), 0);
    ins_label(0x4C, retour);
    interprete_ici_ = false;

    // Reset: stack, the routine copied to RAM, the pointer; then the main
    // loop, I cleared every other turn.
    placer(reset);
    ins({0x78});
    ins({0xD8});
    ins({0xA2, 0xFF});
    ins({0x9A});
    // The RAM routine: plain instructions and stores, then RTS.
    std::vector<uint8_t> routine;
    {
        Contexte r;
        r.gestionnaire = true;
        for (;;) {
            const std::vector<uint8_t> i = coder(entre(3) ? code_simple(r) : code_ecriture(), true);
            if (routine.size() + i.size() + 1 > TAILLE_ROUTINE) break;
            routine.insert(routine.end(), i.begin(), i.end());
        }
        routine.push_back(0x60);
    }
    ins({0xA2, static_cast<uint8_t>(routine.size() - 1)});
    const int copie = label();
    placer(copie);
    ins_label(0xBD, source);
    ins_abs(0x9D, ROUTINE_RAM);
    ins({0xCA});
    ins_branche(0x10, copie);
    ins_imm(etendue, Genre::bas);
    ins_abs(0x8D, SAUT_INITIAL);
    ins_imm(etendue, Genre::haut);
    ins_abs(0x8D, SAUT_INITIAL + 1);
    const int boucle = label(), m1 = label(), m2 = label();
    placer(boucle);
    ins_abs(0xEE, BASCULE);
    ins_abs(0xAD, BASCULE);
    ins({0x29, 0x01});
    ins_branche(0xF0, m1);
    ins({0x58});
    ins_branche(0x80, m2);
    placer(m1);
    ins({0x78});
    placer(m2);
    ins_abs(0xAD, TOURS);
    ins({0xC9, 0x02});
    ins_branche(0xB0, retour);
    ins_abs(0xEE, TOURS);
    ins_abs(0x6C, SAUT_INITIAL);
    placer(retour);
    if (m_.noeud) ins_label(0x20, label_noeud_);
    for (Sous& s : sous_)
        if (s.niveau == 0 || !s.appelee) {
            s.appelee = true;
            ins_label(0x20, s.label);
        }
    ins_label(0x4C, boucle);
    avant(static_cast<uint32_t>(routine.size()));
    placer(source);
    for (uint8_t o : routine) octet(o);

    if (m_.noeud && !noeud_pose_) {
        if (pc_ > m_.noeud) throw std::runtime_error("le noeud est sous le code");
        poser_noeud(false);
    }
    // Reserved words past the code: the reset's address.
    const uint16_t depart = static_cast<uint16_t>(labels_[static_cast<size_t>(reset)]);
    for (size_t k = mot_suivant_; k < mots_.size(); ++k)
        if (mots_[k] >= pc_) {
            mem_[mots_[k]] = static_cast<uint8_t>(depart);
            mem_[mots_[k] + 1u] = static_cast<uint8_t>(depart >> 8);
        }

    for (const Renvoi& r : renvois_) {
        const int32_t a = labels_[static_cast<size_t>(r.label)];
        if (a < 0) throw std::logic_error("label non place");
        switch (r.genre) {
        case Genre::mot:
            mem_[r.position] = static_cast<uint8_t>(a);
            mem_[r.position + 1] = static_cast<uint8_t>(a >> 8);
            break;
        case Genre::bas: mem_[r.position] = static_cast<uint8_t>(a); break;
        case Genre::haut: mem_[r.position] = static_cast<uint8_t>(a >> 8); break;
        case Genre::relatif: {
            // Out of reach: the branch goes to the next instruction either way.
            const int32_t d = a - static_cast<int32_t>(r.base);
            mem_[r.position] = static_cast<uint8_t>(d >= -128 && d <= 127 ? d : 0);
            break;
        }
        }
    }
    const uint16_t g = static_cast<uint16_t>(labels_[static_cast<size_t>(gest)]);
    const uint16_t v[3] = {g, depart, g};
    for (int k = 0; k < 3; ++k) {
        mem_[0xFFFA + 2 * k] = static_cast<uint8_t>(v[k]);
        mem_[0xFFFB + 2 * k] = static_cast<uint8_t>(v[k] >> 8);
    }

    Programme p;
    p.image.assign(mem_.begin() + m_.adresse_image, mem_.begin() + m_.adresse_image + m_.taille_image);
    for (size_t k = 0; k < departs_.size(); ++k)
        if (!interprete_[k]) p.racines.push_back(departs_[k]);
    std::sort(p.racines.begin(), p.racines.end());
    p.instructions = compte_;
    return p;
}

}  // namespace

const Machine* trouver_machine(const std::string& nom) {
    static const std::vector<Machine> machines = [] {
        std::vector<Machine> v(3);
        Machine& fa = v[0];
        fa.nom = "forte_a";
        fa.taille_image = 0x10000;
        fa.adresse_image = 0;
        fa.rom_debut = 0x2000;
        fa.ram_fin = 0x0FFF;
        fa.es_debut = 0x1000;
        fa.es_fin = 0x1FFF;
        fa.ports = {0x1E00, 0x1F00};
        // The translator's table words of this machine: starts there too.
        fa.mots = {0x7799, 0x77B7, 0x83EE, 0x83F0, 0x83F2, 0x83F4, 0x83F6, 0x83F8,
                   0xDACF, 0xDAD5, 0xDAD9, 0xDAE7, 0xDAED};
        Machine& mm = v[1];
        mm.nom = "mm4";
        mm.taille_image = 0x8000;
        mm.adresse_image = 0x8000;
        mm.rom_debut = 0x8000;
        mm.ram_fin = 0x1FFF;
        mm.es_debut = 0x2000;
        mm.es_fin = 0x3FFF;
        mm.ports = {0x2000, 0x2400, 0x2800, 0x2C00, 0x2C05, 0x3000, 0x3400, 0x3407};
        mm.vide_debut = 0x4000;
        mm.vide_fin = 0x7FFF;
        mm.nmi = true;
        Machine& px = v[2];
        px.nom = "parex";
        px.taille_image = 0x8000;
        px.adresse_image = 0x8000;
        px.rom_debut = 0x8000;
        px.ram_fin = 0x1FFF;
        px.miroir_debut = 0x2000;
        px.miroir_fin = 0x3FFF;
        px.es_debut = 0x4000;
        px.es_fin = 0x7FFF;
        px.ports = {0x4000, 0x4003, 0x4007, 0x5FFF, 0x7FFF};
        px.noeud = 0xC8A0;
        return v;
    }();
    for (const Machine& m : machines)
        if (m.nom == nom) return &m;
    return nullptr;
}

Programme generer(const Machine& m, uint64_t graine, uint32_t instructions) {
    Generateur g(m, graine, instructions);
    return g.generer();
}

std::string texte_racines(const std::vector<uint16_t>& racines) {
    std::string t;
    for (uint16_t a : racines) {
        char l[8];
        std::snprintf(l, sizeof l, "%04X\n", a);
        t += l;
    }
    return t;
}

}  // namespace images_rom
