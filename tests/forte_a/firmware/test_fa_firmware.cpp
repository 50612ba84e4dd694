// Runs the stand-in Forte A firmware on the 65C02 core over a bus of its own
// (ports, LED latches, 256 Hz IRQ held 55 cycles) and drives it the way the
// Forte A module does: same key and square timings, LED waits, display and
// board reads.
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

// The machine around the processor: memory, two output ports and the inputs they select.
// Everything is static because Processeur takes the bus as a type, so there is one machine per
// process and each boot or restore has to reset it.
struct Bus {
    static inline uint8_t mem[65536];
    // Latches for three LED groups: side bits, rank, file. Bits are only ever added by
    // verrouiller, so a caller clears them and then sees everything lit since.
    static inline uint8_t diodes[3];
    // One byte per rank, rank 1 first, with bit 0 for file a.
    static inline uint8_t capteurs[8];
    // Keys in pairs: key k is bit k & 1 of entry k >> 1.
    static inline uint8_t touches[8];
    static inline uint8_t donnees;
    static inline uint8_t colonnes;
    static inline uint64_t tic;
    static inline cpu65c02::EtatCpu cpu;
    static inline int32_t cpu_cycles_extra;

    // Reverses the bit order, so 0x01 becomes 0x80.
    static uint8_t inverser(uint8_t v) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (v & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
        return r;
    }
    // Only 1000-1FFF is decoded as I/O; the rest reads straight from mem.
    static uint8_t lire(uint16_t a) {
        if ((a & 0xF000) != 0x1000) return mem[a];
        uint8_t v = 0;
        if (a == 0x1E00) {
            // Inputs are active low and every selected column adds its bits. Key 13 is bit 1 of
            // pair 6, so with column 6 selected v is 0x80 and the port reads 0x7F.
            for (int i = 0; i < 8; ++i)
                if (colonnes & (1 << i)) v |= static_cast<uint8_t>(touches[i] << 6);
            return static_cast<uint8_t>(~v);
        }
        if (a == 0x1F00) {
            // Columns run from rank 8 to rank 1 and files are mirrored. A press on e2 sets 0x10 in
            // capteurs[1], which column 6 returns as 0x08, read as 0xF7.
            for (int i = 0; i < 8; ++i)
                if (colonnes & (1 << i)) v |= inverser(capteurs[7 - i]);
            return static_cast<uint8_t>(~v);
        }
        return 0;
    }
    // Bits 4 to 6 of the data port each open one group, which takes in the column bits. Both port
    // writes call this, so the firmware may set either port first.
    static void verrouiller() {
        for (int i = 0; i < 3; ++i)
            if (donnees & (0x10 << i)) diodes[i] |= colonnes;
    }
    // Writes from 2000 up are dropped, which keeps the ROM image intact while the program runs.
    // Tests that change that area write to mem directly.
    static void ecrire(uint16_t a, uint8_t v) {
        if (a < 0x1000) {
            mem[a] = v;
        } else if (a == 0x1E00) {
            colonnes = v;
            verrouiller();
        } else if (a == 0x1F00) {
            donnees = v;
            verrouiller();
        }
    }
};
using Cpu = cpu65c02::Processeur<Bus>;

// Firmware cells the tests watch or fill. The marker changes when an opponent's move is taken; the
// mailbox and script supply the replies.
constexpr uint16_t MARQUEUR = 0x0229;
constexpr uint16_t PROFONDEUR = 0x09EB;
constexpr uint16_t PV = 0x0725;
constexpr uint16_t BOITE = 0x0E00;
constexpr uint16_t SCRIPT = 0xF100;

// Start of tick k in cycles, rounded up: at 5 MHz a 256 Hz period is 19531.25 cycles. Tick 1
// starts at 19532 and tick 4 at exactly 78125, so the fraction never builds up into drift.
uint64_t debut_tic(uint64_t k) { return (78125 * k + 3) / 4; }

// Interrupt entry as the 65C02 does it: 7 cycles, return address and status pushed, then a jump
// through FFFE.
void irq() {
    auto& c = Bus::cpu;
    c.cycles += 7;
    Bus::mem[0x0100 | c.s] = static_cast<uint8_t>(c.pc >> 8);
    Bus::mem[0x0100 | static_cast<uint8_t>(c.s - 1)] = static_cast<uint8_t>(c.pc);
    // The pushed status has the break bit clear and bit 5 set, which lets a handler tell an IRQ
    // from BRK. The casts keep the stack inside page 1.
    Bus::mem[0x0100 | static_cast<uint8_t>(c.s - 2)] = static_cast<uint8_t>((c.p & 0xCF) | 0x20);
    c.s = static_cast<uint8_t>(c.s - 3);
    // Clears decimal mode and masks further interrupts, otherwise the line, still held, would
    // interrupt again at once.
    c.p = static_cast<uint8_t>((c.p & 0xF3) | 0x04);
    c.pc = static_cast<uint16_t>(Bus::mem[0xFFFE] | (Bus::mem[0xFFFF] << 8));
}

// Runs to limite, which the last instruction may overshoot, while modelling a level interrupt.
// Before a tick it runs freely, up to the tick at most; inside the 55 cycles it either enters the
// handler or, when masked, steps and looks at the mask again. A tick masked for its whole 55
// cycles is lost. Bus::tic must stay in step with the cycle count, so both are always reset or
// restored together.
void courir_jusqua(uint64_t limite) {
    auto& c = Bus::cpu;
    while (c.cycles < limite) {
        uint64_t d = debut_tic(Bus::tic);
        if (c.cycles < d)
            Cpu::cpu_executer(std::min(limite, d));
        else if (c.cycles >= d + 55)
            ++Bus::tic;
        else if (c.p & 0x04)
            Cpu::cpu_interpreter();
        else
            irq();
    }
}
void courir(uint64_t n) { courir_jusqua(Bus::cpu.cycles + n); }

// 0.3 s down and 0.3 s up, at 5 million cycles a second.
void touche(int k) {
    Bus::touches[k >> 1] |= static_cast<uint8_t>(1 << (k & 1));
    courir(1500000);
    Bus::touches[k >> 1] = 0;
    courir(1500000);
}
// Like touche, but a square is held for 0.4 s.
void appuyer(int sq) {
    Bus::capteurs[sq >> 3] |= static_cast<uint8_t>(1 << (sq & 7));
    courir(2000000);
    Bus::capteurs[sq >> 3] = 0;
    courir(1500000);
}

// Index of the only bit set; -1 for zero or for several bits.
int un_bit(uint8_t v) {
    for (int i = 0; i < 8; ++i)
        if (v == (1 << i)) return i;
    return -1;
}
// Lit square, -1 none, -2 anything but one rank and one file.
int diode(double ms, uint8_t* camp = nullptr) {
    // Starting from clear latches and running for the whole window catches LEDs that are lit by
    // turns, whatever the moment of the scan.
    std::memset(Bus::diodes, 0, 3);
    courir(static_cast<uint64_t>(ms * 5000));
    if (camp) *camp = Bus::diodes[0] & 0xC0;
    uint8_t r = Bus::diodes[1], f = Bus::diodes[2];
    if (!r && !f) return -1;
    int i = un_bit(r), j = un_bit(f);
    if (i < 0 || j < 0) return -2;
    // Rank bits count down from rank 8. With r = 0x40 and f = 0x10, i is 6 and j is 4, giving 1 *
    // 8 + 4 = 12, e2.
    return (7 - i) * 8 + j;
}
// Tries 15 windows of 100 ms, so it gives up after 1.5 s of machine time.
bool attendre_diode(int sq) {
    for (int n = 0; n < 15; ++n)
        if (diode(100) == sq) return true;
    return false;
}

// Ten display cells as text. The top bit is ignored, 0 to 9 are digits, 10 is a blank, and codes
// outside printable ASCII become '?'.
std::string ecran() {
    std::string s;
    for (int i = 0; i < 10; ++i) {
        uint8_t v = Bus::mem[0x0C20 + i] & 0x7F;
        s += v <= 9 ? static_cast<char>('0' + v) : v == 10 ? ' ' : (v >= 0x20 && v < 0x7F) ? static_cast<char>(v) : '?';
    }
    return s;
}

// Translates the firmware's board into the signed piece numbers of regles. False means a byte that
// is no piece; cases is then only partly filled.
bool lire_echiquier(int8_t cases[64]) {
    static const int8_t code[6] = {1, 6, 2, 4, 3, 5};
    for (int sq = 0; sq < 64; ++sq) {
        // Rank 8 comes first, 16 bytes per rank: a8 is at 0300 and a1 at 0370.
        uint8_t b = Bus::mem[0x0370 - 16 * (sq >> 3) + (sq & 7)];
        if (b == 0) {
            cases[sq] = 0;
            continue;
        }
        int c = b >> 4, k = b & 15;
        if ((c != 1 && c != 2) || k > 5) return false;
        // High digit for the colour, low digit for the kind: 0x23 gives code[3] = 4 and colour 2
        // makes it -4, a black rook.
        cases[sq] = static_cast<int8_t>(c == 1 ? code[k] : -code[k]);
    }
    return true;
}
// Compares the squares only. Side to move, castling rights and the en passant square are not
// covered.
bool meme_echiquier(const Echiquier& e) {
    int8_t c[64];
    return lire_echiquier(c) && std::memcmp(c, e.cases, 64) == 0;
}

// Returns the 64 KB image, or an empty vector when the file is missing or shorter, so callers can
// test for empty.
std::vector<uint8_t> image(const char* nom) {
    std::string chemin = std::string(FA_FIRMWARE_DIR) + "/" + nom + ".bin";
    std::vector<uint8_t> v(65536);
    FILE* f = std::fopen(chemin.c_str(), "rb");
    size_t n = f ? std::fread(v.data(), 1, v.size(), f) : 0;
    if (f) std::fclose(f);
    if (n != v.size()) v.clear();
    return v;
}

// Power-on as the module does it; returns the display read after keys 13, 7.
std::string demarrer(const std::vector<uint8_t>& rom) {
    std::memset(Bus::mem, 0, sizeof Bus::mem);
    // Image offsets equal addresses, so the ROM part, 2000 to FFFF, is copied in place and rom has
    // to be a full 64 KB. The area below stays zero.
    std::memcpy(Bus::mem + 0x2000, rom.data() + 0x2000, 0xE000);
    std::memset(Bus::diodes, 0, 3);
    std::memset(Bus::capteurs, 0, 8);
    std::memset(Bus::touches, 0, 8);
    Bus::donnees = Bus::colonnes = 0;
    Bus::cpu = cpu65c02::EtatCpu{};
    Cpu::cpu_reset();
    Bus::cpu.cycles = 8;
    Bus::tic = 0;
    // Three seconds for the boot, counted from the 8 cycles set above.
    courir_jusqua(15000008);
    touche(0);
    courir(5000000);
    touche(13);
    touche(7);
    // Read before key 14, which leaves the level setting.
    std::string niveau = ecran();
    touche(14);
    courir(2500000);
    return niveau;
}

// What a replay needs: the RAM the program can write, the registers, the tick and the port values.
// ROM is not included, so a script written by a test or another loaded image survives restaurer.
struct Instantane {
    uint8_t ram[4096];
    cpu65c02::EtatCpu cpu;
    uint64_t tic;
    uint8_t colonnes, donnees;
};
void garder(Instantane& i) {
    std::memcpy(i.ram, Bus::mem, 4096);
    i.cpu = Bus::cpu;
    i.tic = Bus::tic;
    i.colonnes = Bus::colonnes;
    i.donnees = Bus::donnees;
}
// LEDs, squares and keys are cleared rather than restored, so a snapshot has to be taken with
// nothing pressed.
void restaurer(const Instantane& i) {
    std::memcpy(Bus::mem, i.ram, 4096);
    Bus::cpu = i.cpu;
    Bus::tic = i.tic;
    Bus::colonnes = i.colonnes;
    Bus::donnees = i.donnees;
    std::memset(Bus::diodes, 0, 3);
    std::memset(Bus::capteurs, 0, 8);
    std::memset(Bus::touches, 0, 8);
}

Coup coup(const Echiquier& e, const char* texte) {
    Coup c{};
    EXPECT_TRUE(regles::trouver_coup(e, texte, &c)) << texte;
    return c;
}

// Squares to press, in order: from, to, then the extra ones. For e1g1 these are 4, 6, 7, 5, the
// last two being the rook's h1 and f1; for e5d6 en passant the third is 43 - 8 = 35, d5. The board
// must be the one before the move.
std::vector<int> cases_du_coup(const Echiquier& e, const Coup& c) {
    std::vector<int> l{c.de, c.vers};
    int piece = e.cases[c.de];
    if ((piece == 6 || piece == -6) && (c.vers == c.de + 2 || c.vers + 2 == c.de)) {
        if (c.vers > c.de) l.insert(l.end(), {c.de + 3, c.de + 1});
        else l.insert(l.end(), {c.de - 4, c.de - 1});
    } else if ((piece == 1 || piece == -1) && c.vers == e.en_passant && e.cases[c.vers] == 0) {
        l.push_back(piece > 0 ? c.vers - 8 : c.vers + 8);
    }
    return l;
}

// Keys for knight, bishop, rook and, for anything else, queen; the same as in poser_position.
int touche_promotion(int p) { return p == 2 ? 7 : p == 3 ? 5 : p == 4 ? 9 : 3; }

// Enters a move on the sensors; the squares the firmware asks for (all of
// them for its own move) are pressed once their LED shows. Returns the
// number of awaited LEDs that never came.
int saisir(const Echiquier& e, const Coup& c, bool machine, std::string* ecran_promo = nullptr) {
    std::vector<int> l = cases_du_coup(e, c);
    int manquees = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        // The opponent's first two squares are the operator's own choice and have no LED to wait
        // for. A square whose LED never came is pressed all the same, so the entry goes on and the
        // miss is only counted.
        if ((i >= 2 || machine) && !attendre_diode(l[i])) ++manquees;
        appuyer(l[i]);
        // The firmware asks for the piece once both squares are pressed, so the display is read
        // here, before the key changes it.
        if (i == 1 && c.promotion && !machine) {
            if (ecran_promo) *ecran_promo = ecran();
            touche(touche_promotion(c.promotion));
        }
    }
    return manquees;
}

// The opponent's move; quick: taken when the marker changes, else when the
// board matches. Plays it on e when taken.
bool jouer_adverse(Echiquier& e, const char* texte, bool rapide) {
    Coup c = coup(e, texte);
    Echiquier attendu = e;
    regles::jouer_coup(attendu, c);
    // Read before the entry starts, since the marker may change during the presses.
    uint8_t marqueur = Bus::mem[MARQUEUR];
    EXPECT_EQ(saisir(e, c, false), 0) << texte;
    // Polls for up to 3 s, 0.1 s a time. When the move is not taken, e is left as it was.
    for (int n = 0; n < 30; ++n) {
        if (rapide ? Bus::mem[MARQUEUR] != marqueur : meme_echiquier(attendu)) {
            e = attendu;
            return true;
        }
        courir(500000);
    }
    return false;
}

// The machine's move as the LEDs and the display show it, or false.
bool lire_coup_machine(const Echiquier& e, Coup& c) {
    int s = diode(100);
    if (s < 0) return false;
    // White's move is shown from column 2 and Black's from column 6, so e.trait must already be
    // the machine's side.
    std::string t = ecran().substr(e.trait ? 2 : 6, 4);
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8' || t[2] < 'a' || t[2] > 'h' || t[3] < '1' || t[3] > '8')
        return false;
    // The lit square has to be the move's from square; this rejects a display that still shows
    // something else.
    if ((t[0] - 'a') + 8 * (t[1] - '1') != s) return false;
    Coup l[regles::MAX_COUPS];
    int n = regles::coups_legaux(e, l);
    for (int i = 0; i < n; ++i)
        if (l[i].de == s && l[i].vers == (t[2] - 'a') + 8 * (t[3] - '1')) {
            c = l[i];
            // Four promotions share the same two squares and the display does not tell them apart
            // yet, so queen is a provisional value.
            if (c.promotion) c.promotion = 5;
            return true;
        }
    return false;
}

// Reads the machine's move twice, carries it out as its operator and plays
// it on e. The promotion piece comes from the display after the from press.
bool executer_coup_machine(Echiquier& e, Coup* joue = nullptr) {
    Coup c{}, c2{};
    if (!lire_coup_machine(e, c)) return false;
    // A second reading 0.2 s later must agree, so a display caught halfway through a change is not
    // played. No square has been pressed yet, so the caller may simply try again after false.
    courir(1000000);
    if (!lire_coup_machine(e, c2) || c2.de != c.de || c2.vers != c.vers) return false;
    if (c.promotion) {
        appuyer(c.de);
        std::string t = ecran();
        size_t k = t.find_first_of("qrbn");
        // The position in the string is the piece number: n is 2, b 3, r 4, q 5. Queen stands when
        // no letter shows.
        c.promotion = k == std::string::npos ? 5 : std::string("  nbrq").find(t[k]);
        EXPECT_TRUE(attendre_diode(c.vers));
        appuyer(c.vers);
    } else {
        EXPECT_EQ(saisir(e, c, true), 0);
    }
    EXPECT_EQ(diode(300), -1) << "LED still lit after the machine's move";
    regles::jouer_coup(e, c);
    if (joue) *joue = c;
    return true;
}

// Depth and the first four bytes of the variation: the cells whose change shows that a search is
// running.
void empreinte(uint8_t e[5]) {
    e[0] = Bus::mem[PROFONDEUR];
    std::memcpy(e + 1, Bus::mem + PV, 4);
}

// Thinks for `tranches` LED watches of 100 ms, then key 14 until a move
// shows; the move is carried out. Reports whether the search cells moved.
struct Reflexion {
    bool coup = false;
    bool cellules = false;
    int profondeur = 0;
    Coup joue{};
};
// avant must be taken before the opponent's move, or a search already under way goes unnoticed.
// With tranches = 5, key 14 goes in at rounds 5, 20 and 35 and the loop gives up after 45; forcer
// = false presses nothing, to show that the machine answers by itself.
Reflexion reflechir(Echiquier& e, const uint8_t avant[5], int tranches, bool forcer = true) {
    Reflexion r;
    for (int i = 0; i < tranches + 40; ++i) {
        uint8_t maintenant[5];
        empreinte(maintenant);
        if (std::memcmp(maintenant, avant, 5) != 0) r.cellules = true;
        if (Bus::mem[PROFONDEUR] > r.profondeur) r.profondeur = Bus::mem[PROFONDEUR];
        if (executer_coup_machine(e, &r.joue)) {
            r.coup = true;
            return r;
        }
        if (forcer && (i == tranches || i == tranches + 15 || i == tranches + 30)) touche(14);
        courir(100000);
    }
    return r;
}

// Leaves the machine's next reply in RAM. restaurer wipes it, so it is written after a restore and
// before the move that starts the thinking.
void ecrire_boite(int de, int vers, int promotion = 0) {
    Bus::mem[BOITE + 1] = static_cast<uint8_t>(de);
    Bus::mem[BOITE + 2] = static_cast<uint8_t>(vers);
    Bus::mem[BOITE + 3] = static_cast<uint8_t>(promotion);
    Bus::mem[BOITE] = 0xA5;
}
// Square number with a1 = 0: "e4" gives 4 + 8 * 3 = 28.
int sq(const char* t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }

// Puts a position on the machine with the set-up keys, walking the board
// from rank 8 down as the module does.
void poser_position(const Echiquier& e) {
    // Key for each piece number; entry 0 is unused.
    static const int cle[7] = {0, 11, 7, 5, 9, 3, 1};
    touche(2);
    touche(2);
    ASSERT_EQ(ecran().substr(0, 3), "set");
    // Only occupied squares are pressed below, so the old pieces must be gone after this key.
    touche(6);
    bool blanc = true;
    int genre = 0;
    for (int r = 7; r >= 0; --r)
        for (int f = 0; f < 8; ++f) {
            int p = e.cases[r * 8 + f];
            if (!p) continue;
            // Set-up starts with White, and the colour and kind keys are pressed only on a change.
            // For "k7/4P3": key 4, key 1, a8, then key 4, key 11, e7. The chosen kind is expected
            // to survive a colour change.
            if ((p > 0) != blanc) {
                touche(4);
                blanc = p > 0;
            }
            int g = p > 0 ? p : -p;
            if (g != genre) {
                touche(cle[g]);
                genre = g;
            }
            appuyer(r * 8 + f);
        }
    touche(14);
    courir(1500000);
}

// Reads only the placement field. Castling rights stay at zero, so a test that castles sets them
// itself.
Echiquier depuis_fen(const char* placement, bool trait_blanc) {
    Echiquier e{};
    e.trait = trait_blanc ? 1 : 0;
    e.en_passant = -1;
    int r = 7, f = 0;
    for (const char* p = placement; *p; ++p) {
        if (*p == '/') {
            --r;
            f = 0;
        } else if (*p >= '1' && *p <= '8') {
            f += *p - '0';
        } else {
            // Setting bit 0x20 lowers the letter, so N and n both give 2; upper case is White.
            int g = static_cast<int>(std::string(" pnbrqk").find(static_cast<char>(*p | 0x20)));
            e.cases[r * 8 + f++] = static_cast<int8_t>(*p < 'a' ? g : -g);
        }
    }
    return e;
}

// Boots the standard image once and starts each test from that snapshot, which saves the long
// power-on. The snapshot holds no ROM, so no test that loads another image may run between two of
// these; gtest keeps a suite's tests together.
class Firmware : public ::testing::Test {
protected:
    static inline Instantane demarrage;
    static inline bool pret = false;

    void SetUp() override {
        if (!pret) {
            std::vector<uint8_t> rom = image("fa_firmware");
            ASSERT_FALSE(rom.empty());
            ASSERT_EQ(demarrer(rom).substr(0, 9), "infini on");
            garder(demarrage);
            // Set last, so a failed boot is tried again by the next test instead of leaving an
            // empty snapshot in use.
            pret = true;
        }
        restaurer(demarrage);
        regles::position_initiale(pos);
    }
    // Referee mode: replays the moves (board checks), then leaves it.
    void arbitrer(std::initializer_list<const char*> coups) {
        // Key 1 both enters and leaves the mode, hence the display check after each press.
        touche(1);
        ASSERT_EQ(ecran().substr(0, 6), "ref on");
        for (const char* c : coups) ASSERT_TRUE(jouer_adverse(pos, c, false)) << c;
        touche(1);
        ASSERT_EQ(ecran().substr(0, 7), "ref off");
        ASSERT_TRUE(meme_echiquier(pos));
    }
    Echiquier pos;
};

TEST(FirmwareImage, BootShowsLevelAndStartPosition) {
    struct Cas {
        const char* nom;
        bool infini;
    } cas[] = {{"fa_firmware", true}, {"fa_firmware_never", true}, {"fa_firmware_book", true},
               {"fa_firmware_wrong_level", false}};
    for (const Cas& c : cas) {
        std::vector<uint8_t> rom = image(c.nom);
        ASSERT_FALSE(rom.empty()) << c.nom;
        // The reset vector, low byte first.
        EXPECT_EQ(rom[0xFFFC] | rom[0xFFFD] << 8, 0xC000) << c.nom;
        std::string niveau = demarrer(rom);
        EXPECT_EQ(niveau.substr(0, 9) == "infini on", c.infini) << c.nom << " [" << niveau << "]";
        Echiquier e;
        regles::position_initiale(e);
        EXPECT_TRUE(meme_echiquier(e)) << c.nom;
        EXPECT_EQ(diode(300), -1) << c.nom;
        uint8_t camp = 0;
        diode(100, &camp);
        EXPECT_EQ(camp, 0x40) << c.nom;
    }
}

// Quick moves in playing mode, replies from the mailbox, the script table
// (with a ply condition) and the fallback.
TEST_F(Firmware, OpponentMoveThenReply) {
    uint8_t avant[5];
    empreinte(avant);
    ecrire_boite(sq("e7"), sq("e5"));
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", true));
    Reflexion r = reflechir(pos, avant, 5);
    ASSERT_TRUE(r.coup);
    EXPECT_TRUE(r.cellules);
    EXPECT_GE(r.profondeur, 1);
    EXPECT_EQ(r.joue.de, sq("e7"));
    EXPECT_EQ(r.joue.vers, sq("e5"));
    EXPECT_EQ(Bus::mem[BOITE], 0) << "mailbox consumed";
    EXPECT_TRUE(meme_echiquier(pos));

    // Script: an entry for another ply, one not applicable, then the one taken.
    const uint8_t script[] = {7, static_cast<uint8_t>(sq("g8")), static_cast<uint8_t>(sq("f6")), 0,
                              0xFF, static_cast<uint8_t>(sq("e7")), static_cast<uint8_t>(sq("e6")), 0,
                              3, static_cast<uint8_t>(sq("b8")), static_cast<uint8_t>(sq("c6")), 0,
                              0xFF, 0xFF, 0xFF, 0xFF};
    // Entries are ply, from, to, promotion, with FF for any ply. After e2e4 e7e5 g1f3 three plies
    // are played: the entry for 7 does not match, e7 is empty for the second, and the third is
    // taken.
    std::memcpy(Bus::mem + SCRIPT, script, sizeof script);
    empreinte(avant);
    ASSERT_TRUE(jouer_adverse(pos, "g1f3", true));
    r = reflechir(pos, avant, 3);
    ASSERT_TRUE(r.coup);
    EXPECT_TRUE(r.cellules);
    EXPECT_EQ(r.joue.de, sq("b8"));
    EXPECT_EQ(r.joue.vers, sq("c6"));

    // Nothing scripted, Go: the first knight jump or pawn push in board
    // order, rank 8 first (the e4 pawn is blocked, the f3 knight takes e5).
    std::memset(Bus::mem + SCRIPT, 0xFF, sizeof script);
    empreinte(avant);
    // White is to move, so this key makes the machine play the other side.
    touche(14);
    r = reflechir(pos, avant, 3);
    ASSERT_TRUE(r.coup);
    EXPECT_EQ(r.joue.de, sq("f3"));
    EXPECT_EQ(r.joue.vers, sq("e5"));
    EXPECT_TRUE(meme_echiquier(pos));
}

TEST_F(Firmware, SearchCellsDuringThinking) {
    ecrire_boite(sq("d7"), sq("d5"));
    ASSERT_TRUE(jouer_adverse(pos, "d2d4", true));
    courir(5000000);  // 1 s more, a depth step per 1/4 s
    int profondeur = Bus::mem[PROFONDEUR];
    EXPECT_GE(profondeur, 5);
    EXPECT_LE(profondeur, 8);
    EXPECT_EQ(Bus::mem[0x09AD], 0x80);
    // The cell grows by 4 for each depth step.
    EXPECT_EQ(Bus::mem[0x09AE], 4 * profondeur);
    // Variation: d7d5 in 0x88 (rank 8 = 0), then an empty pair.
    EXPECT_EQ(Bus::mem[PV], 0x13);
    EXPECT_EQ(Bus::mem[PV + 1], 0x33);
    EXPECT_EQ(Bus::mem[PV + 2] | Bus::mem[PV + 3], 0);
    EXPECT_EQ(diode(100), -1) << "no LED while thinking";
    // Twelve more seconds would add 48 steps, so 40 shows that the depth stops there.
    courir(12 * 5000000ull);
    EXPECT_EQ(Bus::mem[PROFONDEUR], 40);
    EXPECT_EQ(diode(100), -1) << "infini: no move without key 14";
}

TEST_F(Firmware, Castling) {
    arbitrer({"e2e4", "e7e5", "g1f3", "g8f6", "f1c4", "f8c5"});
    uint8_t avant[5];
    empreinte(avant);
    ecrire_boite(sq("e8"), sq("g8"));
    ASSERT_TRUE(jouer_adverse(pos, "e1g1", true));  // h1 and f1 awaited by LED
    EXPECT_TRUE(meme_echiquier(pos));
    Reflexion r = reflechir(pos, avant, 2);
    ASSERT_TRUE(r.coup);
    EXPECT_EQ(r.joue.vers, sq("g8"));
    EXPECT_EQ(pos.cases[sq("f8")], -4);
    EXPECT_TRUE(meme_echiquier(pos));

    // Queen side, in referee mode.
    restaurer(demarrage);
    regles::position_initiale(pos);
    arbitrer({"d2d4", "d7d5", "b1c3", "b8c6", "c1f4", "c8f5", "d1d2", "d8d7", "e1c1", "e8c8"});
}

TEST_F(Firmware, EnPassant) {
    arbitrer({"e2e4", "a7a6", "e4e5", "d7d5"});
    uint8_t avant[5];
    empreinte(avant);
    ecrire_boite(sq("h7"), sq("h6"));
    ASSERT_TRUE(jouer_adverse(pos, "e5d6", true));  // d5 awaited by LED
    EXPECT_EQ(pos.cases[sq("d5")], 0);
    ASSERT_TRUE(reflechir(pos, avant, 2).coup);
    EXPECT_TRUE(meme_echiquier(pos));

    // The machine's own capture.
    restaurer(demarrage);
    regles::position_initiale(pos);
    arbitrer({"a2a3", "e7e5", "a3a4", "e5e4"});
    empreinte(avant);
    ecrire_boite(sq("e4"), sq("d3"));
    // The reply e4d3 takes the pawn on d4, two squares into its advance; reflechir then expects
    // LEDs on e4, d3 and d4.
    ASSERT_TRUE(jouer_adverse(pos, "d2d4", true));
    Reflexion r = reflechir(pos, avant, 2);
    ASSERT_TRUE(r.coup);
    EXPECT_EQ(r.joue.vers, sq("d3"));
    EXPECT_EQ(pos.cases[sq("d4")], 0);
    EXPECT_TRUE(meme_echiquier(pos));
}

TEST_F(Firmware, OpponentPromotionKeys) {
    struct Cas {
        const char* coup;
        int8_t piece;
    } cas[] = {{"e7e8n", 2}, {"e7e8b", 3}, {"e7e8r", 4}, {"e7e8q", 5}};
    for (const Cas& c : cas) {
        restaurer(demarrage);
        pos = depuis_fen("k7/4P3/8/8/8/8/8/K7", true);
        poser_position(pos);
        ASSERT_TRUE(meme_echiquier(pos));
        // In referee mode the machine does not reply, so the board can be compared after the
        // promotion alone.
        touche(1);
        Coup m = coup(pos, c.coup);
        std::string t;
        EXPECT_EQ(saisir(pos, m, false, &t), 0);
        EXPECT_EQ(t.substr(0, 3), "pro") << c.coup;
        regles::jouer_coup(pos, m);
        courir(500000);
        EXPECT_EQ(pos.cases[sq("e8")], c.piece);
        EXPECT_TRUE(meme_echiquier(pos)) << c.coup;
        EXPECT_EQ(ecran().substr(0, 6), "ref on");
    }
}

TEST_F(Firmware, MachinePromotionAndBlackToMove) {
    pos = depuis_fen("k7/8/8/8/8/8/3p4/7K", false);
    poser_position(pos);
    touche(1);
    // The side to move is changed inside referee mode, with key 4 and then key 12 to confirm.
    touche(4);
    EXPECT_EQ(ecran().substr(0, 9), "chn color");
    touche(12);
    EXPECT_EQ(ecran().substr(0, 6), "ref on");
    touche(1);
    ASSERT_TRUE(meme_echiquier(pos));
    uint8_t avant[5];
    empreinte(avant);
    // A rook, so that the result differs from the provisional queen and proves the display was
    // read.
    ecrire_boite(sq("d2"), sq("d1"), 4);
    touche(14);  // Go
    Reflexion r = reflechir(pos, avant, 2);
    ASSERT_TRUE(r.coup);
    EXPECT_EQ(r.joue.promotion, 4);
    EXPECT_EQ(pos.cases[sq("d1")], -4);
    EXPECT_TRUE(meme_echiquier(pos));
}

TEST_F(Firmware, RefereeMode) {
    touche(1);
    EXPECT_EQ(ecran().substr(0, 6), "ref on");
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", false));
    ASSERT_TRUE(jouer_adverse(pos, "e7e5", false));
    // White to move: a black piece is refused.
    uint8_t marqueur = Bus::mem[MARQUEUR];
    appuyer(sq("d7"));
    appuyer(sq("d6"));
    // A refused press leaves both the marker and the board untouched.
    EXPECT_EQ(Bus::mem[MARQUEUR], marqueur);
    EXPECT_TRUE(meme_echiquier(pos));
    touche(4);
    EXPECT_EQ(ecran().substr(0, 9), "chn color");
    touche(12);
    // The test's board follows the colour change, or d7d6 would not be a legal move for it.
    pos.trait = 0;
    ASSERT_TRUE(jouer_adverse(pos, "d7d6", false));
    EXPECT_EQ(diode(300), -1) << "no thinking in referee mode";
    touche(1);
    EXPECT_EQ(ecran().substr(0, 7), "ref off");
    EXPECT_TRUE(meme_echiquier(pos));
    // Playing mode again: White to move, the machine answers after Go.
    uint8_t avant[5];
    empreinte(avant);
    ecrire_boite(sq("g1"), sq("f3"));
    touche(14);
    Reflexion r = reflechir(pos, avant, 2);
    ASSERT_TRUE(r.coup);
    EXPECT_EQ(r.joue.vers, sq("f3"));
}

TEST_F(Firmware, SetUpMode) {
    touche(2);
    EXPECT_NE(ecran().substr(0, 3), "set") << "one key 2 is not enough";
    touche(2);
    EXPECT_EQ(ecran().substr(0, 3), "set");
    touche(14);

    restaurer(demarrage);
    Echiquier e = depuis_fen("r3k2r/pp1n1ppp/2pbpn2/q7/3P4/2NBBN2/PPPQ1PPP/R3K2R", true);
    poser_position(e);
    EXPECT_TRUE(meme_echiquier(e));
    // Played from there: ply counting restarts, the board follows.
    pos = e;
    // All four castling rights, which depuis_fen leaves out; both castlings below need them to be
    // found legal.
    pos.roques = 15;
    uint8_t avant[5];
    empreinte(avant);
    ecrire_boite(sq("e8"), sq("c8"));
    ASSERT_TRUE(jouer_adverse(pos, "e1g1", true));
    Reflexion r = reflechir(pos, avant, 2);
    ASSERT_TRUE(r.coup);
    EXPECT_EQ(pos.cases[sq("d8")], -4);
    EXPECT_TRUE(meme_echiquier(pos));
}

TEST_F(Firmware, NormalLevelAnswersByItself) {
    touche(0);
    touche(7);
    EXPECT_EQ(ecran().substr(0, 7), "level 7");
    touche(14);
    uint8_t avant[5];
    empreinte(avant);
    ecrire_boite(sq("e7"), sq("e6"));
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", true));
    uint64_t debut = Bus::cpu.cycles;
    Reflexion r = reflechir(pos, avant, 10, false);
    ASSERT_TRUE(r.coup) << "no key 14 at the normal level";
    EXPECT_TRUE(r.cellules);
    // At least 2 s of thinking, measured from the moment the move was taken.
    EXPECT_GE(Bus::cpu.cycles - debut, 2 * 5000000ull);
    EXPECT_EQ(r.joue.vers, sq("e6"));
}

// RAM and registers are the whole state: a restored snapshot replays the
// same inputs to the same RAM.
TEST_F(Firmware, SnapshotIsWholeState) {
    ecrire_boite(sq("c7"), sq("c5"));
    Instantane a;
    garder(a);
    Echiquier p0 = pos;
    ASSERT_TRUE(jouer_adverse(pos, "c2c4", true));
    courir(3000000);
    Instantane b;
    garder(b);
    restaurer(a);
    // The board was advanced by the first run and is no part of the snapshot, so it is put back by
    // hand.
    pos = p0;
    ASSERT_TRUE(jouer_adverse(pos, "c2c4", true));
    courir(3000000);
    Instantane c;
    garder(c);
    EXPECT_EQ(std::memcmp(b.ram, c.ram, 4096), 0);
    EXPECT_EQ(b.cpu.pc, c.cpu.pc);
    EXPECT_EQ(b.cpu.cycles, c.cpu.cycles);
}

TEST(FirmwareVariants, NeverAnswers) {
    ASSERT_EQ(demarrer(image("fa_firmware_never")).substr(0, 9), "infini on");
    Echiquier pos;
    regles::position_initiale(pos);
    uint8_t avant[5];
    empreinte(avant);
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", true));
    // Key 14 goes in at rounds 3, 18 and 33 and no move may follow, though the search cells do
    // change.
    Reflexion r = reflechir(pos, avant, 3);
    EXPECT_FALSE(r.coup);
    EXPECT_TRUE(r.cellules);
}

TEST(FirmwareVariants, BookAnswersWithoutSearchCells) {
    ASSERT_EQ(demarrer(image("fa_firmware_book")).substr(0, 9), "infini on");
    Echiquier pos;
    regles::position_initiale(pos);
    ecrire_boite(sq("c7"), sq("c5"));
    uint8_t avant[5];
    empreinte(avant);
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", true));
    Reflexion r = reflechir(pos, avant, 10, false);
    ASSERT_TRUE(r.coup) << "answers without key 14";
    // A reply with the cells unchanged is how a book move is told from a searched one.
    EXPECT_FALSE(r.cellules);
    EXPECT_EQ(r.joue.vers, sq("c5"));
    EXPECT_TRUE(meme_echiquier(pos));
}

}  // namespace
