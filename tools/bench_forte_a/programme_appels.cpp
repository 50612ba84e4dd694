// Writes the calls program of the Forte A benchmark: a ROM image made of
// subroutines of 8 to 40 instructions ending in RTS, about one JSR every 14
// instructions, laid out so that the translation's first chunk holds the
// shared routines and the other chunks call into it, as the real program's
// census has it. A main loop near the top calls the outer routines for ever;
// the IRQ handler counts ticks.
//   programme_appels GRAINE IMAGE RACINES
// The call graph is acyclic (a routine calls only lower ones), so every call
// returns; the counts it prints are per turn of the main loop.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "essais_fichiers.h"

namespace {

constexpr int BLOCS = 8;
constexpr uint32_t DEBUT = 0x5E51;
constexpr uint32_t FIN = 0xFFF9;  // vectors above
constexpr int NB_PRINCIPALES = 160;  // JSRs of the main loop
constexpr int HAUTEUR_MAX = 6;

// The machine description reads root words at these addresses: they stay
// data, each pointing at the first routine.
constexpr uint16_t TABLES[] = {0x7799, 0x77B7, 0x83EE, 0x83F0, 0x83F2, 0x83F4, 0x83F6,
                               0x83F8, 0xDACF, 0xDAD5, 0xDAD9, 0xDAE7, 0xDAED};

uint64_t etat_alea = 1;
uint32_t tirer(uint32_t n) {
    etat_alea ^= etat_alea << 13;
    etat_alea ^= etat_alea >> 7;
    etat_alea ^= etat_alea << 17;
    return static_cast<uint32_t>((etat_alea >> 11) % n);
}

struct Instr {
    std::vector<uint8_t> octets;  // a JSR's target is filled in later
    int appel = -1;               // index of the called routine, JSR only
    bool jsr = false;
};

struct Routine {
    std::vector<Instr> corps;
    uint32_t adresse = 0;
    int premier = 0;  // index of its first instruction among all starts
    int bloc = 0, hauteur = 0;
    uint32_t taille() const {
        uint32_t t = 0;
        for (const Instr& i : corps) t += static_cast<uint32_t>(i.octets.size());
        return t;
    }
};

// One ordinary instruction: loads, stores and ALU work on RAM, no I/O, no
// decimal mode.
Instr ordinaire() {
    const uint8_t zp = static_cast<uint8_t>(tirer(0x80));
    const uint8_t im = static_cast<uint8_t>(tirer(256));
    const uint16_t ram = static_cast<uint16_t>(0x0200 + tirer(0x0D00));
    const uint8_t lo = static_cast<uint8_t>(ram), hi = static_cast<uint8_t>(ram >> 8);
    switch (tirer(20)) {
    case 0: return {{0xA9, im}};              // LDA #
    case 1: return {{0xA5, zp}};              // LDA zp
    case 2: return {{0x85, zp}};              // STA zp
    case 3: return {{0xAD, lo, hi}};          // LDA abs
    case 4: return {{0x8D, lo, hi}};          // STA abs
    case 5: return {{0x69, im}};              // ADC #
    case 6: return {{0x29, im}};              // AND #
    case 7: return {{0x05, zp}};              // ORA zp
    case 8: return {{0x49, im}};              // EOR #
    case 9: return {{0xC9, im}};              // CMP #
    case 10: return {{0xE8}};                 // INX
    case 11: return {{0xC8}};                 // INY
    case 12: return {{0xAA}};                 // TAX
    case 13: return {{0xA8}};                 // TAY
    case 14: return {{0xE6, zp}};             // INC zp
    case 15: return {{0x4A}};                 // LSR A
    case 16: return {{0xB5, zp}};             // LDA zp,X
    case 17: return {{0xB9, 0x00, 0x03}};     // LDA 0x0300,Y
    case 18: return {{0x18}};                 // CLC
    default: return {{0xA6, zp}};             // LDX zp
    }
}

bool reserve(uint32_t a) {
    for (uint16_t t : TABLES)
        if (a == t || a == t + 1u) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage : programme_appels GRAINE IMAGE RACINES\n");
        return 2;
    }
    const uint64_t graine = std::strtoull(argv[1], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1;

    // The routines' shapes: where the JSRs fall and the forward branches.
    // Those of the first chunk are short, many of them leaves; the chunk's
    // size follows from the total, so the shapes are drawn again until the
    // two agree.
    std::vector<Routine> routines;
    int instructions = 0, total = 0, par_bloc = 0;
    const int principal = 4 + NB_PRINCIPALES + 1 + 4;  // reset, main loop, handler
    const uint32_t place = FIN - DEBUT - 1400;          // room for them and the gaps
    for (int premier = 2500, essai = 0; essai < 10 && premier != par_bloc; ++essai) {
        if (par_bloc) premier = par_bloc;
        etat_alea = graine;
        routines.clear();
        instructions = 0;
        for (uint32_t octets = 0;;) {
            Routine r;
            const int n = 8 + static_cast<int>(tirer(instructions < premier ? 9 : 33));
            for (int i = 0; i + 1 < n; ++i) {
                if (tirer(14) == 0) {
                    Instr j{{0x20, 0, 0}};
                    j.jsr = true;
                    r.corps.push_back(j);
                } else if (i + 4 < n && tirer(8) == 0) {
                    // A forward branch over the next one or two instructions.
                    static const uint8_t conditions[] = {0xD0, 0xF0, 0x90, 0xB0, 0x10, 0x30};
                    r.corps.push_back({{conditions[tirer(6)], 0}});
                } else {
                    r.corps.push_back(ordinaire());
                }
            }
            r.corps.push_back({{0x60}});  // RTS
            if (octets + r.taille() > place) break;
            octets += r.taille();
            instructions += static_cast<int>(r.corps.size());
            routines.push_back(std::move(r));
        }
        total = instructions + principal;
        par_bloc = (total + BLOCS - 1) / BLOCS;
    }

    // Layout, every routine whole between the reserved words.
    uint32_t a = DEBUT;
    int index = 0;
    for (Routine& r : routines) {
        for (uint32_t b = a; b < a + r.taille(); ++b)
            if (reserve(b)) {
                a = b + 1;
                b = a - 1;
            }
        r.adresse = a;
        r.premier = index;
        r.bloc = index / par_bloc;
        a += r.taille();
        index += static_cast<int>(r.corps.size());
    }

    // Heights: the first chunk's routines call leaves only, the others spread
    // above them. A JSR goes to a lower routine: from the first chunk
    // mostly within it, from the others mostly into the first.
    for (Routine& r : routines) {
        bool appelle = false;
        for (const Instr& i : r.corps) appelle |= i.jsr;
        if (!appelle) r.hauteur = 0;
        else if (r.bloc == 0) r.hauteur = 1;
        else r.hauteur = 1 + static_cast<int>(tirer(HAUTEUR_MAX));
    }
    std::vector<std::vector<int>> par_bloc_hauteur(BLOCS * (HAUTEUR_MAX + 1));
    for (size_t k = 0; k < routines.size(); ++k)
        par_bloc_hauteur[routines[k].bloc * (HAUTEUR_MAX + 1) + routines[k].hauteur].push_back(static_cast<int>(k));
    // A height below sous first, each alike, then a routine of it.
    auto choisir = [&](int bloc, int sous) {
        std::vector<int> hauteurs;
        for (int h = 0; h < sous; ++h)
            if (!par_bloc_hauteur[bloc * (HAUTEUR_MAX + 1) + h].empty()) hauteurs.push_back(h);
        if (hauteurs.empty()) return -1;
        const auto& l = par_bloc_hauteur[bloc * (HAUTEUR_MAX + 1) + hauteurs[tirer(static_cast<uint32_t>(hauteurs.size()))]];
        return l[tirer(static_cast<uint32_t>(l.size()))];
    };
    int statiques = 0, statiques_dehors = 0;
    for (Routine& r : routines) {
        int position = r.premier;
        for (Instr& i : r.corps) {
            const int bloc = position++ / par_bloc;
            if (!i.jsr) continue;
            int cible_bloc;
            const uint32_t t = tirer(100);
            if (bloc == 0) cible_bloc = t < 85 ? 0 : 1 + static_cast<int>(tirer(BLOCS - 1));
            else cible_bloc = t < 92 ? 0 : (t < 95 ? bloc : static_cast<int>(tirer(BLOCS)));
            int c = choisir(cible_bloc, r.hauteur);
            if (c < 0) c = choisir(0, r.hauteur);
            i.appel = c;
            ++statiques;
            statiques_dehors += routines[c].bloc != bloc;
        }
    }
    // Forward branches: over one or two following instructions, none a JSR
    // or the RTS, so that every call is made on every pass.
    for (Routine& r : routines)
        for (size_t k = 0; k < r.corps.size(); ++k) {
            Instr& i = r.corps[k];
            if (i.jsr || i.octets.size() != 2 || (i.octets[0] & 0x1F) != 0x10) continue;
            size_t saut = 1 + tirer(2), d = 0, m = 1;
            for (; m <= saut && k + m + 1 < r.corps.size() && !r.corps[k + m].jsr; ++m) d += r.corps[k + m].octets.size();
            i.octets[1] = static_cast<uint8_t>(d);
        }

    // Cost of one call of each routine (routines only call earlier heights).
    std::vector<int> ordre(routines.size());
    for (size_t k = 0; k < ordre.size(); ++k) ordre[k] = static_cast<int>(k);
    std::sort(ordre.begin(), ordre.end(), [&](int x, int y) { return routines[x].hauteur < routines[y].hauteur; });
    std::vector<double> instr(routines.size()), appels(routines.size()), traversees(routines.size());
    for (int k : ordre) {
        const Routine& r = routines[k];
        instr[k] = static_cast<double>(r.corps.size());
        int position = r.premier;
        for (const Instr& i : r.corps) {
            const int bloc = position++ / par_bloc;
            if (!i.jsr) continue;
            instr[k] += instr[i.appel];
            appels[k] += 1 + appels[i.appel];
            traversees[k] += traversees[i.appel] + (routines[i.appel].bloc != bloc ? 2 : 0);
        }
    }

    // The main loop's callees: outer routines of every chunk but the first.
    std::vector<int> hautes;
    for (size_t k = 0; k < routines.size(); ++k)
        if (routines[k].bloc > 0 && routines[k].hauteur >= 3) hautes.push_back(static_cast<int>(k));
    if (hautes.empty()) return 1;

    std::string m(65536, '\0');
    for (const Routine& r : routines) {
        uint32_t p = r.adresse;
        for (const Instr& i : r.corps) {
            std::vector<uint8_t> o = i.octets;
            if (i.jsr) {
                o[1] = static_cast<uint8_t>(routines[i.appel].adresse);
                o[2] = static_cast<uint8_t>(routines[i.appel].adresse >> 8);
            }
            for (uint8_t b : o) m[p++] = static_cast<char>(b);
        }
    }
    for (uint16_t t : TABLES) {
        m[t] = static_cast<char>(routines[0].adresse);
        m[t + 1u] = static_cast<char>(routines[0].adresse >> 8);
    }
    // Reset, main loop, handler, all past the last routine.
    std::string racines;
    auto racine = [&](uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%04X\n", v);
        racines += t;
    };
    for (const Routine& r : routines) racine(r.adresse);
    uint32_t p = a;
    auto poser = [&](std::initializer_list<uint8_t> o) {
        for (uint8_t b : o) m[p++] = static_cast<char>(b);
    };
    const uint32_t reset = p;
    poser({0xA2, 0xFF, 0x9A, 0xD8, 0x58});  // LDX #$FF; TXS; CLD; CLI
    const uint32_t boucle = p;
    double tour_instr = 1, tour_appels = 0, tour_traversees = 0;
    const int bloc_boucle = (instructions + 4) / par_bloc;
    for (int j = 0; j < NB_PRINCIPALES; ++j) {
        const int c = hautes[tirer(static_cast<uint32_t>(hautes.size()))];
        poser({0x20, static_cast<uint8_t>(routines[c].adresse), static_cast<uint8_t>(routines[c].adresse >> 8)});
        tour_instr += 1 + instr[c];
        tour_appels += 1 + appels[c];
        tour_traversees += traversees[c] + (routines[c].bloc != bloc_boucle ? 2 : 0);
    }
    poser({0x4C, static_cast<uint8_t>(boucle), static_cast<uint8_t>(boucle >> 8)});
    const uint32_t irq = p;
    poser({0x48, 0xE6, 0xF0, 0x68, 0x40});  // PHA; INC $F0; PLA; RTI
    if (p > FIN + 1) return 1;
    racine(reset);
    racine(irq);
    m[0xFFFA] = m[0xFFFC] = static_cast<char>(reset);
    m[0xFFFB] = m[0xFFFD] = static_cast<char>(reset >> 8);
    m[0xFFFE] = static_cast<char>(irq);
    m[0xFFFF] = static_cast<char>(irq >> 8);

    std::printf("programme_appels : %zu routines, %d instructions, %d JSR (%d vers un autre bloc), 0x%04X-0x%04X\n",
                routines.size(), total, statiques, statiques_dehors, DEBUT, p - 1);
    std::printf("  par tour : %.0f instructions, %.0f appels, %.0f traversees de bloc (%.0f %% des appels), une tous les %.1f instructions\n",
                tour_instr, tour_appels, tour_traversees, 50.0 * tour_traversees / tour_appels, tour_instr / tour_traversees);
    return essais::ecrire_fichier(argv[2], m.data(), m.size()) && essais::ecrire_fichier(argv[3], racines.data(), racines.size()) ? 0 : 1;
}
