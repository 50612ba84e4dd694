/*
 * Works out where translatable 65C02 instructions begin in a ROM image. The image is first spread
 * over a 64 KB map, which the later steps read without changing. The start set then comes from the
 * description's stretches when they match, or else from a walk of the control flow from the roots;
 * both routes accept an address through the same test. The resulting ascending list is what the
 * chunk cut divides by position.
 */
#include "departs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "opcodes.h"

namespace traducteur {

using cpu65c02::Op;
using cpu65c02::OPCODES;

Espace charger_espace(const Description& d, const std::vector<uint8_t>& image) {
    Espace e;
    // Bytes past taille_image are ignored, and a short image leaves the remaining addresses not
    // present, which est_depart refuses.
    for (size_t i = 0; i < image.size() && i < d.taille_image; ++i) {
        const uint32_t a = d.adresse_image + static_cast<uint32_t>(i);
        if (a > 0xFFFF) break;
        e.octet[a] = image[i];
        e.present[a] = 1;
    }
    return e;
}

Classe classe_de(const Description& d, uint32_t adresse) {
    // The first zone holding the address wins, so their order matters if zones overlap. An address
    // in no zone counts as bus and can't hold a start.
    for (const Zone& z : d.zones)
        if (adresse >= z.debut && adresse <= z.fin) return z.classe;
    return Classe::bus;
}

uint16_t mot(const Espace& e, uint16_t adresse) {
    // Low byte first: 0x34 then 0x12 gives 0x1234. The cast wraps, so a word at 0xFFFF takes its
    // high byte from 0x0000.
    return static_cast<uint16_t>(e.octet[adresse] | e.octet[static_cast<uint16_t>(adresse + 1)] << 8);
}

std::vector<uint16_t> racines(const Description& d, const Espace& e, const std::vector<uint16_t>& supplement) {
    std::vector<uint16_t> r;
    // Vectors and table entries are addresses of words to read, while the extra roots are already
    // targets. Duplicates and unusable addresses may stay, since fermeture filters them.
    for (uint16_t v : d.vecteurs) r.push_back(mot(e, v));
    for (uint16_t t : d.tables) r.push_back(mot(e, t));
    r.insert(r.end(), supplement.begin(), supplement.end());
    return r;
}

namespace {

bool traduit(Op op) { return op != Op::brk && op != Op::indefini; }

bool est_depart(const Description& d, const Espace& e, uint32_t a) {
    if (a < d.traduisible_debut || a > d.traduisible_fin) return false;
    const auto& o = OPCODES[e.octet[a]];
    // Kept in 32 bits so the end can't wrap: three bytes at 0xFFFF end at 0x10001 and are refused,
    // instead of appearing to end at 0x0001.
    const uint32_t fin = a + o.longueur - 1;
    if (fin > 0xFFFF || fin > d.traduisible_fin) return false;
    for (uint32_t b = a; b <= fin; ++b)
        if (!e.present[b] || classe_de(d, b) != Classe::rom) return false;
    return traduit(o.op);
}

}  // namespace

namespace {

// The target of the direct transfer at a (branch, BRA, BBR/BBS, JSR, JMP
// abs); false for any other instruction.
bool cible_directe(const Espace& e, uint16_t a, uint16_t& cible) {
    const auto& o = OPCODES[e.octet[a]];
    const uint16_t suite = static_cast<uint16_t>(a + o.longueur);
    switch (o.op) {
    case Op::branche:
    // The signed offset counts from the next instruction: a two-byte branch at 0xC010 with offset
    // 0xFE goes to 0xC012 - 2 = 0xC010.
    case Op::bra: cible = static_cast<uint16_t>(suite + static_cast<int8_t>(e.octet[static_cast<uint16_t>(a + 1)])); return true;
    case Op::bbr:
    // The byte at a + 1 is the zero page operand, so the offset is the third byte.
    case Op::bbs: cible = static_cast<uint16_t>(suite + static_cast<int8_t>(e.octet[static_cast<uint16_t>(a + 2)])); return true;
    case Op::jsr:
    case Op::jmp: cible = mot(e, static_cast<uint16_t>(a + 1)); return true;
    default: return false;
    }
}

// Static successors of the start a: the branch, jump or call target, and the
// next instruction unless control never runs on.
int successeurs(const Espace& e, uint16_t a, uint16_t s[2]) {
    const auto& o = OPCODES[e.octet[a]];
    const uint16_t suite = static_cast<uint16_t>(a + o.longueur);
    int n = 0;
    if (cible_directe(e, a, s[0])) n = 1;
    switch (o.op) {
    // Returns and indirect jumps yield no successor at all, so fermer never drops them for a
    // missing one. JSR does run on, at its return address.
    case Op::jmp: case Op::jmp_ind: case Op::jmp_ind_x: case Op::bra: case Op::rts: case Op::rti: break;
    default: s[n++] = suite;
    }
    return n;
}

// Drops the starts that overlap another one, then, until nothing changes,
// those with a successor that is no start.
std::vector<uint16_t> fermer(const Espace& e, const std::vector<uint16_t>& departs) {
    // dans keeps the full set while garde loses members, so the overlap result doesn't depend on
    // order: with three-byte starts at 0xC000 and 0xC001 and another start at 0xC003, all three
    // go.
    std::vector<uint8_t> dans(0x10000, 0), garde(0x10000, 0);
    for (uint16_t a : departs) dans[a] = garde[a] = 1;
    for (uint16_t a : departs)
        for (uint32_t b = a + 1u; b < a + OPCODES[e.octet[a]].longueur && b <= 0xFFFF; ++b)
            if (dans[b]) garde[a] = garde[b] = 0;
    // A dropped start can invalidate those leading to it, hence the repeat. Flags are only cleared
    // here, so the loop ends.
    for (bool change = true; change;) {
        change = false;
        // Going down from the highest address carries a drop through a whole fall-through run in
        // one pass; backward branches may need another.
        for (auto i = departs.rbegin(); i != departs.rend(); ++i) {
            if (!garde[*i]) continue;
            uint16_t s[2];
            const int n = successeurs(e, *i, s);
            for (int k = 0; k < n; ++k)
                if (!garde[s[k]]) {
                    garde[*i] = 0;
                    change = true;
                    break;
                }
        }
    }
    std::vector<uint16_t> r;
    for (uint16_t a : departs)
        if (garde[a]) r.push_back(a);
    return r;
}

}  // namespace

std::vector<uint16_t> fermeture(const Description& d, const Espace& e, const std::vector<uint16_t>& rac) {
    std::vector<uint8_t> vu(0x10000, 0);
    std::vector<uint16_t> pile(rac.begin(), rac.end());
    std::vector<uint16_t> departs;
    while (!pile.empty()) {
        const uint16_t a = pile.back();
        pile.pop_back();
        if (vu[a]) continue;
        // Marked before the test, so refused addresses aren't tried again and loops in the program
        // end the walk.
        vu[a] = 1;
        if (!est_depart(d, e, a)) continue;
        departs.push_back(a);
        const auto& o = OPCODES[e.octet[a]];
        const uint16_t suite = static_cast<uint16_t>(a + o.longueur);
        switch (o.op) {
        case Op::branche:
        case Op::bra:
            // No wrap is needed on a + 1: est_depart has already checked that the whole
            // instruction ends by 0xFFFF.
            pile.push_back(static_cast<uint16_t>(suite + static_cast<int8_t>(e.octet[a + 1])));
            break;
        case Op::bbr:
        case Op::bbs:
            pile.push_back(static_cast<uint16_t>(suite + static_cast<int8_t>(e.octet[a + 2])));
            break;
        case Op::jsr:
        case Op::jmp:
            pile.push_back(mot(e, static_cast<uint16_t>(a + 1)));
            break;
        default:
            break;
        }
        switch (o.op) {
        // The targets of indirect jumps aren't followed, so code reached only through them needs a
        // root of its own.
        case Op::jmp: case Op::jmp_ind: case Op::jmp_ind_x: case Op::bra: case Op::rts: case Op::rti:
            break;
        default:
            // An instruction ending at 0xFFFF runs on at 0x0000.
            pile.push_back(suite);
        }
    }
    // The stack yields starts in no useful order; fermer's downward pass counts on ascending ones.
    std::sort(departs.begin(), departs.end());
    if (d.departs_fermes) return fermer(e, departs);
    return departs;
}

std::vector<uint16_t> departs_des_troncons(const Description& d, const Espace& e, std::string& ecart) {
    char t[128];
    auto refus = [&](const std::string& texte) {
        ecart = texte;
        return std::vector<uint16_t>{};
    };
    if (d.troncons.empty()) return refus("aucun troncon");
    std::vector<uint16_t> r;
    for (const Troncon& tr : d.troncons) {
        uint32_t a = tr.debut;
        for (uint32_t k = 0; k < tr.instructions; ++k) {
            if (a > tr.dernier) {
                std::snprintf(t, sizeof t, "troncon 0x%04X : fini apres %u instructions sur %u", tr.debut, k,
                              tr.instructions);
                return refus(t);
            }
            if (!est_depart(d, e, a)) {
                std::snprintf(t, sizeof t, "0x%04X : instruction non traduite (%02X)", a, e.octet[a]);
                return refus(t);
            }
            r.push_back(static_cast<uint16_t>(a));
            a += OPCODES[e.octet[a]].longueur;
        }
        // a is now one past the last instruction, so this also catches a last instruction that
        // runs over the stretch's end.
        if (a != tr.dernier + 1u) {
            std::snprintf(t, sizeof t, "troncon 0x%04X : %u instructions finissent en 0x%04X, non 0x%04X", tr.debut,
                          tr.instructions, a - 1, tr.dernier);
            return refus(t);
        }
        const Op op = OPCODES[e.octet[r.back()]].op;
        const Op attendue = tr.fin == FinTroncon::rts ? Op::rts : tr.fin == FinTroncon::jmp_ind ? Op::jmp_ind : Op::jmp_ind_x;
        if (op != attendue) {
            std::snprintf(t, sizeof t, "troncon 0x%04X : derniere instruction %02X en 0x%04X", tr.debut, e.octet[r.back()],
                          r.back());
            return refus(t);
        }
    }
    std::sort(r.begin(), r.end());
    // Targets are checked only once every stretch is decoded, as a jump may lead into a stretch
    // listed later.
    std::vector<uint8_t> dans(0x10000, 0);
    for (uint16_t a : r) dans[a] = 1;
    for (uint16_t a : r) {
        uint16_t c;
        if (cible_directe(e, a, c) && !dans[c]) {
            std::snprintf(t, sizeof t, "0x%04X : cible 0x%04X hors des troncons", a, c);
            return refus(t);
        }
    }
    return r;
}

Choix choisir_departs(const Description& d, const Espace& e, const std::vector<uint16_t>& supplement) {
    Choix c;
    if (!d.troncons.empty()) {
        c.departs = departs_des_troncons(d, e, c.ecart);
        // An empty list means refusal. ecart then keeps the reason while the closure below takes
        // over; on a match the extra roots go unused.
        if (!c.departs.empty()) {
            c.troncons = true;
            return c;
        }
    }
    c.departs = fermeture(d, e, racines(d, e, supplement));
    return c;
}

std::vector<int> decouper(size_t n, int k) {
    std::vector<int> bloc(n);
    if (n == 0 || k <= 0) return bloc;
    // Rounded up so no index reaches k: 10 starts in 3 chunks give s = 4, hence 4, 4 and 2. The
    // last chunks may stay empty: 5 starts in 4 chunks give s = 2 and use only three.
    const size_t s = (n + static_cast<size_t>(k) - 1) / static_cast<size_t>(k);
    for (size_t j = 0; j < n; ++j) bloc[j] = static_cast<int>(j / s);
    return bloc;
}

std::vector<uint16_t> lire_racines(const std::string& texte) {
    std::vector<uint16_t> r;
    std::istringstream lignes(texte);
    std::string ligne;
    while (std::getline(lignes, ligne)) {
        std::istringstream mots(ligne);
        std::string m;
        if (!(mots >> m)) continue;
        if (m == "al" && !(mots >> m)) continue;
        if (m.rfind("0x", 0) == 0 || m.rfind("0X", 0) == 0) m = m.substr(2);
        else if (!m.empty() && m[0] == '$') m = m.substr(1);
        char* fin = nullptr;
        const unsigned long v = std::strtoul(m.c_str(), &fin, 16);
        // Lines that don't parse are skipped silently, including a lone prefix, trailing
        // characters or a value above 0xFFFF; 00C000 passes as 0xC000.
        if (m.empty() || *fin != '\0' || v > 0xFFFF) continue;
        r.push_back(static_cast<uint16_t>(v));
    }
    return r;
}

}  // namespace traducteur
