// Templates per operation and the chunk frame per interrupt model. The
// generated code keeps the registers in locals, tests the budget before
// every instruction, folds everything the instruction's bytes fix, and goes
// back to the dispatch only for run-time targets and exits.
#include "emission.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "opcodes.h"

namespace traducteur {

using cpu65c02::Mode;
using cpu65c02::Op;
using cpu65c02::Opcode;
using cpu65c02::OPCODES;

namespace {

std::string f(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string f(const char* format, ...) {
    char tampon[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(tampon, sizeof tampon, format, args);
    va_end(args);
    return tampon;
}

std::string h4(uint32_t v) { return f("0x%04X", v & 0xFFFF); }
std::string h2(uint32_t v) { return f("0x%02X", v & 0xFF); }

struct Genre {
    Classe classe;
    uint16_t masque;
};

// An effective address as code: a constant, or a run-time expression ea
// whose possible values all fall in one class (else the bus class).
struct Acces {
    bool constante = false;
    uint16_t adresse = 0;
    Genre genre{Classe::bus, 0};
    std::string pre;       // statements that compute ea
    std::string penalite;  // page-crossing term, empty when none
};

struct Emetteur {
    const Description& d;
    const Espace& e;
    const std::vector<int>& bloc_de;  // chunk of each start, -1 elsewhere
    int bloc = 0;
    std::string M;
    bool autre_bloc = false, vers_repli = false;

    Genre genre(uint32_t a) const {
        a &= 0xFFFF;
        for (const Zone& z : d.zones)
            if (a >= z.debut && a <= z.fin) return Genre{z.classe, z.masque};
        return Genre{Classe::bus, 0};
    }

    // One class for the n addresses from debut (wrapping), else bus.
    Genre fenetre(uint32_t debut, uint32_t n) const {
        const Genre g = genre(debut);
        for (uint32_t i = 1; i < n; ++i) {
            const Genre h = genre(debut + i);
            if (h.classe != g.classe || h.masque != g.masque) return Genre{Classe::bus, 0};
        }
        return g;
    }

    std::string lire_const(uint16_t a) const {
        const Genre g = genre(a);
        switch (g.classe) {
        case Classe::ram: return M + "[" + h4(a) + "]";
        case Classe::miroir: return M + "[" + h4(a & g.masque) + "]";
        case Classe::rom:
            if (e.present[a]) return h2(e.octet[a]);
            return M + "[" + h4(a) + "]";
        case Classe::bus: break;
        }
        return "static_cast<uint8_t>(" + d.lire + "(" + h4(a) + "))";
    }

    std::string ecrire_const(uint16_t a, const std::string& v) const {
        const Genre g = genre(a);
        switch (g.classe) {
        case Classe::ram: return M + "[" + h4(a) + "] = " + v + ";";
        case Classe::miroir: return M + "[" + h4(a & g.masque) + "] = " + v + ";";
        case Classe::rom: return "";
        case Classe::bus: break;
        }
        return d.ecrire + "(" + h4(a) + ", " + v + ");";
    }

    std::string lire_var(const std::string& ea, Genre g) const {
        switch (g.classe) {
        case Classe::ram:
        case Classe::rom: return M + "[" + ea + "]";
        case Classe::miroir: return M + "[" + ea + " & " + h4(g.masque) + "]";
        case Classe::bus: break;
        }
        return "static_cast<uint8_t>(" + d.lire + "(" + ea + "))";
    }

    std::string ecrire_var(const std::string& ea, Genre g, const std::string& v) const {
        switch (g.classe) {
        case Classe::ram: return M + "[" + ea + "] = " + v + ";";
        case Classe::miroir: return M + "[" + ea + " & " + h4(g.masque) + "] = " + v + ";";
        case Classe::rom: return "(void)" + ea + ";";  // dropped, as the bus drops it
        case Classe::bus: break;
        }
        return d.ecrire + "(" + ea + ", " + v + ");";
    }

    std::string lire(const Acces& x) const { return x.constante ? lire_const(x.adresse) : lire_var("ea", x.genre); }
    std::string ecrire(const Acces& x, const std::string& v) const {
        return x.constante ? ecrire_const(x.adresse, v) : ecrire_var("ea", x.genre, v);
    }

    // The pointer word at zero-page address z (constant), low byte first.
    std::string pointeur_zp(uint8_t z, const char* nom) const {
        return f("const uint8_t lo_ = %s; const uint8_t hi_ = %s; const uint16_t %s = static_cast<uint16_t>(lo_ | hi_ << 8); ",
                 lire_const(z).c_str(), lire_const(static_cast<uint8_t>(z + 1)).c_str(), nom);
    }

    Acces acces(uint16_t a, const Opcode& o) const {
        const uint8_t b1 = e.octet[static_cast<uint16_t>(a + 1)];
        const uint16_t w = static_cast<uint16_t>(b1 | e.octet[static_cast<uint16_t>(a + 2)] << 8);
        Acces x;
        switch (o.mode) {
        case Mode::zp:
        case Mode::zp_relatif:
            x.constante = true;
            x.adresse = b1;
            break;
        case Mode::abs:
            x.constante = true;
            x.adresse = w;
            break;
        case Mode::zp_x:
        case Mode::zp_y:
            x.genre = fenetre(0, 256);
            x.pre = f("const uint16_t ea = static_cast<uint8_t>(%s + %s); ", h2(b1).c_str(),
                      o.mode == Mode::zp_x ? "x" : "y");
            break;
        case Mode::abs_x:
        case Mode::abs_y: {
            const char* i = o.mode == Mode::abs_x ? "x" : "y";
            x.genre = fenetre(w, 256);
            x.pre = f("const uint16_t ea = static_cast<uint16_t>(%s + %s); ", h4(w).c_str(), i);
            if (o.page && (w & 0xFF) != 0) x.penalite = f("((%s ^ ea) >> 8 != 0)", h4(w).c_str());
            break;
        }
        case Mode::ind_zp_x: {
            const Genre zp = fenetre(0, 256);
            x.pre = f("const uint8_t z_ = static_cast<uint8_t>(%s + x); const uint8_t lo_ = %s; "
                      "const uint8_t hi_ = %s; const uint16_t ea = static_cast<uint16_t>(lo_ | hi_ << 8); ",
                      h2(b1).c_str(), lire_var("z_", zp).c_str(),
                      lire_var("static_cast<uint8_t>(z_ + 1)", zp).c_str());
            break;
        }
        case Mode::ind_zp_y:
            x.pre = pointeur_zp(b1, "w_") + "const uint16_t ea = static_cast<uint16_t>(w_ + y); ";
            if (o.page) x.penalite = "((w_ ^ ea) >> 8 != 0)";
            break;
        case Mode::ind_zp:
            x.pre = pointeur_zp(b1, "ea");
            break;
        default:
            throw std::logic_error("mode sans adresse");
        }
        return x;
    }

    std::string nz(const std::string& v) const {
        return "p = static_cast<uint8_t>((p & 0x7D) | rom_nz[" + v + "]);";
    }
    std::string nz_const(uint8_t v) const {
        return f("p = static_cast<uint8_t>((p & 0x7D) | 0x%02X);", (v & 0x80) | (v == 0 ? 0x02 : 0));
    }

    // Control passed to a known address.
    std::string aller(uint32_t cible) {
        cible &= 0xFFFF;
        if (bloc_de[cible] == bloc) return f("goto i_%04X;", cible);
        if (bloc_de[cible] >= 0) {
            autre_bloc = true;
            return "pc = " + h4(cible) + "; goto autre_bloc;";
        }
        vers_repli = true;
        return "pc = " + h4(cible) + "; goto vers_repli;";
    }

    static std::string cycles(unsigned n, const std::string& penalite) {
        if (penalite.empty()) return f("cy += %u;", n);
        return f("cy += %u + %s;", n, penalite.c_str());
    }

    // The instruction at a after its budget test; suite is true when control
    // may run on to a + length.
    std::string corps(uint16_t a, bool& suite) {
        const Opcode& o = OPCODES[e.octet[a]];
        const uint8_t b1 = e.octet[static_cast<uint16_t>(a + 1)];
        const uint16_t w = static_cast<uint16_t>(b1 | e.octet[static_cast<uint16_t>(a + 2)] << 8);
        const uint16_t apres = static_cast<uint16_t>(a + o.longueur);
        suite = true;
        const bool imm = o.mode == Mode::immediat;
        Acces x;
        const bool memoire = !imm && o.mode != Mode::implicite && o.mode != Mode::relatif &&
                             o.mode != Mode::ind_abs && o.mode != Mode::ind_abs_x && o.op != Op::jsr &&
                             o.op != Op::jmp;
        if (memoire) x = acces(a, o);
        const std::string val = imm ? h2(b1) : (memoire ? lire(x) : "");
        std::string c = x.pre;
        const std::string cyc = cycles(o.cycles, x.penalite);

        auto charge = [&](const char* r) {
            if (imm) return f("%s = %s; ", r, h2(b1).c_str()) + nz_const(b1) + " " + cyc;
            return f("%s = %s; ", r, val.c_str()) + nz(r) + " " + cyc;
        };
        auto logique = [&](const char* opr) {
            return "a = static_cast<uint8_t>(a " + std::string(opr) + " " + val + "); " + nz("a") + " " + cyc;
        };
        auto compare = [&](const char* r) {
            return "{ const uint8_t m_ = " + val + "; const uint8_t t_ = static_cast<uint8_t>(" + r +
                   " - m_); p = static_cast<uint8_t>((p & 0x7C) | rom_nz[t_] | (" + r + " >= m_ ? 0x01 : 0)); } " + cyc;
        };
        // Read-modify-write: one read, the operation, one write.
        auto rmw = [&](const std::string& calcul) {
            const std::string w = ecrire(x, "v_");
            return "{ const uint8_t m_ = " + val + "; uint8_t v_; " + calcul + " " + (w.empty() ? "(void)v_;" : w) + " } " + cyc;
        };
        const std::string flags_decalage =
            "p = static_cast<uint8_t>((p & 0x7C) | rom_nz[v_] | c_);";
        auto decalage_a = [&](const std::string& calcul) {
            return "{ const uint8_t m_ = a; uint8_t v_; " + calcul + " a = v_; } " + cyc;
        };
        const std::string asl = "const uint8_t c_ = m_ >> 7; v_ = static_cast<uint8_t>(m_ << 1); " + flags_decalage;
        const std::string lsr = "const uint8_t c_ = m_ & 1; v_ = static_cast<uint8_t>(m_ >> 1); " + flags_decalage;
        const std::string rol =
            "const uint8_t c_ = m_ >> 7; v_ = static_cast<uint8_t>(m_ << 1 | (p & 1)); " + flags_decalage;
        const std::string ror =
            "const uint8_t c_ = m_ & 1; v_ = static_cast<uint8_t>(m_ >> 1 | (p & 1) << 7); " + flags_decalage;
        auto empiler = [&](const std::string& v) { return M + "[0x0100 | s] = " + v + "; s = static_cast<uint8_t>(s - 1); "; };
        auto depiler = [&](const char* r) {
            return std::string("s = static_cast<uint8_t>(s + 1); ") + r + " = " + M + "[0x0100 | s]; ";
        };
        auto branche = [&](const std::string& condition, uint16_t depuis, int8_t dep, unsigned base) {
            const uint16_t cible = static_cast<uint16_t>(depuis + dep);
            const unsigned pris = base + 1 + (((cible ^ depuis) >> 8) != 0);
            return "if (" + condition + ") { " + f("cy += %u; ", pris) + aller(cible) + " } " + f("cy += %u;", base);
        };

        switch (o.op) {
        case Op::lda: return c + charge("a");
        case Op::ldx: return c + charge("x");
        case Op::ldy: return c + charge("y");
        case Op::sta: return c + ecrire(x, "a") + " " + cyc;
        case Op::stx: return c + ecrire(x, "x") + " " + cyc;
        case Op::sty: return c + ecrire(x, "y") + " " + cyc;
        case Op::stz: return c + ecrire(x, "0") + " " + cyc;
        case Op::ora: return c + logique("|");
        case Op::and_: return c + logique("&");
        case Op::eor: return c + logique("^");
        case Op::adc: return c + "cy += " + cyc.substr(6, cyc.size() - 7) + " + rom_adc(a, p, " + val + ");";
        case Op::sbc: return c + "cy += " + cyc.substr(6, cyc.size() - 7) + " + rom_sbc(&a, &p, " + val + ");";
        case Op::cmp: return c + compare("a");
        case Op::cpx: return c + compare("x");
        case Op::cpy: return c + compare("y");
        case Op::bit:
            return c + "{ const uint8_t m_ = " + val +
                   "; p = static_cast<uint8_t>((p & 0x3D) | (m_ & 0xC0) | ((a & m_) == 0 ? 0x02 : 0)); } " + cyc;
        case Op::bit_imm:
            return "p = static_cast<uint8_t>((p & 0xFD) | ((a & " + h2(b1) + ") == 0 ? 0x02 : 0)); " + cyc;
        case Op::asl: return c + rmw(asl);
        case Op::lsr: return c + rmw(lsr);
        case Op::rol: return c + rmw(rol);
        case Op::ror: return c + rmw(ror);
        case Op::asl_a: return decalage_a(asl);
        case Op::lsr_a: return decalage_a(lsr);
        case Op::rol_a: return decalage_a(rol);
        case Op::ror_a: return decalage_a(ror);
        case Op::inc: return c + rmw("v_ = static_cast<uint8_t>(m_ + 1); " + nz("v_"));
        case Op::dec: return c + rmw("v_ = static_cast<uint8_t>(m_ - 1); " + nz("v_"));
        case Op::inc_a: return "a = static_cast<uint8_t>(a + 1); " + nz("a") + " " + cyc;
        case Op::dec_a: return "a = static_cast<uint8_t>(a - 1); " + nz("a") + " " + cyc;
        case Op::tsb:
            return c + rmw("p = static_cast<uint8_t>((p & 0xFD) | ((a & m_) == 0 ? 0x02 : 0)); v_ = static_cast<uint8_t>(m_ | a);");
        case Op::trb:
            return c + rmw("p = static_cast<uint8_t>((p & 0xFD) | ((a & m_) == 0 ? 0x02 : 0)); v_ = static_cast<uint8_t>(m_ & ~a);");
        case Op::rmb:
            return c + rmw(f("v_ = static_cast<uint8_t>(m_ & 0x%02X);", ~(1u << ((e.octet[a] >> 4) & 7)) & 0xFF));
        case Op::smb:
            return c + rmw(f("v_ = static_cast<uint8_t>(m_ | 0x%02X);", 1u << ((e.octet[a] >> 4) & 7)));
        case Op::inx: return "x = static_cast<uint8_t>(x + 1); " + nz("x") + " " + cyc;
        case Op::iny: return "y = static_cast<uint8_t>(y + 1); " + nz("y") + " " + cyc;
        case Op::dex: return "x = static_cast<uint8_t>(x - 1); " + nz("x") + " " + cyc;
        case Op::dey: return "y = static_cast<uint8_t>(y - 1); " + nz("y") + " " + cyc;
        case Op::tax: return "x = a; " + nz("x") + " " + cyc;
        case Op::tay: return "y = a; " + nz("y") + " " + cyc;
        case Op::txa: return "a = x; " + nz("a") + " " + cyc;
        case Op::tya: return "a = y; " + nz("a") + " " + cyc;
        case Op::tsx: return "x = s; " + nz("x") + " " + cyc;
        case Op::txs: return "s = x; " + cyc;
        case Op::clc: return "p &= 0xFE; " + cyc;
        case Op::sec: return "p |= 0x01; " + cyc;
        case Op::cli: return "p &= 0xFB; " + cyc;
        case Op::sei: return "p |= 0x04; " + cyc;
        case Op::clv: return "p &= 0xBF; " + cyc;
        case Op::cld: return "p &= 0xF7; " + cyc;
        case Op::sed: return "p |= 0x08; " + cyc;
        case Op::pha: return empiler("a") + cyc;
        case Op::phx: return empiler("x") + cyc;
        case Op::phy: return empiler("y") + cyc;
        case Op::php: return empiler("static_cast<uint8_t>(p | 0x30)") + cyc;
        case Op::pla: return depiler("a") + nz("a") + " " + cyc;
        case Op::plx: return depiler("x") + nz("x") + " " + cyc;
        case Op::ply: return depiler("y") + nz("y") + " " + cyc;
        case Op::plp: return depiler("p") + "p |= 0x30; " + cyc;
        case Op::nop: return cyc;
        case Op::jmp:
            suite = false;
            return cyc + " " + aller(w);
        case Op::jsr:
            suite = false;
            return M + "[0x0100 | s] = " + h2(static_cast<uint16_t>(a + 2) >> 8) + "; " + M +
                   "[0x0100 | static_cast<uint8_t>(s - 1)] = " + h2(static_cast<uint16_t>(a + 2)) +
                   "; s = static_cast<uint8_t>(s - 2); " + cyc + " " + aller(w);
        case Op::rts:
            suite = false;
            return "{ const uint8_t lo_ = " + M + "[0x0100 | static_cast<uint8_t>(s + 1)]; const uint8_t hi_ = " + M +
                   "[0x0100 | static_cast<uint8_t>(s + 2)]; s = static_cast<uint8_t>(s + 2); "
                   "pc = static_cast<uint16_t>((lo_ | hi_ << 8) + 1); } " + cyc + " goto repartition;";
        case Op::rti:
            suite = false;
            return "{ s = static_cast<uint8_t>(s + 1); p = static_cast<uint8_t>(" + M +
                   "[0x0100 | s] | 0x30); s = static_cast<uint8_t>(s + 1); const uint8_t lo_ = " + M +
                   "[0x0100 | s]; s = static_cast<uint8_t>(s + 1); const uint8_t hi_ = " + M +
                   "[0x0100 | s]; pc = static_cast<uint16_t>(lo_ | hi_ << 8); } " + cyc + " goto repartition;";
        case Op::jmp_ind:
            suite = false;
            return "{ const uint8_t lo_ = " + lire_const(w) + "; const uint8_t hi_ = " +
                   lire_const(static_cast<uint16_t>(w + 1)) + "; pc = static_cast<uint16_t>(lo_ | hi_ << 8); } " + cyc +
                   " goto repartition;";
        case Op::jmp_ind_x: {
            suite = false;
            const Genre g = fenetre(w, 257);
            return "{ const uint16_t q_ = static_cast<uint16_t>(" + h4(w) + " + x); const uint8_t lo_ = " +
                   lire_var("q_", g) + "; const uint8_t hi_ = " + lire_var("static_cast<uint16_t>(q_ + 1)", g) +
                   "; pc = static_cast<uint16_t>(lo_ | hi_ << 8); } " + cyc + " goto repartition;";
        }
        case Op::branche: {
            const std::string cond = f("(p & 0x%02X) == 0x%02X", o.masque, o.valeur);
            return branche(cond, apres, static_cast<int8_t>(b1), o.cycles);
        }
        case Op::bra:
            suite = false;
            {
                const uint16_t cible = static_cast<uint16_t>(apres + static_cast<int8_t>(b1));
                return f("cy += %u; ", 3u + (((cible ^ apres) >> 8) != 0)) + aller(cible);
            }
        case Op::bbr:
        case Op::bbs: {
            const unsigned bit = 1u << ((e.octet[a] >> 4) & 7);
            const std::string cond = f("%s(m_ & 0x%02X)", o.op == Op::bbr ? "!" : "", bit);
            return "{ const uint8_t m_ = " + val + "; " +
                   branche(cond, apres, static_cast<int8_t>(e.octet[static_cast<uint16_t>(a + 2)]), o.cycles) + " }";
        }
        case Op::brk:
        case Op::indefini:
            break;
        }
        throw std::logic_error("opcode non traduit");
    }

    std::string ranger() const {
        return d.cpu + ".a = a; " + d.cpu + ".x = x; " + d.cpu + ".y = y; " + d.cpu + ".s = s; " + d.cpu + ".p = p; " +
               d.cpu + ".pc = pc; " + d.cpu + ".cycles = cy;";
    }
    std::string charger() const {
        return "a = " + d.cpu + ".a; x = " + d.cpu + ".x; y = " + d.cpu + ".y; s = " + d.cpu + ".s; p = " + d.cpu +
               ".p; pc = " + d.cpu + ".pc; cy = " + d.cpu + ".cycles;";
    }
    std::string budget(const char* limite = "limite") const {
        const std::string borne = std::string(" if (") + limite + " < budget) budget = " + limite + ";";
        if (d.interruption == Interruption::fenetre_irq) return "budget = " + d.debut_fenetre + "(" + d.tic + ");" + borne;
        return "budget = " + d.prochaine + ";" + borne;
    }

    std::string entree_interruption(uint16_t vecteur) const {
        return M + "[0x0100 | s] = static_cast<uint8_t>(pc >> 8); " + M +
               "[0x0100 | static_cast<uint8_t>(s - 1)] = static_cast<uint8_t>(pc); " + M +
               "[0x0100 | static_cast<uint8_t>(s - 2)] = static_cast<uint8_t>((p & 0xEF) | 0x20);\n"
               "    s = static_cast<uint8_t>(s - 3); p = static_cast<uint8_t>((p & 0xF7) | 0x04); cy += 7; pc = " +
               h4(vecteur) + ";\n";
    }

    // The exit handler: limit first, then the machine's interrupt rule.
    std::string sortie() const {
        std::string s = "sortie:\n    if (cy >= limite) { " + ranger() + " return 0; }\n";
        const uint16_t vecteur = mot(e, d.vecteur_interruption);
        if (d.interruption == Interruption::fenetre_irq) {
            const std::string fin = d.fin_fenetre.empty() ? d.debut_fenetre + "(" + d.tic + ") + " + d.duree_fenetre
                                                          : d.fin_fenetre + "(" + d.tic + ")";
            s += "    if (cy >= " + fin + ") {\n        ++" + d.tic +
                 ";\n        " + budget() + "\n        goto repartition;\n    }\n";
            // The step leaves the tick, so taking the budget again gives the
            // same value; it keeps the budget from living across the call.
            s += "    if (p & 0x04) {\n        " + ranger() + "\n        " + d.interpreteur + "();\n        " + charger() +
                 "\n        " + budget() + "\n        goto repartition;\n    }\n";
            s += "    " + entree_interruption(vecteur) + "    goto repartition;\n";
        } else {
            s += "    " + d.prochaine + " += " + d.periode + ";\n    " + entree_interruption(vecteur) + "    " + budget() +
                 "\n    goto repartition;\n";
        }
        return s;
    }
};

const char* const ROUTINES =
    "// N and Z of a result byte.\n"
    "constexpr struct TableNz {\n"
    "    uint8_t v[256];\n"
    "    constexpr TableNz() : v{} { for (int i = 0; i < 256; ++i) v[i] = static_cast<uint8_t>((i & 0x80) | (i == 0 ? 0x02 : 0)); }\n"
    "    constexpr uint8_t operator[](uint8_t i) const { return v[i]; }\n"
    "} rom_nz;\n\n"
    "// SBC by the core's rule on the chunk's A and P; the result is the decimal\n"
    "// extra cycle.\n"
    "[[gnu::always_inline]] inline int rom_sbc(uint8_t* a_, uint8_t* p_, unsigned m) {\n"
    "    const int a = *a_, p = *p_;\n"
    "    m &= 0xFF;\n"
    "    if (!(p & 0x08)) {\n"
    "        const unsigned r = static_cast<unsigned>(a) + (m ^ 0xFF) + (p & 1);\n"
    "        const uint8_t v = static_cast<uint8_t>(r);\n"
    "        *a_ = v;\n"
    "        *p_ = static_cast<uint8_t>((p & 0x3C) | (v & 0x80) | (((a ^ r) & (a ^ m) & 0x80) ? 0x40 : 0) |\n"
    "                                   (v == 0 ? 0x02 : 0) | (r > 0xFF ? 1 : 0));\n"
    "        return 0;\n"
    "    }\n"
    "    const int b = 1 - (p & 1);\n"
    "    const int mm = static_cast<int>(m);\n"
    "    const int bin = a - mm - b;\n"
    "    int lo = (a & 0x0F) - (mm & 0x0F) - b;\n"
    "    int hi = (a & 0xF0) - (mm & 0xF0);\n"
    "    if (lo & 0x10) { lo -= 6; hi -= 0x10; }\n"
    "    if (hi & 0x100) hi -= 0x60;\n"
    "    const uint8_t v = static_cast<uint8_t>((hi | (lo & 0x0F)) & 0xFF);\n"
    "    *a_ = v;\n"
    "    *p_ = static_cast<uint8_t>((p & 0x3C) | (v & 0x80) | (((a ^ bin) & (a ^ mm) & 0x80) ? 0x40 : 0) |\n"
    "                               (v == 0 ? 0x02 : 0) | ((bin & 0x100) ? 0 : 1));\n"
    "    return 1;\n"
    "}\n\n"
    "// ADC by the core's rule; the result is the decimal extra cycle.\n"
    "[[gnu::always_inline]] inline int rom_adc(uint8_t& a, uint8_t& p, unsigned m) {\n"
    "    m &= 0xFF;\n"
    "    const unsigned c = p & 1;\n"
    "    const unsigned bin = a + m + c;\n"
    "    const uint8_t v = ((~(a ^ m) & (a ^ bin)) & 0x80) ? 0x40 : 0;\n"
    "    uint8_t r, retenue;\n"
    "    int extra = 0;\n"
    "    if (p & 0x08) {\n"
    "        unsigned lo = (a & 0x0F) + (m & 0x0F) + c;\n"
    "        unsigned hi = (a & 0xF0) + (m & 0xF0);\n"
    "        if (lo > 9) { lo += 6; hi += 0x10; }\n"
    "        if (hi > 0x90) { hi += 0x60; retenue = 1; } else { retenue = 0; }\n"
    "        r = static_cast<uint8_t>((lo & 0x0F) | (hi & 0xF0));\n"
    "        extra = 1;\n"
    "    } else {\n"
    "        retenue = bin > 0xFF;\n"
    "        r = static_cast<uint8_t>(bin);\n"
    "    }\n"
    "    a = r;\n"
    "    p = static_cast<uint8_t>((p & 0x3C) | (r & 0x80) | v | (r == 0 ? 0x02 : 0) | retenue);\n"
    "    return extra;\n"
    "}\n";

std::string entete_fichier(const Description& d, const std::string& origine, const char* quoi) {
    return "// Generated by the 65C02 translator (translated/generateur) for the machine " + d.nom + " from " + origine +
           ": " + quoi + ". Do not edit; change the generator or the description.\n#include <cstdint>\n\n#include \"" +
           d.entete + "\"\n\nnamespace " + d.espace + " {\n\n";
}

std::string bloc_vide(const Description& d, int k) {
    return f("int %sbloc_%d(uint64_t limite) {\n    if (%straduite(%s.pc)) return 1;\n    return %s(limite);\n}\n",
             d.prefixe.c_str(), k, d.prefixe.c_str(), d.cpu.c_str(), d.repli.c_str());
}

std::string fichier_bloc(const Description& d, const Espace& e, const std::vector<int>& bloc_de,
                         const std::vector<uint16_t>& departs, int k, const std::string& origine) {
    std::string s = entete_fichier(d, origine, f("chunk %d", k).c_str());
    if (departs.empty()) return s + bloc_vide(d, k) + "\n}  // namespace " + d.espace + "\n";
    Emetteur em{d, e, bloc_de, k, d.memoire};
    std::string corps;
    for (size_t i = 0; i < departs.size(); ++i) {
        const uint16_t a = departs[i];
        corps += f("i_%04X:\n    if (cy >= budget) { pc = 0x%04X; goto sortie; }\n", a, a);
        for (const Crochet& c : d.crochets)
            if (c.adresse == a)
                corps += c.registres ? "    pc = " + h4(a) + "; " + em.ranger() + " " + c.fonction + "(); " + em.charger() + "\n"
                                     : "    " + c.fonction + "();\n";
        bool suite = false;
        corps += "    { " + em.corps(a, suite) + " }\n";
        if (suite) {
            const uint16_t apres = static_cast<uint16_t>(a + OPCODES[e.octet[a]].longueur);
            if (i + 1 >= departs.size() || departs[i + 1] != apres) corps += "    " + em.aller(apres) + "\n";
        }
    }
    s += "namespace {\n\n";
    s += ROUTINES;
    s += "\n}  // namespace\n\n";
    // The limit lives in memory: only the exit handler and the fallback read
    // it, and held in a register for the whole call it pushes the budget or
    // A, which every instruction uses, out to the stack.
    s += f("int %sbloc_%d(uint64_t limite_appel) {\n    const volatile uint64_t limite = limite_appel;\n", d.prefixe.c_str(), k);
    s += "    uint8_t a = " + d.cpu + ".a, x = " + d.cpu + ".x, y = " + d.cpu + ".y, s = " + d.cpu + ".s, p = " + d.cpu +
         ".p;\n    uint16_t pc = " + d.cpu + ".pc;\n    uint64_t cy = " + d.cpu + ".cycles;\n    uint64_t budget;\n    " +
         em.budget("limite_appel") + "\n";
    s += "repartition:\n    switch (pc) {\n";
    for (uint16_t a : departs) s += f("    case 0x%04X: goto i_%04X;\n", a, a);
    s += "    default: goto dehors;\n    }\n";
    s += corps;
    s += em.sortie();
    // A start of another chunk is where the routing table names a chunk.
    s += "dehors:\n    " + em.ranger() + "\n    if (" + d.prefixe + "bloc_par_pc[pc] != 255) return 1;\n    goto repli;\n";
    if (em.autre_bloc) s += "autre_bloc:\n    " + em.ranger() + "\n    return 1;\n";
    if (em.vers_repli) s += "vers_repli:\n    " + em.ranger() + "\n";
    s += "repli:\n    if (!" + d.repli + "(limite)) return 0;\n    " + em.charger() + "\n    " + em.budget() +
         "\n    goto repartition;\n}\n";
    s += "\n}  // namespace " + d.espace + "\n";
    return s;
}

std::string fichier_repartiteur(const Description& d, const std::vector<uint16_t>& departs,
                                const std::vector<int>& blocs, uint64_t empreinte, const std::string& origine) {
    std::vector<uint8_t> bitmap(8192, 0), par_pc(65536, 255);
    for (size_t j = 0; j < departs.size(); ++j) {
        bitmap[departs[j] >> 3] = static_cast<uint8_t>(bitmap[departs[j] >> 3] | 1u << (departs[j] & 7));
        par_pc[departs[j]] = static_cast<uint8_t>(blocs[j]);
    }
    const std::string& x = d.prefixe;
    std::string s = entete_fichier(d, origine, "dispatcher");
    s += "const uint8_t " + x + "traduites[8192] = {";
    for (size_t i = 0; i < bitmap.size(); ++i) s += (i % 32 ? "" : "\n    ") + std::to_string(bitmap[i]) + ",";
    s += "\n};\n\nconst uint8_t " + x + "bloc_par_pc[65536] = {";
    for (size_t i = 0; i < par_pc.size(); ++i) s += (i % 32 ? "" : "\n    ") + std::to_string(par_pc[i]) + ",";
    s += "\n};\n\nconst FonctionBloc " + x + "blocs[" + std::to_string(d.nb_blocs) + "] = {";
    for (int k = 0; k < d.nb_blocs; ++k) s += (k ? ", " : "") + x + "bloc_" + std::to_string(k);
    s += "};\n";
    s += "const int " + x + "traduction_presente = " + (departs.empty() ? "0" : "1") + ";\n";
    s += "const uint64_t " + x + "empreinte_traduite = " + f("0x%016llXULL", static_cast<unsigned long long>(departs.empty() ? 0 : empreinte)) + ";\n\n";
    s += "int " + x + "traduite(uint16_t adresse) { return (" + x + "traduites[adresse >> 3] >> (adresse & 7)) & 1; }\n\n";
    s += "int " + x + "executer(uint64_t limite) {\n    for (;;) {\n        const uint8_t c = " + x + "bloc_par_pc[" + d.cpu +
         ".pc];\n        if (c != 255) {\n            if (" + x + "blocs[c](limite)) continue;\n            return 0;\n        }\n        if (!" +
         d.repli + "(limite)) return 0;\n    }\n}\n";
    s += "\n}  // namespace " + d.espace + "\n";
    return s;
}

}  // namespace

uint64_t empreinte(const Description& d, const Espace& e) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint32_t a = d.empreinte_debut; a <= d.empreinte_fin; ++a) {
        h ^= e.octet[a];
        h *= 0x100000001b3ULL;
    }
    return h;
}

Traduction traduire(const Description& d, const Espace& e, const std::vector<uint16_t>& departs,
                    const std::string& origine) {
    for (uint32_t a = 0x0000; a <= 0x01FF; ++a)
        if (classe_de(d, a) != Classe::ram) throw std::runtime_error("pages 0 et 1 : la description doit les donner en RAM");
    Traduction t;
    t.departs = departs;
    t.blocs = decouper(departs.size(), d.nb_blocs);
    t.empreinte = empreinte(d, e);
    std::vector<int> bloc_de(0x10000, -1);
    for (size_t j = 0; j < departs.size(); ++j) bloc_de[departs[j]] = t.blocs[j];
    for (int k = 0; k < d.nb_blocs; ++k) {
        std::vector<uint16_t> miens;
        for (size_t j = 0; j < departs.size(); ++j)
            if (t.blocs[j] == k) miens.push_back(departs[j]);
        t.fichiers.push_back({d.prefixe + "bloc_" + std::to_string(k) + ".cpp", fichier_bloc(d, e, bloc_de, miens, k, origine)});
    }
    t.fichiers.push_back({d.prefixe + "repartiteur.cpp", fichier_repartiteur(d, departs, t.blocs, t.empreinte, origine)});
    return t;
}

}  // namespace traducteur
