// Runs the stand-in Par Excellence firmware on the 65C02 core over a bus of
// its own (latch, board, buttons, LED on-time, IRQ windows of 600 Hz) and
// drives it the way the Par Excellence module does: same press timings, LED
// measure and classes, RAM cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu65c02.h"
#include "regles.h"

namespace {

using regles::Coup;
using regles::Echiquier;

// Simulates the computer around the 65C02 core and plays chess on it through its buttons, board
// squares and LEDs. The hardware state lives in the static members of Bus, and the machine's time
// advances through courir_jusqua, which also delivers the IRQs; the press and measure helpers are
// built on it. The fixture chains these helpers into level search, option switching, position
// set-up and reply reading, and the tests check the result in RAM and on the LEDs. allumer has to
// run first, because it loads the ROM and resets the processor and the tick that are shared by all
// these functions.
struct Bus {
    static inline uint8_t mem[65536];
    // Bits 0 to 3 select a line, bits 4 and 5 enable the rank and file LEDs when low, and bit 7 is
    // read back through file a.
    static inline uint8_t verrou;
    static inline uint8_t boutons;
    static inline int case_pressee = -1;
    // Lit time in cycles: entries 0 to 7 for the ranks, 8 to 15 for the files.
    static inline uint64_t cumul[16];
    static inline uint64_t horodatage;
    static inline cpu65c02::EtatCpu cpu;
    static inline int32_t cpu_cycles_extra;
    // Writes at 0x8000 and above land here instead of changing memory, so a test can require that
    // there were none.
    static inline std::vector<uint8_t> ecritures_rom;

    // RAM is 8 KB, repeated up to 0x3FFF. In the I/O range the latch selects the file and the low
    // address bits the rank; a pressed square reads with bit 7 low. For e3, square 20, select 4
    // and address 0x4002 give 0x7F.
    static uint8_t lire(uint16_t a) {
        if (a < 0x4000) return mem[a & 0x1FFF];
        if (a >= 0x8000) return mem[a];
        const unsigned s = verrou & 0x0F, r = a & 7;
        if (s == 8) return (boutons >> r) & 1 ? 0x7F : 0xFF;
        if (s > 8) return 0xFF;
        if (case_pressee >= 0 && static_cast<unsigned>(case_pressee & 7) == s &&
            static_cast<unsigned>(case_pressee >> 3) == r)
            return 0x7F;
        if (s != 0) return 0xFF;
        // Without a press, file a returns the latch's own bit 7, so with that bit low its squares
        // read like pressed ones.
        return static_cast<uint8_t>(0x7F | (verrou & 0x80));
    }
    static void ecrire(uint16_t a, uint8_t v) {
        if (a < 0x4000) {
            mem[a & 0x1FFF] = v;
        } else if (a < 0x8000) {
            const unsigned s = verrou & 0x0F;
            if (s < 8) {
                // The time since the last latch write belongs to the LEDs the old latch value lit,
                // so it is added before the latch changes. Enables are active low, and selections
                // 8 and above light nothing.
                const uint64_t d = cpu.cycles - horodatage;
                if (!(verrou & 0x10)) cumul[s] += d;
                if (!(verrou & 0x20)) cumul[8 + s] += d;
            }
            horodatage = cpu.cycles;
            const unsigned b = a & 7;
            // One write changes one latch bit: the low address bits choose it and bit 0 of the
            // value sets it. Writing 1 to 0x4004 sets bit 4 and turns the rank LEDs off.
            verrou = static_cast<uint8_t>((verrou & ~(1u << b)) | ((v & 1u) << b));
        } else {
            ecritures_rom.push_back(v);
        }
    }
};
using Cpu = cpu65c02::Processeur<Bus>;

constexpr uint16_t CROCHET = 0xC8A0;
// The firmware's reply table, in entries of four bytes: ply (0xFF for any), from, to, promotion.
// The tests write it straight into memory, since a write through the bus would not change the ROM.
constexpr uint16_t SCRIPT = 0xF100;
constexpr uint16_t BOITE = 0x1F00;
// Falls in the half of the 0x88 board that holds no squares (0x80 + 11), so writing the 64 squares
// leaves it alone. 0x00 means White to move, 0x10 Black.
constexpr uint16_t TRAIT = 0x008B;
constexpr uint16_t LIVRE = 0x0901;
constexpr uint16_t PROFONDEUR = 0x00BD;

// Bit numbers match the addresses read with selection 8. The fixture also uses TOUR to step
// through the levels and DAME to open the options.
constexpr uint8_t CLEAR = 0x01, MOVE = 0x02, CAVALIER = 0x04, FOU = 0x08, TOUR = 0x10, DAME = 0x20,
                  MISE_EN_PLACE = 0x40;

// Number of the IRQ window being waited for or currently open.
uint64_t tic;
uint64_t noeuds;
uint64_t entrees_irq;

// Start of window t, 100000 t / 12 cycles rounded up: 600 per second at 5,000,000 cycles per
// second. Window 1 runs from 8334 up to, but not including, w1(1) = 8410.
uint64_t w0(uint64_t t) { return (100000 * t + 11) / 12; }
uint64_t w1(uint64_t t) { return (100000 * t + 926) / 12; }

void irq() {
    auto& c = Bus::cpu;
    c.cycles += 7;
    Bus::mem[0x0100 | c.s] = static_cast<uint8_t>(c.pc >> 8);
    Bus::mem[0x0100 | static_cast<uint8_t>(c.s - 1)] = static_cast<uint8_t>(c.pc);
    // The saved flags have B clear and bit 5 set, as for a hardware interrupt; the casts on the
    // stack pointer keep the pushes inside page 1.
    Bus::mem[0x0100 | static_cast<uint8_t>(c.s - 2)] = static_cast<uint8_t>((c.p & 0xEF) | 0x20);
    c.s = static_cast<uint8_t>(c.s - 3);
    // Clears decimal mode and sets I, as the 65C02 does on entry. The copy on the stack was taken
    // before, so the return restores both.
    c.p = static_cast<uint8_t>((c.p & 0xF7) | 0x04);
    c.pc = static_cast<uint16_t>(Bus::mem[0xFFFE] | (Bus::mem[0xFFFF] << 8));
    ++entrees_irq;
}

// The run function's rule, all interpreted: IRQ taken in its window while I
// is clear, executions of the hook address counted.
void courir_jusqua(uint64_t limite) {
    auto& c = Bus::cpu;
    while (c.cycles < limite) {
        const uint64_t d = w0(tic);
        if (c.cycles < d) {
            // The block run below stops in front of the hook address, so that instruction is
            // counted and stepped here; otherwise the loop would stay at the same place.
            if (c.pc == CROCHET) {
                ++noeuds;
                Cpu::cpu_interpreter();
            } else {
                Cpu::cpu_executer_jusqua(std::min(limite, d), [](uint16_t pc) { return pc == CROCHET; });
            }
        } else if (c.cycles >= w1(tic)) {
            ++tic;
        } else if (c.p & 0x04) {
            if (c.pc == CROCHET) ++noeuds;
            Cpu::cpu_interpreter();
        } else {
            // The tick is not advanced on entry: a handler that returned before the window closed
            // would be entered again.
            irq();
        }
    }
}
void courir(uint64_t n) { courir_jusqua(Bus::cpu.cycles + n); }

std::vector<uint8_t> lire_image(const char* nom) {
    std::string chemin = std::string(PAREX_FIRMWARE_DIR) + "/" + nom + ".bin";
    std::vector<uint8_t> image;
    FILE* f = std::fopen(chemin.c_str(), "rb");
    if (!f) return image;
    image.resize(65536);
    // fread runs before the shrink, so the vector ends with the number of bytes really read and
    // the caller can check the size. A file that cannot be opened gives an empty vector.
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    return image;
}

void allumer(const std::vector<uint8_t>& image) {
    std::memset(Bus::mem, 0, sizeof Bus::mem);
    std::memcpy(Bus::mem + 0x8000, image.data(), 32768);
    Bus::boutons = 0;
    Bus::case_pressee = -1;
    std::memset(Bus::cumul, 0, sizeof Bus::cumul);
    Bus::verrou = 0;
    Bus::horodatage = 0;
    Bus::cpu = {};
    // The reset takes its start address from the ROM, so the image has to be copied in first.
    Cpu::cpu_reset();
    // Window 0 would already be open at cycle 0. The node and IRQ counters are not cleared here,
    // so tests compare differences.
    tic = 1;
    Bus::ecritures_rom.clear();
}

void appuyer_case(int sq) {
    Bus::case_pressee = sq;
    // 150 ms held, then 350 ms released, at 5,000 cycles per millisecond; the release gives the
    // firmware time to react before the next press.
    courir(750000);
    Bus::case_pressee = -1;
    courir(1750000);
}
void appuyer_bouton(uint8_t m) {
    Bus::boutons = m;
    courir(750000);
    Bus::boutons = 0;
    courir(1750000);
}

// Bit masks of the LEDs seen steady, then of those seen blinking (the _cl pair), with the lowest
// and highest lit share per LED in thousandths.
struct Mesure {
    uint8_t rangees, colonnes, rangees_cl, colonnes_cl;
    int min_pm[16], max_pm[16];
};

Mesure mesurer(int n, double ms) {
    Mesure m{};
    // Starting from the opposite ends lets the first window set both values.
    for (int k = 0; k < 16; ++k) m.min_pm[k] = 1000, m.max_pm[k] = 0;
    uint64_t a = Bus::cpu.cycles;
    for (int w = 0; w < n; ++w) {
        std::memset(Bus::cumul, 0, sizeof Bus::cumul);
        Bus::horodatage = a;
        courir_jusqua(a + static_cast<uint64_t>(ms * 5000));
        const uint64_t c = Bus::cpu.cycles;
        // Uses the cycles really run, since a run can pass its limit, and avoids a division by
        // zero. 95,000 lit cycles in a window of 1,000,000 give 95.
        const uint64_t d = c > a ? c - a : 1;
        for (int k = 0; k < 16; ++k) {
            const int pm = static_cast<int>(Bus::cumul[k] * 1000 / d);
            m.min_pm[k] = std::min(m.min_pm[k], pm);
            m.max_pm[k] = std::max(m.max_pm[k], pm);
        }
        a = c;
    }
    for (int k = 0; k < 16; ++k) {
        uint8_t* fixe = k < 8 ? &m.rangees : &m.colonnes;
        uint8_t* cl = k < 8 ? &m.rangees_cl : &m.colonnes_cl;
        // Steady means above 80 in every window; a LED that falls below in one window but exceeds
        // 5 in another is blinking. Shares of 95 and 40 therefore count as blinking.
        if (m.min_pm[k] > 80)
            *fixe |= static_cast<uint8_t>(1 << (k & 7));
        else if (m.max_pm[k] > 5)
            *cl |= static_cast<uint8_t>(1 << (k & 7));
    }
    return m;
}

int un_bit(uint8_t v) {
    for (int i = 0; i < 8; ++i)
        if (v == (1 << i)) return i;
    return -1;
}
// Needs exactly one steady rank and one steady file. Masks 0x10 and 0x20 give 4 * 8 + 5 = 37,
// which is f5; no LED or several give -1.
int case_allumee(const Mesure& m) {
    const int r = un_bit(m.rangees), f = un_bit(m.colonnes);
    return r < 0 || f < 0 ? -1 : r * 8 + f;
}

// Piece codes of the set-up and of the board comparison.
const uint8_t types_rom[12] = {0x40, 0x50, 0x48, 0x58, 0x4F, 0x5F, 0x4E, 0x5E, 0x4C, 0x5C, 0x4A, 0x5A};
const uint8_t codes[7] = {0x80, 0x40, 0x48, 0x4A, 0x4C, 0x4E, 0x4F};
// A black piece is the white code plus 0x10: a black queen, -5, gives 0x4E + 0x10 = 0x5E.
uint8_t code_de(int8_t p) {
    if (p == 0) return 0x80;
    return static_cast<uint8_t>(codes[p > 0 ? p : -p] + (p < 0 ? 0x10 : 0));
}

// The RAM board against a position, as the module compares it; the side byte too.
bool meme_plateau(const Echiquier& e) {
    for (int sq = 0; sq < 64; ++sq) {
        // The board is laid out as 0x88 from 0x80: e4, square 28, is at 0x80 + 48 + 4 = 0xB4.
        const uint8_t b = Bus::mem[0x80 + 16 * (sq >> 3) + (sq & 7)];
        if (e.cases[sq] == 0) {
            if (b != 0x80) return false;
            continue;
        }
        // An occupied cell holds a piece number, not a code; the table at 0x0320 turns it into an
        // index of types_rom. The range tests come first to keep that index within its 12 entries.
        if (b > 0x1F || Bus::mem[0x0320 + b] > 11 || types_rom[Bus::mem[0x0320 + b]] != code_de(e.cases[sq]))
            return false;
    }
    return Bus::mem[TRAIT] == (e.trait ? 0x00 : 0x10);
}

Coup coup(const Echiquier& e, const char* texte) {
    Coup c{};
    EXPECT_TRUE(regles::trouver_coup(e, texte, &c)) << texte;
    return c;
}

// The module's move entry: from, to, the rook's squares, the pawn taken, the
// promotion button.
void saisir(const Echiquier& e, const Coup& c) {
    // The position has to be the one before the move, since the moving piece and the en-passant
    // square are read from it.
    const int piece = e.cases[c.de] < 0 ? -e.cases[c.de] : e.cases[c.de];
    appuyer_case(c.de);
    appuyer_case(c.vers);
    if (piece == 6 && (c.vers - c.de == 2 || c.de - c.vers == 2)) {
        if (c.de < c.vers) {
            // Castling short moves the rook from de + 3 to de + 1, castling long from de - 4 to de
            // - 1.
            appuyer_case(c.de + 3);
            appuyer_case(c.de + 1);
        } else {
            appuyer_case(c.de - 4);
            appuyer_case(c.de - 1);
        }
    } else if (piece == 1 && c.vers == e.en_passant) {
        // The captured pawn stands behind the target square: for White's e5d6, 43 - 8 = 35, d5.
        appuyer_case(e.trait ? c.vers - 8 : c.vers + 8);
    }
    static const uint8_t boutons[6] = {0, 0, CAVALIER, FOU, TOUR, DAME};
    if (c.promotion) appuyer_bouton(boutons[c.promotion]);
}

Echiquier lire_fen(const char* fen) {
    char copie[128];
    std::snprintf(copie, sizeof copie, "%s", fen);
    const char* champs[6];
    int n = 0;
    // strtok cuts the local copy in place and the fields point into it, so they are used before
    // returning. FENs without the counters give fewer than six fields.
    for (char* m = std::strtok(copie, " "); m && n < 6; m = std::strtok(nullptr, " ")) champs[n++] = m;
    Echiquier e{};
    EXPECT_TRUE(regles::lire_champs_fen(champs, n, e));
    return e;
}

class Firmware : public ::testing::Test {
protected:
    void demarrer(const char* nom = "parex_firmware") {
        image = lire_image(nom);
        ASSERT_EQ(image.size(), 32768u) << nom;
        allumer(image);
        courir_jusqua(10000000);
    }
    // The boot's level search; the number of presses, 0 when not found in 14.
    int chercher_niveau() {
        for (int i = 1; i <= 14; ++i) {
            appuyer_bouton(TOUR);
            // 0x18 is ranks 4 and 5 lit steadily, the mark of the wanted level; CLEAR then leaves
            // the level display.
            if (mesurer(2, 200).rangees == 0x18) {
                appuyer_bouton(CLEAR);
                return i;
            }
        }
        appuyer_bouton(CLEAR);
        return 0;
    }
    // Option C through the options, as the module switches it.
    int option_c(int voulu) {
        appuyer_bouton(DAME);
        // File c, bit 2, shows the option's state. Pressing c1 toggles it, so it is pressed only
        // when the state differs from the wanted one.
        int etat = (mesurer(2, 200).colonnes >> 2) & 1;
        if (etat != voulu) {
            appuyer_case(2);
            etat = (mesurer(2, 200).colonnes >> 2) & 1;
        }
        appuyer_bouton(CLEAR);
        courir(2500000);
        return etat == voulu;
    }
    // The FEN set-up: options, set-up, a3, board written, CLEAR, side fixed.
    bool poser(const Echiquier& e) {
        appuyer_bouton(DAME);
        appuyer_bouton(MISE_EN_PLACE);
        appuyer_case(16);
        // Codes go straight into the RAM cells while set-up mode is open. The final comparison
        // expects piece numbers instead, so it holds only if the firmware has converted the board
        // after CLEAR.
        for (int sq = 0; sq < 64; ++sq) Bus::mem[0x80 + 16 * (sq >> 3) + (sq & 7)] = code_de(e.cases[sq]);
        appuyer_bouton(CLEAR);
        courir(2500000);
        const uint8_t attendu = e.trait ? 0x00 : 0x10;
        appuyer_bouton(DAME);
        // e1 toggles the side, so it is pressed only when the side byte is wrong.
        if (Bus::mem[TRAIT] != attendu) appuyer_case(4);
        appuyer_case(5);
        appuyer_bouton(CLEAR);
        courir(2500000);
        return meme_plateau(e);
    }
    // Reads the machine's move as the module does; "" when none is lit.
    std::string lire_reponse(const Echiquier& e) {
        const int s = case_allumee(mesurer(2, 250));
        if (s < 0) return "";
        // Pressing the lit from square makes the machine light the destination, and confirming
        // that leads to the follow-up squares.
        appuyer_case(s);
        const int t = case_allumee(mesurer(2, 250));
        if (t < 0) return "?";
        appuyer_case(t);
        const int piece = e.cases[s] < 0 ? -e.cases[s] : e.cases[s];
        // Castling asks for the rook's two squares, en passant for the captured pawn's; other
        // moves ask for nothing more.
        int suites = piece == 6 && (t - s == 2 || s - t == 2) ? 2 : piece == 1 && t == e.en_passant ? 1 : 0;
        suites_vues.clear();
        for (int i = 0; i < suites; ++i) {
            const int u = case_allumee(mesurer(2, 250));
            // A missing square is recorded as -1 before stopping, so the test can see that a
            // follow-up was not lit.
            suites_vues.push_back(u);
            if (u < 0) break;
            appuyer_case(u);
        }
        Coup c{static_cast<uint8_t>(s), static_cast<uint8_t>(t), 0};
        if (piece == 1 && (t >> 3 == 7 || t >> 3 == 0)) {
            appuyer_bouton(MISE_EN_PLACE);
            const uint8_t boutons[4] = {DAME, CAVALIER, FOU, TOUR};
            const uint8_t pieces[4] = {5, 2, 3, 4};
            c.promotion = 5;
            // Each piece button is pressed up to nine times until the destination square lights;
            // its file may be steady or blinking. If nothing answers, the queen stays as the
            // result.
            for (int k = 0; k < 4 && c.promotion == 5; ++k) {
                bool trouve = false;
                for (int i = 0; i < 9 && !trouve; ++i) {
                    appuyer_bouton(boutons[k]);
                    const Mesure m = mesurer(4, 150);
                    trouve = m.rangees == (1 << (t >> 3)) && ((m.colonnes | m.colonnes_cl) & (1 << (t & 7)));
                    ++presses_promotion;
                }
                if (trouve) {
                    c.promotion = pieces[k];
                    break;
                }
            }
            appuyer_bouton(CLEAR);
        }
        char texte[6];
        regles::coup_en_texte(c, texte);
        return texte;
    }
    void boite(int de, int vers, int promo = 0) {
        // 0xA5 marks the mailbox as full. No cycles run between these writes, so the firmware
        // cannot see it half filled.
        Bus::mem[BOITE] = 0xA5;
        Bus::mem[BOITE + 1] = static_cast<uint8_t>(de);
        Bus::mem[BOITE + 2] = static_cast<uint8_t>(vers);
        Bus::mem[BOITE + 3] = static_cast<uint8_t>(promo);
    }
    std::vector<uint8_t> image;
    std::vector<int> suites_vues;
    int presses_promotion = 0;
};

TEST_F(Firmware, PowerOnLeavesLedsOffAndTheStartPositionInRam) {
    demarrer();
    const Mesure m = mesurer(2, 200);
    EXPECT_EQ(m.rangees | m.colonnes | m.rangees_cl | m.colonnes_cl, 0);
    Echiquier e;
    regles::position_initiale(e);
    EXPECT_TRUE(meme_plateau(e));
    EXPECT_EQ(Bus::mem[0x000E], 0);
    EXPECT_LT(Bus::mem[LIVRE], 0x80);
    EXPECT_EQ(Bus::verrou & 0xB0, 0xB0);  // both enables high, file a reads back high
    EXPECT_TRUE(Bus::ecritures_rom.empty());
    // The IRQ returns long after its request ends: one entry per tick.
    EXPECT_GT(entrees_irq, 0u);
    const uint64_t avant = entrees_irq, t = tic;
    courir(5000000);
    // Five million cycles are one second, about 600 ticks, and each must enter the handler exactly
    // once.
    EXPECT_EQ(entrees_irq - avant, tic - t);
}

TEST_F(Firmware, LevelButtonReachesRanksFourAndFiveAtTheConfiguredPress) {
    const struct {
        const char* image;
        int presses;
    } cas[] = {{"parex_firmware", 2}, {"parex_firmware_level3", 3}, {"parex_firmware_no_level", 0}};
    for (const auto& c : cas) {
        demarrer(c.image);
        EXPECT_EQ(chercher_niveau(), c.presses) << c.image;
        const Mesure m = mesurer(2, 200);
        EXPECT_EQ(m.rangees | m.colonnes, 0) << c.image;
    }
}

TEST_F(Firmware, SteadyLedsStayNearOneTenthAndBlinkingOnesBelowTheSteadyClass) {
    demarrer();
    appuyer_bouton(TOUR);
    appuyer_bouton(TOUR);
    const Mesure m = mesurer(2, 200);
    ASSERT_EQ(m.rangees, 0x18);
    for (int k : {3, 4}) {
        EXPECT_GT(m.min_pm[k], 90) << k;
        EXPECT_LE(m.max_pm[k], 100) << k;
    }
    demarrer("parex_firmware_blink");
    Bus::boutons = 0;
    appuyer_bouton(MOVE);  // thinks
    appuyer_bouton(MOVE);  // blinks instead of answering
    // The two measures used for reading squares and promotions must both class the blinking LEDs
    // as blinking.
    for (int fenetres : {2, 4}) {
        const Mesure b = mesurer(fenetres, fenetres == 2 ? 250 : 150);
        EXPECT_EQ(b.rangees, 0);
        EXPECT_EQ(b.rangees_cl, 0x81);
    }
    appuyer_bouton(CLEAR);
    EXPECT_EQ(mesurer(2, 250).rangees_cl, 0x81);
}

TEST_F(Firmware, OptionsShowAndToggleOptionCAndTheSideToMove) {
    demarrer();
    ASSERT_EQ(chercher_niveau(), 2);
    EXPECT_TRUE(option_c(1));
    EXPECT_TRUE(option_c(1));  // already on: no press
    EXPECT_TRUE(option_c(0));
    appuyer_bouton(DAME);
    appuyer_case(4);  // e1
    EXPECT_EQ(Bus::mem[TRAIT], 0x10);
    appuyer_case(5);  // f1: nothing
    appuyer_case(4);
    EXPECT_EQ(Bus::mem[TRAIT], 0x00);
    appuyer_bouton(CLEAR);

    demarrer("parex_firmware_option_c");
    chercher_niveau();
    // This image does not let option C be switched on, and the next one ignores the side toggle;
    // both failures have to be visible to the caller.
    EXPECT_FALSE(option_c(1));
    demarrer("parex_firmware_side");
    chercher_niveau();
    appuyer_bouton(DAME);
    appuyer_case(4);
    EXPECT_EQ(Bus::mem[TRAIT], 0x00);
}

TEST_F(Firmware, SetUpModeTakesTheBoardWrittenInRamAndLeavesTheBook) {
    const char* fens[] = {"r3k2r/ppp2ppp/8/3pP3/8/8/PPP2PPP/R3K2R w KQkq d6", "8/P6k/8/8/8/8/6Kp/8 b - -"};
    for (const char* fen : fens) {
        demarrer();
        chercher_niveau();
        EXPECT_TRUE(poser(lire_fen(fen))) << fen;
        EXPECT_GE(Bus::mem[LIVRE], 0x80) << fen;
    }
    demarrer("parex_firmware_book");
    chercher_niveau();
    EXPECT_TRUE(poser(lire_fen(fens[0])));
    // This image accepts the board but stays in the book, so only the book cell shows the
    // difference.
    EXPECT_LT(Bus::mem[LIVRE], 0x80);
    demarrer("parex_firmware_side");
    chercher_niveau();
    EXPECT_FALSE(poser(lire_fen(fens[1])));
    EXPECT_EQ(Bus::mem[TRAIT], 0x00);
}

// Moves of both sides entered with option C on: castling both ways, en
// passant both ways, promotions to each piece; the board follows each one.
TEST_F(Firmware, BothSidesEnteredWithOptionCFollowTheGame) {
    const struct {
        const char* fen;
        std::vector<const char*> coups;
    } parties[] = {
        {"r3k2r/pppq1ppp/8/3pP3/8/8/PPPQ1PPP/R3K2R w KQkq d6",
         {"e5d6", "e8c8", "e1g1", "c7c5", "d2d3", "c5c4", "b2b4", "c4b3"}},
        {"8/P5kP/8/8/8/8/p5Kp/1n6 w - -", {"a7a8n", "a2a1b", "h7h8r", "h2h1q"}},
    };
    for (const auto& p : parties) {
        demarrer();
        chercher_niveau();
        Echiquier e = lire_fen(p.fen);
        ASSERT_TRUE(poser(e));
        // With option C on the machine does not answer, so both sides' moves can be entered.
        ASSERT_TRUE(option_c(1));
        for (const char* t : p.coups) {
            const Coup c = coup(e, t);
            saisir(e, c);
            regles::jouer_coup(e, c);
            EXPECT_TRUE(meme_plateau(e)) << p.fen << " " << t;
        }
        EXPECT_EQ(mesurer(2, 250).rangees, 0);  // it never thought
    }
}

// With option C off the machine answers the operator's move; MOVE makes it
// show the move; the module's reading confirms it square by square.
TEST_F(Firmware, ThinksAfterTheOperatorsMoveAndShowsItsReplyOnMove) {
    demarrer();
    chercher_niveau();
    Echiquier e;
    regles::position_initiale(e);
    // The reply is placed before the operator's move, which sets the machine thinking.
    boite(52, 36);  // e7e5
    saisir(e, coup(e, "e2e4"));
    regles::jouer_coup(e, coup(e, "e2e4"));
    const uint64_t n0 = noeuds;
    const uint8_t d0 = Bus::mem[PROFONDEUR];
    courir(5000000);
    EXPECT_EQ(mesurer(2, 250).rangees | mesurer(2, 250).colonnes, 0);  // no steady LED while thinking
    EXPECT_GT(Bus::mem[PROFONDEUR], d0);
    EXPECT_LE(Bus::mem[PROFONDEUR], 40);
    // The word is read as high and low bytes around 0x8000; the limits lie 19,999 on each side of
    // it.
    const unsigned w = Bus::mem[0x0360] << 8 | Bus::mem[0x0340];
    EXPECT_GE(w, 0x31E1u);
    EXPECT_LE(w, 0xCE1Fu);
    EXPECT_EQ(Bus::mem[0x06A0], 0x64);  // e7 in 0x88
    EXPECT_EQ(Bus::mem[0x0715], 0x44);
    EXPECT_EQ(Bus::mem[0x06A1], 0xFF);
    // A node costs thousands of cycles: a real load, but hundreds per second.
    const uint64_t n = noeuds - n0;
    // The count covers about two seconds, 10,000,000 cycles with the two measures, so the limits
    // mean roughly 500 to 20,000 cycles per node.
    EXPECT_GT(n, 500u);
    EXPECT_LT(n, 20000u);
    appuyer_bouton(MOVE);
    EXPECT_EQ(lire_reponse(e), "e7e5");
    regles::jouer_coup(e, coup(e, "e7e5"));
    EXPECT_TRUE(meme_plateau(e));
    // A used mailbox is emptied, so it does not answer a second time.
    EXPECT_EQ(Bus::mem[BOITE], 0);
    const Mesure m = mesurer(2, 250);
    EXPECT_EQ(m.rangees | m.colonnes, 0);
}

// The machine's castling, en passant and promotions, read with their
// follow-ups and promotion queries; replies from the script table.
TEST_F(Firmware, MachineMovesWithFollowUpsAndPromotionQueries) {
    const struct {
        const char* image;
        const char* fen;
        int de, vers, promo;
        const char* attendu;
        int suites;
    } cas[] = {
        {"parex_firmware", "r3k2r/pppq1ppp/8/8/3pP3/8/PPPQ1PPP/R3K2R b KQkq e3", 60, 58, 0, "e8c8", 2},
        {"parex_firmware", "r3k2r/pppq1ppp/8/8/3pP3/8/PPPQ1PPP/R3K2R b KQkq e3", 60, 62, 0, "e8g8", 2},
        {"parex_firmware", "r3k2r/pppq1ppp/8/8/3pP3/8/PPPQ1PPP/R3K2R b KQkq e3", 27, 20, 0, "d4e3", 1},
        {"parex_firmware", "8/P5k1/8/8/8/8/6K1/8 w - -", 48, 56, 0, "a7a8q", 0},
        {"parex_firmware_knight", "8/6k1/8/8/8/8/p5K1/8 b - -", 8, 0, 5, "a2a1n", 0},
    };
    for (const auto& c : cas) {
        demarrer(c.image);
        chercher_niveau();
        Echiquier e = lire_fen(c.fen);
        ASSERT_TRUE(poser(e));
        const uint8_t entree[4] = {0xFF, static_cast<uint8_t>(c.de), static_cast<uint8_t>(c.vers),
                                   static_cast<uint8_t>(c.promo)};
        // Has to follow demarrer, which reloads the ROM and would erase the entry.
        std::memcpy(Bus::mem + SCRIPT, entree, 4);
        presses_promotion = 0;
        // The first MOVE makes the machine think for the side to move, the second makes it show
        // its reply.
        appuyer_bouton(MOVE);
        courir(2500000);
        appuyer_bouton(MOVE);
        const std::string lu = lire_reponse(e);
        EXPECT_EQ(lu, c.attendu) << c.fen;
        EXPECT_EQ(static_cast<int>(suites_vues.size()), c.suites) << c.attendu;
        for (int u : suites_vues) EXPECT_GE(u, 0) << c.attendu;
        if (lu.size() == 5 && lu[4] == 'n') {
            // Nine queen presses without an answer, then the first knight press.
            EXPECT_EQ(presses_promotion, 10);
        }
        Coup k{};
        ASSERT_TRUE(regles::trouver_coup(e, lu.c_str(), &k)) << lu;
        regles::jouer_coup(e, k);
        EXPECT_TRUE(meme_plateau(e)) << lu;
    }
}

TEST_F(Firmware, ScriptPlyConditionAndFallbackReply) {
    demarrer();
    chercher_niveau();
    // d7d5 only at ply 3; an entry whose from square is White's; then the end.
    const uint8_t table[] = {3, 51, 35, 0, 0xFF, 12, 28, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(Bus::mem + SCRIPT, table, sizeof table);
    Echiquier e;
    regles::position_initiale(e);
    // The replies fall on plies 1, 3 and 5, so the conditional entry applies to the second one
    // alone and the others come from the fallback.
    const char* partie[][2] = {{"d2d4", "a7a6"}, {"c2c4", "d7d5"}, {"b1c3", "a6a5"}};
    for (const auto& tour : partie) {
        saisir(e, coup(e, tour[0]));
        regles::jouer_coup(e, coup(e, tour[0]));
        courir(2500000);
        appuyer_bouton(MOVE);
        EXPECT_EQ(lire_reponse(e), tour[1]);
        regles::jouer_coup(e, coup(e, tour[1]));
        EXPECT_TRUE(meme_plateau(e)) << tour[1];
    }
}

TEST_F(Firmware, NeverImageKeepsThinkingAfterMove) {
    demarrer("parex_firmware_never");
    chercher_niveau();
    appuyer_bouton(MOVE);
    const uint64_t n0 = noeuds;
    appuyer_bouton(MOVE);
    courir(5000000);
    const Mesure m = mesurer(2, 250);
    EXPECT_EQ(m.rangees | m.colonnes | m.rangees_cl, 0);
    EXPECT_GT(noeuds, n0);
}

// RAM, registers, tick and latch make a full snapshot: the same presses
// after a restore give the same RAM.
TEST_F(Firmware, SnapshotReplayIsExact) {
    demarrer();
    chercher_niveau();
    static uint8_t ram[8192];
    std::memcpy(ram, Bus::mem, sizeof ram);
    const auto cpu = Bus::cpu;
    // The tick has to be saved with the registers, which contain the cycle count; otherwise the
    // IRQ windows would no longer match the restored time.
    const uint64_t t = tic;
    const uint8_t v = Bus::verrou;
    auto jouer = [] {
        Echiquier e;
        regles::position_initiale(e);
        saisir(e, coup(e, "g1f3"));
        courir(3000000);
        appuyer_bouton(MOVE);
        courir(3000000);
        return std::vector<uint8_t>(Bus::mem, Bus::mem + 8192);
    };
    const auto premier = jouer();
    // Only RAM needs copying back, since bus writes cannot change the ROM.
    std::memcpy(Bus::mem, ram, sizeof ram);
    Bus::cpu = cpu;
    tic = t;
    Bus::verrou = v;
    Bus::boutons = 0;
    Bus::case_pressee = -1;
    EXPECT_TRUE(jouer() == premier);
}

}  // namespace
