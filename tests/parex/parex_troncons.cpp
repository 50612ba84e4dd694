/*
 * Builds random but reproducible 65C02 ROM images whose code fills nine fixed address ranges with
 * exact byte and instruction counts. image_troncons retries Constructeur with new seeds until an
 * attempt fits. An attempt lays out pieces by segment, hangs the subroutines in a call tree, draws
 * their bodies, adjusts filler lengths, gives every label its address and only then writes the
 * code. Labels are indices into adresses, so an instruction can refer to a piece not yet placed.
 * One generator feeds all the draws, so changing their order changes the image a seed gives.
 */
#include "parex_troncons.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace parex_troncons {

// Start, address of the last byte, instruction count and opcode of the last instruction. The third
// ends at 0xD271, so its three-byte JMP (abs), 0x6C, starts at 0xD26F. The segment list in
// construire holds the same bounds as start and length, so the two must change together.
const Troncon TRONCONS[9] = {
    {0x8002, 0x8018, 15, 0x60},   {0xC382, 0xCF46, 1425, 0x60}, {0xCF49, 0xD271, 384, 0x6C},
    {0xD315, 0xE16D, 1902, 0x60}, {0xE29F, 0xE9D9, 924, 0x60},  {0xEA9C, 0xEE3E, 423, 0x7C},
    {0xEE45, 0xEEFA, 86, 0x60},   {0xEF99, 0xF149, 211, 0x60},  {0xF156, 0xFC72, 1345, 0x60},
};

namespace {

// Zero page: $10-$7F the subroutines' scratch; $80 the return pointer of
// stretch 3's JMP (abs); $82, $84, $86 pointers into RAM, I/O and the
// mirror; $88 the handler counter; $89-$8A the node count; $8B the IRQ
// count; $F0 the loop counter. Nothing but the set-up writes $80-$87.
constexpr uint8_t RETOUR = 0x80, COMPTEUR = 0x88, BOUCLE = 0xF0;
constexpr uint16_t TABLE = 0xA000, GESTIONNAIRE_TROU = 0xB000, NMI = 0xB100;

// An xorshift generator: the same seed gives the same sequence on every run. A state of zero would
// stay zero for good.
struct Alea {
    uint64_t x;
    uint64_t operator()() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    uint32_t sous(uint32_t n) { return static_cast<uint32_t>((*this)() % n); }
};

enum class Genre : uint8_t {
    fixe,         // octets as they stand
    remplissage,  // an instruction of length longueur that only moves data, drawn at the end
    relatif,      // octets[0] a branch or BRA to cible
    bbx,          // octets[0..1] BBR/BBS and its zero-page byte, to cible
    absolu,       // octets[0] JSR or JMP to cible
    imm_bas,      // LDA #<cible
    imm_haut,     // LDA #>cible
};

// cible and etiquettes hold label numbers, not addresses: cible is the label the operand refers
// to, -1 for none, and etiquettes are those that stand on this instruction.
struct Ins {
    Genre genre = Genre::fixe;
    std::vector<uint8_t> octets;
    int longueur = 0;
    int cible = -1;
    std::vector<int> etiquettes;

    // The size depends on the genre and not on an address, which lets construire place every piece
    // before any target is known. BBR/BBS and JSR/JMP take the default of 3.
    int taille() const {
        switch (genre) {
        case Genre::fixe: return static_cast<int>(octets.size());
        case Genre::remplissage: return longueur;
        case Genre::relatif: case Genre::imm_bas: case Genre::imm_haut: return 2;
        default: return 3;
        }
    }
};

Ins fixe(std::initializer_list<uint8_t> o) { return Ins{Genre::fixe, o, 0, -1, {}}; }
Ins vers(Genre g, std::initializer_list<uint8_t> o, int cible) { return Ins{g, o, 0, cible, {}}; }
// Starts at two bytes; construire later makes some of these one or three bytes long to meet the
// segment's byte count.
Ins remplissage() { return Ins{Genre::remplissage, {}, 2, -1, {}}; }

// Sets the closing instruction finir adds: RTS, JMP to suite, or JMP through $80. A fige piece is
// complete from the start and finir leaves it alone.
enum class Sorte : uint8_t { sous_programme, gestionnaire, dernier_de_3, fige };

struct Piece {
    Sorte sorte = Sorte::sous_programme;
    int taille = 0;  // instructions
    int etiquette = -1;
    std::vector<int> enfants;
    std::vector<Ins> ins;
};

struct Segment {
    uint16_t debut;
    uint32_t octets, instructions;
    std::vector<Piece> pieces;
};

class Constructeur {
public:
    explicit Constructeur(uint64_t graine) : alea{graine * 0x9E3779B97F4A7C15ULL + 0x5DEECE66DULL} {}

    bool construire(Image& im);

private:
    Alea alea;
    std::vector<int32_t> adresses;  // of each label, -1 until placed
    int noeud = 0, premier = 0, principal = 0, tete = 0, suite = 0, queue = 0;

    // Returns the label's number. If a piece carries a label given an address here, it must fall
    // on that very address, as the node routine does on 0xC8A0; otherwise construire gives up the
    // attempt.
    int etiquette(int32_t adresse = -1) {
        adresses.push_back(adresse);
        return static_cast<int>(adresses.size()) - 1;
    }

    // A data instruction of length n for the subroutines' bodies: reads
    // anywhere (RAM, mirror, I/O, ROM, across pages), writes only to the
    // scratch, the RAM above the stack and its mirror, now and then the I/O
    // latch or the ROM; no flag of I or D, no stack, no transfer.
    std::vector<uint8_t> donnee(int n) {
        auto u8 = [&] { return static_cast<uint8_t>(alea()); };
        // Gives 0x10 to 0x7F, which leaves out the pointers and counters from $80 up and the loop
        // counter $F0.
        auto scratch = [&] { return static_cast<uint8_t>(0x10 + alea.sous(0x70)); };
        auto choisir = [&](std::initializer_list<uint8_t> l) { return *(l.begin() + alea.sous(static_cast<uint32_t>(l.size()))); };
        auto lecture = [&]() -> uint16_t {
            switch (alea.sous(10)) {
            case 0: case 1: case 2: return static_cast<uint16_t>(alea.sous(0x2000));
            case 3: return static_cast<uint16_t>(0x2000 + alea.sous(0x2000));
            case 4: return static_cast<uint16_t>(0x4000 + alea.sous(0x10));
            case 5: {
                // Bases just below the end of a page or region, so that an index of 8 or more
                // carries the read across: 0x1FF8 + 8 is 0x2000.
                static const uint16_t bords[8] = {0x1FF8, 0x3FF8, 0x7FF8, 0x00F8, 0x80F8, 0xA0F8, 0x3FFF, 0x1FFF};
                return bords[alea.sous(8)];
            }
            default: return static_cast<uint16_t>(0x8000 + alea.sous(0x8000));
            }
        };
        auto ecriture = [&](bool indexe) -> uint16_t {
            // The lowest base, 0x0200, spares zero page and stack. The highest indexed RAM base is
            // 0x1EFF, and 0x1EFF + 0xFF is 0x1FFE.
            const uint16_t haut = indexe ? 0x1D00 : 0x1E00;  // X or Y on top stays below 0x2000
            switch (alea.sous(40)) {
            case 0: return indexe ? static_cast<uint16_t>(0x0200 + alea.sous(0x1D00)) : static_cast<uint16_t>(0x4000 + alea.sous(8));
            case 1: return static_cast<uint16_t>(0x9000 + alea.sous(0x100));  // ROM: dropped
            default: {
                const uint16_t a = static_cast<uint16_t>(0x0200 + alea.sous(haut));
                return alea.sous(4) == 0 ? static_cast<uint16_t>(a + 0x2000) : a;
            }
            }
        };
        auto mot = [](uint8_t op, uint16_t a) { return std::vector<uint8_t>{op, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8)}; };
        if (n == 1)
            return {choisir({0xE8, 0xC8, 0xCA, 0x88, 0xAA, 0xA8, 0x8A, 0x98, 0xBA, 0x18, 0x38, 0x0A, 0x4A, 0x2A, 0x6A,
                             0x1A, 0x3A, 0xB8})};
        if (n == 2) {
            switch (alea.sous(12)) {
            case 0: case 1:
                return {choisir({0xA9, 0xA2, 0xA0, 0x69, 0xE9, 0x29, 0x09, 0x49, 0xC9, 0xE0, 0xC0, 0x89}), u8()};
            case 2: case 3:
                return {choisir({0xA5, 0xA6, 0xA4, 0x65, 0xE5, 0x25, 0x05, 0x45, 0xC5, 0xE4, 0xC4, 0x24}), u8()};
            case 4: return {choisir({0xB5, 0xB4, 0x75, 0xF5, 0x35, 0x15, 0x55, 0xD5, 0x34, 0xB6}), u8()};
            case 5: case 6:
                return {choisir({0x85, 0x86, 0x84, 0x64, 0xE6, 0xC6, 0x06, 0x46, 0x26, 0x66, 0x04, 0x14}), scratch()};
            case 7: return {static_cast<uint8_t>((alea.sous(2) ? 0x87 : 0x07) | alea.sous(8) << 4), scratch()};
            case 8: return {choisir({0xB1, 0x71, 0xF1, 0x31, 0x11, 0x51, 0xD1, 0xB2, 0x72, 0xF2, 0x32, 0x12, 0x52, 0xD2}),
                            choisir({0x82, 0x84, 0x86})};
            // $84 is left out because it points at 0x40F0. Writes through $82 and $86 stay in
            // 0x0300-0x03FF and 0x2300-0x23FF whatever Y holds.
            case 9: return {choisir({0x91, 0x92}), choisir({0x82, 0x86})};
            case 10: return {0xA1, u8()};
            default: return {choisir({0xA9, 0x69, 0xE9, 0xC9}), u8()};
            }
        }
        switch (alea.sous(10)) {
        case 0: case 1: case 2:
            return mot(choisir({0xAD, 0xAE, 0xAC, 0x6D, 0xED, 0x2D, 0x0D, 0x4D, 0xCD, 0xEC, 0xCC, 0x2C}), lecture());
        case 3: case 4:
            return mot(choisir({0xBD, 0xB9, 0xBC, 0xBE, 0x7D, 0x79, 0xFD, 0xF9, 0x3D, 0x39, 0x1D, 0x19, 0x5D, 0x59, 0xDD,
                                0xD9, 0x3C}),
                       lecture());
        case 5: case 6: return mot(choisir({0x8D, 0x8E, 0x8C, 0x9C}), ecriture(false));
        case 7: return mot(choisir({0x9D, 0x99, 0x9E}), ecriture(true));
        case 8: return mot(choisir({0xEE, 0xCE, 0x0E, 0x4E, 0x2E, 0x6E, 0x0C, 0x1C}), ecriture(false));
        default: return mot(choisir({0xFE, 0xDE, 0x1E, 0x5E, 0x3E, 0x7E}), ecriture(true));
        }
    }

    // n instructions: the calls to the children, data, loops on $F0, skips
    // by branch, BBR/BBS, BRA and JMP, decimal sums, stack pairs and calls to
    // the node routine.
    std::vector<Ins> corps(int n, const std::vector<int>& enfants) {
        // Each unit is shuffled as a whole, so a loop, a decimal sum or a push and its pull are
        // not parted. The units' sizes add up to exactly n.
        std::vector<std::vector<Ins>> unites;
        std::vector<bool> saute;  // the unit's skip lands after it
        auto ajouter = [&](std::vector<Ins> u, bool s = false) {
            unites.push_back(std::move(u));
            saute.push_back(s);
        };
        // Calls stand in units of their own, outside loops and skips, so each child is called once
        // every time the body runs.
        for (int c : enfants) ajouter({vers(Genre::absolu, {0x20}, c)});
        int reste = n - static_cast<int>(enfants.size());
        std::vector<int> apres;  // label after each unit that skips
        while (reste > 0) {
            const uint32_t r = alea.sous(100);
            std::vector<Ins> u;
            bool s = false;
            if (r < 9 && reste >= 5) {
                // The loop takes m + 4 instructions: LDA and STA set the counter, DEC and BNE
                // close it. Subtracting 4 keeps m within what is left: with reste = 6, m is 1 or
                // 2.
                const int m = 1 + static_cast<int>(alea.sous(static_cast<uint32_t>(std::min(5, reste - 4))));
                const int debut = etiquette();
                u.push_back(fixe({0xA9, static_cast<uint8_t>(2 + alea.sous(4))}));
                u.push_back(fixe({0x85, BOUCLE}));
                // The body may call the node routine but not a child, whose own loop would reset
                // $F0 and could keep this one from ending.
                for (int i = 0; i < m; ++i)
                    u.push_back(i > 0 && alea.sous(4) == 0 ? vers(Genre::absolu, {0x20}, noeud) : remplissage());
                // Index 2 is the first instruction after the counter's set-up. A label on the LDA
                // would reload the counter on each pass, and the loop would not end.
                u[2].etiquettes.push_back(debut);
                u.push_back(fixe({0xC6, BOUCLE}));
                u.push_back(vers(Genre::relatif, {0xD0}, debut));
            } else if (r < 30 && reste >= 2) {
                const int m = 1 + static_cast<int>(alea.sous(static_cast<uint32_t>(std::min(4, reste - 2) + 1)));
                const int fin = etiquette();
                const uint32_t k = alea.sous(10);
                if (k < 6 && reste >= m + 2) {
                    static const uint8_t tests[4] = {0xC9, 0xC9, 0xC5, 0x24};  // CMP #, CMP zp, BIT zp
                    u.push_back(fixe({tests[alea.sous(4)], static_cast<uint8_t>(alea())}));
                    u.push_back(vers(Genre::relatif, {static_cast<uint8_t>(0x10 + 0x20 * alea.sous(8))}, fin));
                } else if (k < 8) {
                    u.push_back(vers(Genre::bbx, {static_cast<uint8_t>((alea.sous(2) ? 0x8F : 0x0F) | alea.sous(8) << 4),
                                                  static_cast<uint8_t>(0x10 + alea.sous(0x70))},
                                     fin));
                } else if (k < 9) {
                    u.push_back(vers(Genre::relatif, {0x80}, fin));
                } else {
                    u.push_back(vers(Genre::absolu, {0x4C}, fin));
                }
                // The fillers to jump over are cut to what is left: with reste = 2, a BBR leaves
                // room for one. At most five are skipped, fifteen bytes, well within a branch's
                // reach.
                const int place = std::min<int>(m, reste - static_cast<int>(u.size()));
                for (int i = 0; i < place; ++i) u.push_back(remplissage());
                apres.push_back(fin);
                s = true;
            } else if (r < 34 && reste >= 3) {
                u = {fixe({0xF8}), fixe({static_cast<uint8_t>(alea.sous(2) ? 0x69 : 0xE9), static_cast<uint8_t>(alea())}),
                     fixe({0xD8})};
            } else if (r < 38 && reste >= 3) {
                // PHA/PLA, PHP/PLP, PHX/PLX and PHY/PLY. The filler between them doesn't move the
                // stack pointer, so the pull gets back what was pushed.
                static const uint8_t paires[4][2] = {{0x48, 0x68}, {0x08, 0x28}, {0xDA, 0xFA}, {0x5A, 0x7A}};
                const auto& p = paires[alea.sous(4)];
                u = {fixe({p[0]}), remplissage(), fixe({p[1]})};
            } else if (r < 42) {
                u = {vers(Genre::absolu, {0x20}, noeud)};
            } else {
                u = {remplissage()};
            }
            reste -= static_cast<int>(u.size());
            ajouter(std::move(u), s);
        }
        // Shuffle, then give each skip its landing on what follows it.
        std::vector<size_t> ordre(unites.size());
        for (size_t i = 0; i < ordre.size(); ++i) ordre[i] = i;
        for (size_t i = ordre.size(); i > 1; --i) std::swap(ordre[i - 1], ordre[alea.sous(static_cast<uint32_t>(i))]);
        std::vector<Ins> r;
        std::vector<int> en_attente;
        size_t k = 0;
        std::vector<int> fin_de(unites.size(), -1);
        for (size_t i = 0; i < unites.size(); ++i)
            if (saute[i]) fin_de[i] = apres[k++];
        for (size_t i : ordre) {
            for (Ins& x : unites[i]) {
                // A skip lands on the first instruction of whichever unit comes next and no
                // further in, so a loop or a stack pair is entered at its head.
                x.etiquettes.insert(x.etiquettes.end(), en_attente.begin(), en_attente.end());
                en_attente.clear();
                r.push_back(std::move(x));
            }
            if (fin_de[i] >= 0) en_attente.push_back(fin_de[i]);
        }
        // When a skip is the last unit, nothing here follows it; finir puts its label on the
        // closing instruction.
        pendantes = std::move(en_attente);
        return r;
    }
    std::vector<int> pendantes;  // skips landing on the instruction after a body

    // Must run after the call tree is complete, since corps writes one call per child. It asks
    // corps for taille - 1 instructions and adds the closing one, so the piece keeps its planned
    // size.
    void finir(Piece& p) {
        switch (p.sorte) {
        case Sorte::fige: return;
        case Sorte::sous_programme: p.ins = corps(p.taille - 1, p.enfants); p.ins.push_back(fixe({0x60})); break;
        case Sorte::gestionnaire:
            p.ins = corps(p.taille - 1, p.enfants);
            p.ins.push_back(vers(Genre::absolu, {0x4C}, suite));
            break;
        case Sorte::dernier_de_3:
            p.ins = corps(p.taille - 1, p.enfants);
            p.ins.push_back(fixe({0x6C, RETOUR, 0x00}));
            break;
        }
        p.ins.back().etiquettes.insert(p.ins.back().etiquettes.end(), pendantes.begin(), pendantes.end());
        p.ins.front().etiquettes.push_back(p.etiquette);
    }

    Piece fige(int et, std::vector<Ins> ins) {
        Piece p;
        p.sorte = Sorte::fige;
        p.etiquette = et;
        p.taille = static_cast<int>(ins.size());
        p.ins = std::move(ins);
        p.ins.front().etiquettes.push_back(et);
        return p;
    }
};

// Makes one attempt and returns false as soon as a count, a label or a branch doesn't fit. im may
// then be half filled, so only a true result makes it usable.
bool Constructeur::construire(Image& im) {
    adresses.clear();
    noeud = etiquette(0xC8A0);
    premier = etiquette(0x8002);
    principal = etiquette();
    tete = etiquette();
    suite = etiquette();
    queue = etiquette();
    const int irq = etiquette(), g7 = etiquette(), g8 = etiquette(), g3 = etiquette();

    // Stretch 1 is absent because its bytes are written by hand further down. Stretch 2 is cut in
    // two so that a piece starts exactly at 0xC8A0: 620 + 805 = 1425 instructions.
    std::vector<Segment> segments = {
        {0xC382, 0xC8A0 - 0xC382, 620, {}}, {0xC8A0, 0xCF47 - 0xC8A0, 1425 - 620, {}},
        {0xCF49, 809, 384, {}},  {0xD315, 3673, 1902, {}}, {0xE29F, 1851, 924, {}}, {0xEA9C, 931, 423, {}},
        {0xEE45, 182, 86, {}},   {0xEF99, 433, 211, {}},   {0xF156, 2845, 1345, {}},
    };

    // The main loop: set-up, ten calls (one with I set), stretch 1, the jump
    // to the handlers and the way back.
    constexpr int enfants_principal = 10;
    // The set-up points $82 at 0x0300, $84 at 0x40F0 and $86 at 0x2300, and stores the address of
    // suite in $80. CLI comes last, so no IRQ is taken before the stack and the pointers are
    // ready.
    std::vector<Ins> p = {fixe({0xA2, 0xFF}), fixe({0x9A}), fixe({0xD8}),
                          vers(Genre::imm_bas, {0xA9}, suite), fixe({0x85, RETOUR}),
                          vers(Genre::imm_haut, {0xA9}, suite), fixe({0x85, RETOUR + 1}),
                          fixe({0xA9, 0x00}), fixe({0x85, 0x82}), fixe({0xA9, 0x03}), fixe({0x85, 0x83}),
                          fixe({0xA9, 0xF0}), fixe({0x85, 0x84}), fixe({0xA9, 0x40}), fixe({0x85, 0x85}),
                          fixe({0xA9, 0x00}), fixe({0x85, 0x86}), fixe({0xA9, 0x23}), fixe({0x85, 0x87}),
                          fixe({0xA9, 0x00}), fixe({0x85, COMPTEUR}), fixe({0x85, BOUCLE}), fixe({0x58})};
    const size_t premier_appel = p.size();
    for (int i = 0; i < enfants_principal; ++i) p.push_back(vers(Genre::absolu, {0x20}, -1));
    p.insert(p.begin() + static_cast<long>(premier_appel + 4), fixe({0x78}));
    p.insert(p.begin() + static_cast<long>(premier_appel + 6), fixe({0x58}));
    // The loop comes back here, past the set-up, so the counters keep their values from pass to
    // pass.
    p[premier_appel].etiquettes.push_back(tete);
    p.push_back(vers(Genre::absolu, {0x20}, premier));
    p.push_back(vers(Genre::absolu, {0x4C}, queue));
    p.push_back(vers(Genre::relatif, {0x80}, tete));
    p.back().etiquettes.push_back(suite);
    Piece principale = fige(principal, std::move(p));

    // Keeps a 16-bit count: BNE skips the INC of $8A unless $89 has just wrapped to zero.
    Piece noeuds = fige(noeud, {fixe({0xE6, 0x89}), fixe({0xD0, 0x02}), fixe({0xE6, 0x8A}), fixe({0x60})});
    // Takes the four handlers in turn: a counter of 5 gives 5 & 3 = 1, then X = 2, and the jump
    // goes through TABLE + 2. The doubling is needed because entries are two bytes long.
    Piece queue_6 = fige(queue, {fixe({0xA5, COMPTEUR}), fixe({0xE6, COMPTEUR}), fixe({0x29, 0x03}), fixe({0x0A}),
                                 fixe({0xAA}), fixe({0x7C, static_cast<uint8_t>(TABLE), static_cast<uint8_t>(TABLE >> 8)})});
    // Saves A alone: nothing it runs changes X or Y, and RTI restores the flags.
    Piece irq_9 = fige(irq, {fixe({0x48}), fixe({0xE6, 0x8B}), fixe({0xAD, 0x01, 0x40}), vers(Genre::absolu, {0x20}, noeud),
                             fixe({0x68}), fixe({0x40})});
    auto gestionnaire = [&](Sorte s, int et, int taille) {
        Piece g;
        g.sorte = s;
        g.etiquette = et;
        g.taille = taille;
        return g;
    };

    // Fixed pieces at the start or the end of their segment; subroutines of
    // 8 to 40 instructions in the rest.
    std::vector<Piece*> routines;
    // Indexed as segments is, from zero: debut[1] starts at 0xC8A0, where the node routine must
    // be. The pieces in fin[2] and fin[5] give their stretches the closing 0x6C and 0x7C.
    std::vector<Piece> debut[9], fin[9];
    debut[1].push_back(noeuds);
    debut[3].push_back(principale);
    debut[6].push_back(gestionnaire(Sorte::gestionnaire, g7, 30));
    debut[7].push_back(gestionnaire(Sorte::gestionnaire, g8, 40));
    fin[2].push_back(gestionnaire(Sorte::dernier_de_3, g3, 40));
    fin[5].push_back(queue_6);
    for (size_t s = 0; s < segments.size(); ++s) {
        int reste = static_cast<int>(segments[s].instructions);
        for (const Piece& x : debut[s]) reste -= x.taille;
        for (const Piece& x : fin[s]) reste -= x.taille;
        if (s == 8) reste -= irq_9.taille;
        std::vector<Piece> milieu;
        while (reste > 0) {
            Piece r;
            // The last subroutine of a segment takes all that remains, from 9 to 48 instructions.
            // It can't be smaller, as at most 40 are taken from 49 or more.
            r.taille = reste > 48 ? 8 + static_cast<int>(alea.sous(33)) : reste;
            r.etiquette = etiquette();
            reste -= r.taille;
            milieu.push_back(std::move(r));
        }
        // The IRQ handler goes in front of some subroutine and is not put last, as this stretch
        // must end in RTS and not RTI.
        if (s == 8) milieu.insert(milieu.begin() + static_cast<long>(alea.sous(static_cast<uint32_t>(milieu.size()))), irq_9);
        auto& l = segments[s].pieces;
        l.insert(l.end(), debut[s].begin(), debut[s].end());
        l.insert(l.end(), milieu.begin(), milieu.end());
        l.insert(l.end(), fin[s].begin(), fin[s].end());
    }
    Piece* racines[4] = {nullptr, nullptr, nullptr, nullptr};
    for (Segment& s : segments)
        for (Piece& x : s.pieces) {
            // These are pointers into the segments' vectors, valid because no piece is added or
            // moved from here on.
            if (x.sorte == Sorte::sous_programme) routines.push_back(&x);
            if (x.etiquette == principal) racines[0] = &x;
            if (x.etiquette == g7) racines[1] = &x;
            if (x.etiquette == g8) racines[2] = &x;
            if (x.etiquette == g3) racines[3] = &x;
        }

    // The call tree: the main loop's ten children first, two for each
    // handler, then each subroutine under one placed before it that has
    // room (a quarter of its body in calls at most).
    for (size_t i = routines.size(); i > 1; --i) std::swap(routines[i - 1], routines[alea.sous(static_cast<uint32_t>(i))]);
    std::vector<Piece*> places;
    size_t j = 0;
    std::vector<int> appels_principal;
    for (; j < enfants_principal; ++j) appels_principal.push_back(routines[j]->etiquette);
    for (int g = 1; g < 4; ++g)
        for (int n = 0; n < 2; ++n) racines[g]->enfants.push_back(routines[j++]->etiquette);
    racines[1]->enfants.push_back(premier);
    for (int g = 1; g < 4; ++g) places.push_back(racines[g]);
    for (size_t i = 0; i < j; ++i) places.push_back(routines[i]);
    for (; j < routines.size(); ++j) {
        for (int essai = 0;; ++essai) {
            if (essai > 1000) return false;
            Piece* parent = places[alea.sous(static_cast<uint32_t>(places.size()))];
            // A piece of 8 instructions may hold one call, one of 40 up to nine, which leaves room
            // in the body for other code.
            if (static_cast<int>(parent->enfants.size()) < (parent->taille - 1) / 4) {
                parent->enfants.push_back(routines[j]->etiquette);
                break;
            }
        }
        // A subroutine joins places only once it has a caller, so it can't be given one of its own
        // callers as a child and the tree has no recursion.
        places.push_back(routines[j]);
    }
    {
        size_t k = 0;
        for (Ins& x : racines[0]->ins)
            if (x.genre == Genre::absolu && x.cible < 0) x.cible = appels_principal[k++];
    }
    for (Segment& s : segments)
        for (Piece& x : s.pieces) finir(x);

    // Lengths of the data instructions so that each segment fills its bytes.
    for (Segment& s : segments) {
        int octets = 0, n = 0;
        std::vector<Ins*> libres;
        for (Piece& x : s.pieces)
            for (Ins& i : x.ins) {
                octets += i.taille();
                ++n;
                if (i.genre == Genre::remplissage) libres.push_back(&i);
            }
        if (n != static_cast<int>(s.instructions)) return false;
        // Each filler can gain or lose one byte, so the difference must not exceed their number. A
        // segment five bytes short gets five three-byte fillers; the rest stay at two.
        int ecart = static_cast<int>(s.octets) - octets;
        if (ecart > static_cast<int>(libres.size()) || -ecart > static_cast<int>(libres.size())) return false;
        for (size_t i = libres.size(); i > 1; --i) std::swap(libres[i - 1], libres[alea.sous(static_cast<uint32_t>(i))]);
        for (Ins* i : libres) {
            if (ecart > 0) i->longueur = 3, --ecart;
            else if (ecart < 0) i->longueur = 1, ++ecart;
        }
    }

    // Addresses, then bytes.
    im = Image{};
    im.rom.assign(0x8000, 0);
    for (auto& o : im.rom) o = static_cast<uint8_t>(alea());
    auto poser = [&](uint32_t a, const std::vector<uint8_t>& o) {
        for (size_t k = 0; k < o.size(); ++k) im.rom[a + k - 0x8000] = o[k];
    };
    // This pass settles all the addresses before any code is written, because forward calls and
    // branches need them in the next one.
    for (Segment& s : segments) {
        uint32_t a = s.debut;
        for (Piece& x : s.pieces)
            for (Ins& i : x.ins) {
                for (int e : i.etiquettes) {
                    if (adresses[e] >= 0 && adresses[e] != static_cast<int32_t>(a)) return false;
                    adresses[e] = static_cast<int32_t>(a);
                }
                a += static_cast<uint32_t>(i.taille());
            }
        if (a != s.debut + s.octets) return false;
    }
    for (int32_t a : adresses)
        if (a < 0) return false;
    for (Segment& s : segments) {
        uint32_t a = s.debut;
        for (Piece& x : s.pieces)
            for (Ins& i : x.ins) {
                const uint16_t c = i.cible >= 0 ? static_cast<uint16_t>(adresses[i.cible]) : 0;
                std::vector<uint8_t> o;
                switch (i.genre) {
                case Genre::fixe: o = i.octets; break;
                case Genre::remplissage: o = donnee(i.longueur); break;
                case Genre::relatif:
                case Genre::bbx: {
                    o = i.octets;
                    // Counted from the instruction after the branch: a BRA at 0xE000 to itself
                    // gives -2, stored as 0xFE.
                    const int d = c - static_cast<int>(a + static_cast<uint32_t>(i.taille()));
                    if (d < -128 || d > 127) return false;
                    o.push_back(static_cast<uint8_t>(d));
                    break;
                }
                case Genre::absolu: o = {i.octets[0], static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)}; break;
                case Genre::imm_bas: o = {0xA9, static_cast<uint8_t>(c)}; break;
                case Genre::imm_haut: o = {0xA9, static_cast<uint8_t>(c >> 8)}; break;
                }
                if (x.etiquette == principal && i.genre == Genre::absolu && i.cible == queue) im.jmp_abs = static_cast<uint16_t>(a);
                if (x.etiquette == principal && i.genre == Genre::relatif && i.cible == tete) im.bra = static_cast<uint16_t>(a);
                poser(a, o);
                im.departs.push_back(static_cast<uint16_t>(a));
                a += static_cast<uint32_t>(o.size());
            }
    }

    // Stretch 1 by hand: 23 bytes up to the RTS at 0x8018, with a call to the node routine. The
    // fifteen addresses listed below are the starts of these instructions, so a change here must
    // be carried over there.
    poser(0x8002, {0xA5, 0x10, 0x18, 0x69, 0x07, 0x85, 0x10, 0x90, 0x01, 0xE8, 0x20, 0xA0, 0xC8, 0x1F, 0x12, 0x01,
                   0xC8, 0x8A, 0x0A, 0xAA, 0x98, 0x4A, 0x60});
    for (uint16_t a : {0x8002, 0x8004, 0x8005, 0x8007, 0x8009, 0x800B, 0x800C, 0x800F, 0x8012, 0x8013, 0x8014, 0x8015,
                       0x8016, 0x8017, 0x8018})
        im.departs.push_back(a);
    std::sort(im.departs.begin(), im.departs.end());

    // The handler table, the handler in the gap (a subroutine, stretch 1,
    // back to the loop), the NMI's RTI and the vectors.
    auto mot = [](uint16_t w) { return std::vector<uint8_t>{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; };
    // Entry k is taken when the counter is k modulo 4: the handlers of stretches 7, 8 and 3, then
    // the one in the gap.
    const uint16_t cibles[4] = {static_cast<uint16_t>(adresses[g7]), static_cast<uint16_t>(adresses[g8]),
                                static_cast<uint16_t>(adresses[g3]), GESTIONNAIRE_TROU};
    for (int k = 0; k < 4; ++k) poser(TABLE + 2u * k, mot(cibles[k]));
    const uint16_t appele = static_cast<uint16_t>(adresses[routines.back()->etiquette]);
    const uint16_t retour = static_cast<uint16_t>(adresses[suite]);
    poser(GESTIONNAIRE_TROU, {0x20, static_cast<uint8_t>(appele), static_cast<uint8_t>(appele >> 8), 0x20, 0x02, 0x80,
                              0x4C, static_cast<uint8_t>(retour), static_cast<uint8_t>(retour >> 8)});
    poser(NMI, {0x40});
    poser(0xFFFA, mot(NMI));
    poser(0xFFFC, mot(static_cast<uint16_t>(adresses[principal])));
    poser(0xFFFE, mot(static_cast<uint16_t>(adresses[irq])));
    // The sum of the counts in TRONCONS: 15 for stretch 1 and 6700 from the segments.
    return im.departs.size() == 6715;
}

}  // namespace

// A seed gives the same image each time. A failed attempt moves on to the next derived seed, and
// the factor 1000003 keeps one graine's first million attempts apart from those of the next.
Image image_troncons(uint64_t graine) {
    Image im;
    for (uint64_t essai = 0;; ++essai) {
        Constructeur c(graine * 1000003 + essai);
        if (c.construire(im)) return im;
    }
}

}  // namespace parex_troncons
