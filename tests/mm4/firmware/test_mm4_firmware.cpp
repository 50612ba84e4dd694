// The stand-in MM IV firmware on the MM IV hardware model, driven with the
// module's timings: power-on, moves of every kind both ways, the reply's
// sources, POS and edition modes, the promotion pages and the variants.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "empreinte_rom.h"
#include "mm4_pilote.h"

using namespace mm4;
using namespace mm4_pilote;

namespace {

// One power-on per image, kept as a snapshot; each test starts from it
// with the image copied in again (tests patch the script in the ROM copy).
struct Demarrage {
    std::vector<uint8_t> image;
    Instantane inst;
    std::string apres_niveau, apres_ent;
};

// The map keeps one record per image for the whole run, and d refers to the map's own slot, so the
// assignment stores the new record. With a missing file the record stays, without a snapshot.
Demarrage& demarrage(const char* nom) {
    static std::map<std::string, Demarrage*> faits;
    Demarrage*& d = faits[nom];
    if (!d) {
        d = new Demarrage;
        d->image = lire_image(nom);
        if (d->image.empty()) ADD_FAILURE() << "image " << nom << " absente";
        else {
            allumer(d->image);
            niveau_9(d->apres_niveau, d->apres_ent);
            garder_instantane(d->inst);
        }
    }
    return *d;
}

// A translated build runs only the image it was translated from.
bool hors_traduction(const std::vector<uint8_t>& image) {
    // Without a translation in the build no image is turned away; with one, the FNV-1a hash of the
    // whole image must equal the stored one.
    return mm4_traduction_presente && empreinte_rom::fnv1a(image.data(), image.size()) != mm4_empreinte_traduite;
}

// 0 when the image cannot run here (missing, or not the translated one).
bool reprendre(const char* nom = "mm4_firmware") {
    // The file is read and checked before demarrage() is called, so that an image which cannot run
    // here is not powered on.
    const std::vector<uint8_t> image = lire_image(nom);
    if (image.empty()) {
        ADD_FAILURE() << "image " << nom << " absente";
        return false;
    }
    if (hors_traduction(image)) return false;
    Demarrage& d = demarrage(nom);
    std::memcpy(mm4_memoire + 0x8000, d.image.data(), MM4_TAILLE_ROM);
    restaurer_instantane(d.inst);
    return true;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro in the test body.
// Code that loops over images calls reprendre() itself and moves on to the next one.
#define REPRENDRE(nom)                                        \
    do {                                                      \
        if (!reprendre(nom)) GTEST_SKIP() << nom << " : image non traduite"; \
    } while (0)

regles::Echiquier initiale() {
    regles::Echiquier e;
    regles::position_initiale(e);
    return e;
}

// Two bytes at 0x000A and then eight from 0x0120, so c[2] is 0x0120 and c[9] is 0x0127. Comparing
// two copies shows whether the search has run between them.
std::array<uint8_t, 10> cellules() {
    std::array<uint8_t, 10> c{};
    c[0] = mm4_memoire[0x000A];
    c[1] = mm4_memoire[0x000B];
    for (int i = 0; i < 8; ++i) c[2 + i] = mm4_memoire[0x0120 + i];
    return c;
}

// Entries are four bytes long: entry 2 starts at 0xFE08. Call it after reprendre(), which copies
// the image over the ROM area and so wipes earlier entries.
void script(int i, int ply, int de, int vers, int promotion = 0) {
    uint8_t* e = mm4_memoire + 0xFE00 + 4 * i;
    e[0] = static_cast<uint8_t>(ply);
    e[1] = static_cast<uint8_t>(de);
    e[2] = static_cast<uint8_t>(vers);
    e[3] = static_cast<uint8_t>(promotion);
}

// A position set up in POS mode, then ENT twice: the machine thinks.
regles::Echiquier position_posee(const char* fen) {
    regles::Echiquier e = depuis_fen(fen);
    poser_position(e);
    EXPECT_TRUE(egal(e)) << fen;
    // One ENT from the set-up gives PLAy; the thinking starts with the caller's next move or ENT.
    mm4_appuyer_touche(5);
    EXPECT_EQ(lcd(), "PLAy");
    return e;
}

}  // namespace

TEST(Mm4Firmware, PowerOnOfEveryImage) {
    struct Cas {
        const char* nom;
        const char* apres_ent;
    };
    const Cas cas[] = {{"mm4_firmware", "PLAy"},          {"mm4_firmware_never", "PLAy"},
                       {"mm4_firmware_book", "PLAy"},     {"mm4_firmware_wrong_level", "LE 9"},
                       {"mm4_firmware_refuse_pos", "PLAy"}, {"mm4_firmware_refuse_move", "PLAy"},
                       {"mm4_firmware_no_promo_page", "PLAy"}};
    for (const Cas& c : cas) {
        if (!reprendre(c.nom)) continue;
        Demarrage& d = demarrage(c.nom);
        EXPECT_EQ(d.apres_niveau, "LE 1") << c.nom;
        EXPECT_EQ(d.apres_ent, c.apres_ent) << c.nom;
        EXPECT_TRUE(egal(initiale())) << c.nom;
        // In these tests the two low bits read 2 with White to move and 1 with Black to move.
        EXPECT_EQ(mm4_es.verrou & 3, 2) << c.nom;
    }
}

TEST(Mm4Firmware, LedsLightOnlyTheLiftedSquare) {
    REPRENDRE("mm4_firmware");
    // led_vues gathers the LEDs seen lit, so it is cleared before a stretch that is to be judged.
    std::memset(mm4_es.led_vues, 0, sizeof mm4_es.led_vues);
    courir(DEUX_DIXIEMES);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mm4_es.led_vues[i], 0) << i;
    poser(12, 0);  // e2 lifted
    courir(DEUX_DIXIEMES);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mm4_es.led_vues[i], i == 1 ? 0x10 : 0) << i;
    poser(12, 1);  // put back: no move
    courir(DEUX_DIXIEMES);
    std::memset(mm4_es.led_vues, 0, sizeof mm4_es.led_vues);
    courir(DEUX_DIXIEMES);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mm4_es.led_vues[i], 0) << i;
    EXPECT_TRUE(egal(initiale()));
}

TEST(Mm4Firmware, QuickMoveThinksAndAnswersFromTheMailbox) {
    REPRENDRE("mm4_firmware");
    regles::Echiquier pos = initiale();
    // The reply is put in the mailbox before the move goes in, so that it is there when the
    // machine starts to think. Square 52 is 6 * 8 + 4, e7.
    boite(52, 36);  // e7e5
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", 1));
    EXPECT_EQ(lcd(), "----");
    courir(DEUX_DIXIEMES);
    const auto c0 = cellules();
    EXPECT_GE(c0[0], 1);
    EXPECT_LE(c0[1], 60);
    // The cells number squares as 1 + 10 * file + rank, both from 0, which gives 47 for e7 and 45
    // for e5.
    EXPECT_EQ(c0[2], 1 + 10 * 4 + 6);  // e7
    EXPECT_EQ(c0[3], 1 + 10 * 4 + 4);  // e5
    EXPECT_EQ(c0[4], 0);
    courir(5 * 0xF0000);
    EXPECT_GT(mm4_memoire[0x000B], c0[1]);
    EXPECT_EQ(mm4_memoire[0x000A], mm4_memoire[0x000B]);
    // The product is an int and the left side a byte, so this can hold only while 0x000B is below
    // 16.
    EXPECT_EQ(mm4_memoire[0x0062], mm4_memoire[0x000B] * 16);
    EXPECT_EQ(reponse(pos), "e7e5");
    // The firmware clears the 0xA5 mark once it has taken the reply, so one mailbox entry serves
    // one move.
    EXPECT_EQ(mm4_memoire[0x1E00], 0);
    EXPECT_TRUE(egal(pos));
    EXPECT_EQ(lcd(), "E7E5");
    EXPECT_EQ(mm4_es.verrou & 3, 2);
    // Next quick move: the LCD changes from the reply to the thinking text.
    ASSERT_TRUE(jouer_adverse(pos, "g1f3", 1));
    EXPECT_EQ(lcd(), "----");
    EXPECT_EQ(mm4_es.verrou & 3, 1);
}

TEST(Mm4Firmware, ReplyFromTheScriptElseTheFirstSimpleMove) {
    REPRENDRE("mm4_firmware");
    regles::Echiquier pos = initiale();
    script(0, 5, 51, 35);         // wrong ply
    script(1, 0xFF, 12, 28);      // e2e4: not Black's piece
    script(2, 1, 57, 42);         // b8c6 at ply 1
    ASSERT_TRUE(jouer_adverse(pos, "d2d4", 1));
    EXPECT_EQ(reponse(pos), "b8c6");
    // Entry 0 waits for ply 5 and entry 1 still names a White piece, so with entry 2 turned into
    // the end mark nothing in the table fits and the firmware picks a move itself.
    script(2, 0xFF, 0xFF, 0);     // end of the table
    ASSERT_TRUE(jouer_adverse(pos, "c1f4", 1));
    EXPECT_EQ(reponse(pos), "c6e5");  // the knight on c6 is Black's first piece
    EXPECT_TRUE(egal(pos));
}

TEST(Mm4Firmware, CastlingBothWays) {
    REPRENDRE("mm4_firmware");
    regles::Echiquier pos = position_posee("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    pos.roques = 15;
    boite(60, 58);  // e8c8
    ASSERT_TRUE(jouer_adverse(pos, "e1g1", 1));
    EXPECT_EQ(reponse(pos), "e8c8");
    EXPECT_TRUE(egal(pos));
    // Castling must bring the rooks along: White's from h1 to f1 (5), Black's from a8 to d8 (59).
    EXPECT_EQ(pos.cases[5], 4);
    EXPECT_EQ(pos.cases[59], -4);
}

TEST(Mm4Firmware, EnPassantBothWays) {
    REPRENDRE("mm4_firmware");
    regles::Echiquier pos = position_posee("4k3/2p5/8/1P6/1p6/8/P7/4K3 w - - 0 1");
    boite(25, 16);  // b4a3 en passant
    ASSERT_TRUE(jouer_adverse(pos, "a2a4", 1));
    EXPECT_EQ(reponse(pos), "b4a3");
    EXPECT_TRUE(egal(pos));
    boite(50, 34);  // c7c5
    ASSERT_TRUE(jouer_adverse(pos, "e1e2", 1));
    EXPECT_EQ(reponse(pos), "c7c5");
    ASSERT_TRUE(jouer_adverse(pos, "b5c6", 1));
    EXPECT_TRUE(egal(pos));
    EXPECT_EQ(pos.cases[34], 0);
}

TEST(Mm4Firmware, PromotionBothWaysWithThePages) {
    REPRENDRE("mm4_firmware");
    regles::Echiquier pos = position_posee("4k3/P7/8/8/8/8/7p/4K3 w - - 0 1");
    boite(15, 7, 4);  // h2h1, a rook
    ASSERT_TRUE(jouer_adverse(pos, "a7a8n", 1));
    EXPECT_EQ(pos.cases[56], 2);
    // The display has room for the two squares alone; the rook is learnt from the promotion pages
    // that lire_coup() opens.
    EXPECT_EQ(reponse(pos), "h2h1r");
    EXPECT_TRUE(egal(pos));
    EXPECT_EQ(pos.cases[7], -4);
    EXPECT_EQ(lcd(), "H2H1");
}

TEST(Mm4Firmware, PromotionPageMissingGivesSixReadings) {
    REPRENDRE("mm4_firmware_no_promo_page");
    regles::Echiquier pos = position_posee("4k3/8/8/8/8/8/7p/4K3 b - - 0 1");
    boite(15, 7, 2);
    mm4_appuyer_touche(5);
    mm4_appuyer_touche(5);
    courir(DEUX_DIXIEMES);
    EXPECT_EQ(lcd(), "H2H1");
    int lectures = -1;
    // No page starts with Pr, so six readings pass and the default, a queen, is returned although
    // the mailbox asked for a knight.
    EXPECT_EQ(lire_coup(pos, &lectures), "h2h1q");
    EXPECT_EQ(lectures, 6);
    EXPECT_EQ(lcd(), "H2H1");  // key 3 closed the pages
}

TEST(Mm4Firmware, PosModeWithBlackToMove) {
    REPRENDRE("mm4_firmware");
    mm4_appuyer_touche(1);
    EXPECT_EQ(lcd().substr(0, 3), "P05");
    mm4_appuyer_touche(0);
    courir(TROIS_DIXIEMES);
    REPRENDRE("mm4_firmware");
    const regles::Echiquier e = depuis_fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2");
    poser_position(e);
    EXPECT_TRUE(egal(e));
    EXPECT_EQ(mm4_es.verrou & 3, 1);
    mm4_appuyer_touche(5);
    EXPECT_EQ(lcd(), "PLAy");
    boite(57, 42);
    mm4_appuyer_touche(5);
    EXPECT_EQ(lcd(), "----");
    regles::Echiquier pos = e;
    EXPECT_EQ(reponse(pos), "b8c6");
    EXPECT_TRUE(egal(pos));
}

TEST(Mm4Firmware, EditionModeTakesBothSidesThenThinks) {
    for (const char* nom : {"mm4_firmware", "mm4_firmware_refuse_move"}) {
        if (!reprendre(nom)) continue;
        regles::Echiquier pos = initiale();
        mm4_appuyer_touche(2);
        EXPECT_EQ(lcd(), "ED  ") << nom;
        // The last argument 0 makes each move wait for the board in RAM rather than for a change
        // of the display. Seven half-moves leave Black to move.
        for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"})
            ASSERT_TRUE(jouer_adverse(pos, m, 0)) << nom << " " << m;
        mm4_appuyer_touche(0);
        courir(TROIS_DIXIEMES);
        EXPECT_TRUE(egal(pos)) << nom;
        EXPECT_EQ(mm4_es.verrou & 3, 1) << nom;
        mm4_appuyer_touche(5);
        EXPECT_EQ(lcd(), "PLAy") << nom;
        boite(51, 43);  // d7d6
        mm4_appuyer_touche(5);
        EXPECT_EQ(lcd(), "----") << nom;
        EXPECT_EQ(reponse(pos), "d7d6") << nom;
        EXPECT_TRUE(egal(pos)) << nom;
    }
}

TEST(Mm4Firmware, RefusedMoveRefusedPosNeverAndBook) {
    if (reprendre("mm4_firmware_refuse_move")) {
        regles::Echiquier pos = initiale();
        // The display does not change, so the 300 polls run out and pos is left as it was.
        EXPECT_FALSE(jouer_adverse(pos, "e2e4", 1));
        EXPECT_TRUE(egal(initiale()));
    }
    if (reprendre("mm4_firmware_refuse_pos")) {
        mm4_appuyer_touche(1);
        EXPECT_NE(lcd().substr(0, 3), "P05");
        mm4_appuyer_touche(0);
        regles::Echiquier pos = initiale();
        EXPECT_TRUE(jouer_adverse(pos, "e2e4", 1));
    }
    if (reprendre("mm4_firmware_never")) {
        regles::Echiquier pos = initiale();
        ASSERT_TRUE(jouer_adverse(pos, "e2e4", 1));
        const auto c0 = cellules();
        mm4_appuyer_touche(5);
        // Three seconds on, the display is the same but the search cells have moved: the machine
        // still thinks and gives no move.
        courir(0xE10000);
        EXPECT_EQ(lcd(), "----");
        EXPECT_NE(cellules(), c0);
    }
    if (reprendre("mm4_firmware_book")) {
        regles::Echiquier pos = initiale();
        const auto c0 = cellules();
        ASSERT_TRUE(jouer_adverse(pos, "e2e4", 1));
        std::string m;
        // No ENT is pressed: a book move shows by itself, and the unchanged cells tell that no
        // search ran.
        for (int i = 0; i < 50 && m.empty(); ++i) {
            courir(0x18000);
            m = lire_coup(pos);
        }
        EXPECT_EQ(m, "a7a6");
        EXPECT_EQ(cellules(), c0);
    }
}

TEST(Mm4Firmware, RestoredSnapshotReplaysTheSameGame) {
    REPRENDRE("mm4_firmware");
    regles::Echiquier pos = initiale();
    static Instantane avant;
    garder_instantane(avant);
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", 1));
    ASSERT_EQ(reponse(pos), "a7a6");
    // Copied before the restore, which overwrites the RAM; both runs must then agree to the cycle
    // and in all 0x2000 bytes.
    std::vector<uint8_t> ram1(mm4_memoire, mm4_memoire + 0x2000);
    const uint64_t c1 = cpu.cycles;
    restaurer_instantane(avant);
    pos = initiale();
    ASSERT_TRUE(jouer_adverse(pos, "e2e4", 1));
    ASSERT_EQ(reponse(pos), "a7a6");
    EXPECT_EQ(cpu.cycles, c1);
    EXPECT_EQ(std::memcmp(ram1.data(), mm4_memoire, 0x2000), 0);
}
