// The Forte A module end to end on the stand-in firmware: commands handled on
// the test thread exactly as the module's UCI loop handles them, the module's
// lines captured from its output stream.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fa_aide.h"

using namespace forte_a;

namespace {

int sq(const char* t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }

struct Entree {
    uint8_t ply;  // 0xFF any
    const char* de;
    const char* vers;
    uint8_t promotion;
};

class BoutEnBout : public ::testing::Test {
protected:
    void SetUp() override {
        fa_aide::journal_de_test("bout_en_bout");
        if (!sortie_) {
            char chemin[512];
            std::snprintf(chemin, sizeof chemin, "%s/fa_sortie_%ld.txt", P_tmpdir, plateforme::id_processus());
            sortie_ = std::fopen(chemin, "w+b");
        }
        coquille_fa.flux_sortie = sortie_;
        vitesse = 0;
        coquille_fa.arret = 0;
    }

    // A copy of the image with its script table filled; the module reboots on it.
    // `remplace`: a display text of the image and the text put in its place.
    void demarrer(const char* image, std::initializer_list<Entree> script = {},
                  std::pair<std::string, std::string> remplace = {}) {
        std::string rom = fa_aide::lire_fichier((std::string(FA_FIRMWARE_DIR) + "/" + image + ".bin").c_str());
        ASSERT_EQ(rom.size(), 65536u) << image;
        if (!remplace.first.empty()) {
            const size_t p = rom.find(remplace.first);
            ASSERT_NE(p, std::string::npos) << remplace.first;
            ASSERT_EQ(remplace.first.size(), remplace.second.size());
            rom.replace(p, remplace.first.size(), remplace.second);
        }
        size_t k = 0xF100;
        for (const Entree& e : script) {
            rom[k++] = static_cast<char>(e.ply);
            rom[k++] = static_cast<char>(sq(e.de));
            rom[k++] = static_cast<char>(sq(e.vers));
            rom[k++] = static_cast<char>(e.promotion);
        }
        char chemin[512];
        std::snprintf(chemin, sizeof chemin, "%s/fa_rom_%s_%ld.bin", P_tmpdir, image, plateforme::id_processus());
        FILE* f = std::fopen(chemin, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(rom.data(), 1, rom.size(), f);
        std::fclose(f);
        coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom, chemin);
        partie.demarree = 0;
        cache_instantanes.nb = 0;
        ASSERT_EQ(commande("isready"), "readyok\n");
        ASSERT_EQ(partie.demarree, 1);
    }

    // Handles one line as the UCI loop does; returns what the module sent.
    std::string commande(const std::string& ligne) {
        std::fflush(sortie_);
        const long debut = std::ftell(sortie_);
        std::vector<char> tampon(ligne.begin(), ligne.end());
        tampon.push_back('\0');
        if (ligne.rfind("go", 0) == 0) coquille_fa.arret = 0;
        fa_commande(tampon.data());
        std::fflush(sortie_);
        const long fin = std::ftell(sortie_);
        std::string s(static_cast<size_t>(fin - debut), '\0');
        std::fseek(sortie_, debut, SEEK_SET);
        const size_t lus = std::fread(s.data(), 1, s.size(), sortie_);
        s.resize(lus);
        std::fseek(sortie_, 0, SEEK_END);
        return s;
    }

    static std::string meilleur(const std::string& sortie) {
        const size_t p = sortie.rfind("bestmove ");
        if (p == std::string::npos) return "";
        return sortie.substr(p + 9, sortie.find('\n', p) - p - 9);
    }

    // The game record and the machine's own board agree.
    static void machine_suit_partie() {
        int8_t cases[64];
        ASSERT_EQ(fa_lire_echiquier(cases), 1);
        EXPECT_EQ(std::memcmp(cases, partie.position.cases, 64), 0);
    }

    static size_t compter(const std::string& texte, const std::string& motif) {
        size_t n = 0;
        for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) ++n;
        return n;
    }

    static inline FILE* sortie_ = nullptr;
};

}  // namespace

TEST_F(BoutEnBout, BootSelectsInfiniteLevelAndKeepsSnapshot) {
    const int32_t avant = demarrages;
    demarrer("fa_firmware");
    char attendu[128];
    std::snprintf(attendu, sizeof attendu, "demarrage %d : Constellation Forte A, niveau infini, instantane garde",
                  avant + 1);
    const std::string j = fa_aide::journal();
    EXPECT_NE(j.find(attendu), std::string::npos) << j;
    EXPECT_NE(j.find("acceptee (aucune traduction)"), std::string::npos);
    EXPECT_EQ(instantane_demarrage.valide, 1);
    EXPECT_EQ(partie.en_place, 1);
    EXPECT_GE(cpu.cycles, 34500008u);
    machine_suit_partie();
    // A second boot counts on.
    partie.demarree = 0;
    EXPECT_EQ(commande("isready"), "readyok\n");
    std::snprintf(attendu, sizeof attendu, "demarrage %d : Constellation", avant + 2);
    EXPECT_NE(fa_aide::journal().find(attendu), std::string::npos);

    // The wrong level is refused.
    fa_aide::vider_journal();
    std::string rom = fa_aide::lire_fichier((std::string(FA_FIRMWARE_DIR) + "/fa_firmware_wrong_level.bin").c_str());
    coquille::copier_borne(fa_chemin_rom, sizeof fa_chemin_rom,
                           (std::string(FA_FIRMWARE_DIR) + "/fa_firmware_wrong_level.bin").c_str());
    partie.demarree = 0;
    EXPECT_EQ(commande("isready"), "readyok\n");
    EXPECT_EQ(partie.demarree, 0);
    EXPECT_NE(fa_aide::journal().find("niveau infini non pris (ecran [infini of ])"), std::string::npos)
        << fa_aide::journal();
}

TEST_F(BoutEnBout, QuickMovesFullSetUpAndCachedPrefix) {
    demarrer("fa_firmware",
             {{1, "e7", "e5", 0}, {3, "b8", "c6", 0}, {5, "f6", "e4", 0}, {5, "c5", "d4", 0}});
    // Right after the boot the machine holds the start position: the first move is a quick one.
    std::string s = commande("position startpos moves e2e4");
    EXPECT_EQ(s, "");
    s = commande("go movetime 400");
    EXPECT_EQ(meilleur(s), "e7e5") << s;
    // Search lines: the depth, the score the firmware writes (4 units a depth step) and its variation.
    const size_t p = s.find("info depth ");
    ASSERT_NE(p, std::string::npos) << s;
    int profondeur = 0, cp = 0, temps = 0;
    char pv[8] = "";
    ASSERT_EQ(std::sscanf(s.c_str() + p, "info depth %d score cp %d time %d pv %7s", &profondeur, &cp, &temps, pv),
              4)
        << s;
    EXPECT_GE(profondeur, 1);
    EXPECT_EQ(cp, (4 * profondeur * 100 + 128) / 256);
    EXPECT_STREQ(pv, "e7e5");
    std::string j = fa_aide::journal();
    EXPECT_EQ(j.find("partie remise en place"), std::string::npos) << j;
    EXPECT_NE(j.find("  reflexion : "), std::string::npos);
    EXPECT_NE(j.find("interprete utilise : "), std::string::npos);
    EXPECT_EQ(partie.nb_coups, 2);
    EXPECT_EQ(partie.en_place, 1);
    machine_suit_partie();

    // The front end played c7c5 instead: a full set-up from the boot snapshot.
    commande("position startpos moves e2e4 c7c5 g1f3");
    s = commande("go movetime 400");
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    j = fa_aide::journal();
    EXPECT_NE(j.find("partie remise en place (3 coups) en "), std::string::npos) << j;
    EXPECT_EQ(cache_instantanes.nb, 4);
    EXPECT_EQ(partie.nb_coups, 4);
    machine_suit_partie();

    // The GUI adds the reply: one move on the sensors, no set-up.
    commande("position startpos moves e2e4 c7c5 g1f3 b8c6 d2d4");
    s = commande("go movetime 400");
    EXPECT_EQ(meilleur(s), "c5d4") << s;
    EXPECT_EQ(compter(fa_aide::journal(), "partie remise en place"), 1u);
    EXPECT_EQ(cache_instantanes.nb, 4);
    machine_suit_partie();

    // Another line from g1f3 on: slot 3 of the cache, two moves entered.
    commande("position startpos moves e2e4 c7c5 g1f3 g8f6 b1c3");
    s = commande("go movetime 400");
    EXPECT_EQ(meilleur(s), "f6e4") << s;
    EXPECT_NE(fa_aide::journal().find("partie remise en place (5 coups) en "), std::string::npos);
    EXPECT_EQ(cache_instantanes.nb, 6);
    EXPECT_STREQ(cache_instantanes.coups[3], "g8f6");
    machine_suit_partie();

    // After ucinewgame no quick move: slot 1 of the cache, nothing to enter.
    commande("ucinewgame");
    EXPECT_EQ(partie.en_place, 0);
    commande("position startpos moves e2e4");
    s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "e7e5") << s;
    EXPECT_NE(fa_aide::journal().find("partie remise en place (1 coups) en "), std::string::npos);
    EXPECT_EQ(cache_instantanes.nb, 2);
    machine_suit_partie();
}

TEST_F(BoutEnBout, FenWithBlackToMoveAndMachinePromotion) {
    demarrer("fa_firmware", {{0xFF, "d2", "d1", 4}});
    commande("position fen k7/8/8/8/8/8/3p4/7K b - - 0 1");
    const std::string s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "d2d1r") << s;
    const std::string j = fa_aide::journal();
    EXPECT_NE(j.find("partie remise en place (0 coups, depuis une FEN) en "), std::string::npos) << j;
    EXPECT_EQ(partie.position.cases[sq("d1")], -4);
    EXPECT_STREQ(fen_partie, "k7/8/8/8/8/8/3p4/7K b - -");
    machine_suit_partie();
}

TEST_F(BoutEnBout, OpponentPromotionAndEnPassantNotice) {
    demarrer("fa_firmware", {{0xFF, "a8", "b7", 0}});
    commande("position fen k7/4P3/8/8/8/8/8/K7 w - - moves e7e8n");
    std::string s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "a8b7") << s;
    EXPECT_EQ(partie.position.cases[sq("e8")], 2);
    machine_suit_partie();

    // A FEN with an en-passant square: noticed once, set up all the same.
    demarrer("fa_firmware", {{0xFF, "a8", "b8", 0}});
    commande("position fen k7/8/8/3pP3/8/8/8/K7 w - d6 0 2 moves e5d6");
    s = commande("go movetime 300");
    EXPECT_EQ(compter(s, "info string la machine ne connait pas la prise en passant de la FEN"), 1u) << s;
    EXPECT_EQ(meilleur(s), "a8b8") << s;
    EXPECT_EQ(partie.position.cases[sq("d5")], 0);
    machine_suit_partie();

    // A machine that does not ask for the piece: journalled, the key pressed all the same.
    demarrer("fa_firmware", {{0xFF, "a8", "b7", 0}}, {"pro       ", "prX       "});
    fa_aide::vider_journal();
    commande("position fen k7/4P3/8/8/8/8/8/K7 w - - moves e7e8q");
    s = commande("go movetime 300");
    EXPECT_NE(fa_aide::journal().find("promotion : ecran [prX       ]"), std::string::npos) << fa_aide::journal();
    EXPECT_EQ(meilleur(s), "a8b7") << s;
    EXPECT_EQ(partie.position.cases[sq("e8")], 5);
    machine_suit_partie();
}

TEST_F(BoutEnBout, CastlingBothSides) {
    demarrer("fa_firmware", {{5, "f8", "c5", 0}, {7, "e8", "g8", 0}});
    commande("position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4");
    std::string s = commande("go movetime 300");
    ASSERT_EQ(meilleur(s), "f8c5") << s;
    // The opponent castles as a quick move (rook squares awaited by LED), the machine castles back.
    commande("position startpos moves e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1");
    s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "e8g8") << s;
    EXPECT_EQ(partie.position.cases[sq("f1")], 4);
    EXPECT_EQ(partie.position.cases[sq("f8")], -4);
    EXPECT_EQ(compter(fa_aide::journal(), "partie remise en place"), 1u);
    EXPECT_EQ(fa_aide::journal().find("diode de la case"), std::string::npos) << fa_aide::journal();
    machine_suit_partie();
}

TEST_F(BoutEnBout, RichFenSetUpAndQueenSideCastling) {
    // Black pieces first on rank 8, kinds changing and coming back: the walk
    // of colour and kind keys must rebuild exactly this board.
    demarrer("fa_firmware", {{0xFF, "e8", "c8", 0}});
    commande("position fen r3k2r/pp1n1ppp/2pbpn2/q7/3P4/2NBBN2/PPPQ1PPP/R3K2R w KQkq - 0 1 moves e1c1");
    const std::string s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "e8c8") << s;
    EXPECT_EQ(partie.position.cases[sq("d1")], 4);
    EXPECT_EQ(partie.position.cases[sq("d8")], -4);
    const std::string j = fa_aide::journal();
    EXPECT_NE(j.find("partie remise en place (1 coups, depuis une FEN) en "), std::string::npos) << j;
    EXPECT_EQ(j.find("diode de la case"), std::string::npos) << j;
    machine_suit_partie();
}

TEST_F(BoutEnBout, EnPassantBothSides) {
    demarrer("fa_firmware", {{3, "d7", "d5", 0}, {5, "e4", "d3", 0}, {5, "h7", "h6", 0}});
    commande("position startpos moves e2e4 a7a6 e4e5");
    std::string s = commande("go movetime 300");
    ASSERT_EQ(meilleur(s), "d7d5") << s;
    commande("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6");
    s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "h7h6") << s;
    EXPECT_EQ(partie.position.cases[sq("d5")], 0);
    machine_suit_partie();

    commande("ucinewgame");
    commande("position startpos moves a2a3 e7e5 a3a4 e5e4 d2d4");
    s = commande("go movetime 300");
    EXPECT_EQ(meilleur(s), "e4d3") << s;
    EXPECT_EQ(partie.position.cases[sq("d4")], 0);
    EXPECT_EQ(fa_aide::journal().find("diode de la case"), std::string::npos) << fa_aide::journal();
    machine_suit_partie();
}

TEST_F(BoutEnBout, BookMove) {
    demarrer("fa_firmware_book", {{1, "c7", "c5", 0}});
    commande("position startpos moves e2e4");
    const std::string s = commande("go movetime 2000");
    EXPECT_EQ(meilleur(s), "c7c5") << s;
    EXPECT_NE(s.find("info depth 0 score cp 0 time "), std::string::npos) << s;
    EXPECT_NE(fa_aide::journal().find("  livre : "), std::string::npos);
}

TEST_F(BoutEnBout, StopForcesTheMoveOfAnInfiniteGo) {
    demarrer("fa_firmware", {{1, "e7", "e5", 0}});
    commande("position startpos moves e2e4");
    std::string s;
    std::thread go([&] { s = commande("go infinite"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    coquille_fa.arret = 1;
    go.join();
    EXPECT_EQ(meilleur(s), "e7e5") << s;
    EXPECT_NE(s.find("info depth"), std::string::npos);
}

TEST_F(BoutEnBout, ThrottleKeepsToTheSpeedAndSeesStop) {
    demarrer("fa_firmware", {{1, "e7", "e5", 0}, {3, "b8", "c6", 0}});
    commande("position startpos moves e2e4");
    ASSERT_EQ(meilleur(commande("go movetime 200")), "e7e5");
    // Quick move at 0.01 machine seconds per real second: a slice asks for a
    // 12 s sleep, and the stop comes in the middle of it.
    vitesse = 0.01;
    commande("position startpos moves e2e4 e7e5 g1f3");
    std::string s;
    double arret_a = 0, fin = 0;
    std::thread go([&] {
        s = commande("go movetime 20000");
        fin = plateforme::horloge();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    arret_a = plateforme::horloge();
    coquille_fa.arret = 1;
    go.join();
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    // Seen within the sleep, which would run 11.5 s more; loose for a loaded host.
    EXPECT_LT(fin - arret_a, 6.0);
    // The machine ran about 0.01 s for each real second of thinking.
    const std::string j = fa_aide::journal();
    const size_t p = j.rfind("  reflexion : ");
    ASSERT_NE(p, std::string::npos);
    double machine = 0, reel = 0;
    ASSERT_EQ(std::sscanf(j.c_str() + p, "  reflexion : %lf s de machine en %lf s reelles", &machine, &reel), 2);
    EXPECT_GT(reel, 0.4);
    // Thinking, then the unthrottled forcing and reading of the move.
    EXPECT_LT(machine, 0.01 * reel + 2.2);

    // A very slow speed does not make the go late.
    vitesse = 0.0005;
    demarrer("fa_firmware", {{1, "e7", "e5", 0}});
    commande("position startpos moves e2e4");
    const double t0 = plateforme::horloge();
    s = commande("go movetime 600");
    EXPECT_EQ(meilleur(s), "e7e5");
    // Unbounded, the slice's sleep alone would be some 40 s.
    EXPECT_LT(plateforme::horloge() - t0, 12.0);
}

TEST_F(BoutEnBout, TinySpeedWithHugeBudgetStillSleeps) {
    demarrer("fa_firmware", {{1, "e7", "e5", 0}, {3, "b8", "c6", 0}});
    commande("position startpos moves e2e4");
    ASSERT_EQ(meilleur(commande("go movetime 200")), "e7e5");
    // One slice asks for a sleep of some 2e10 ms, more than an int holds.
    vitesse = 1e-9;
    commande("position startpos moves e2e4 e7e5 g1f3");
    std::string s;
    std::thread go([&] { s = commande("go movetime 1000000000000000"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    coquille_fa.arret = 1;
    go.join();
    vitesse = 0;
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    const std::string j = fa_aide::journal();
    const size_t p = j.rfind("  reflexion : ");
    ASSERT_NE(p, std::string::npos);
    double machine = 0;
    ASSERT_EQ(std::sscanf(j.c_str() + p, "  reflexion : %lf", &machine), 1);
    // One slice, then the forcing and reading of the move.
    EXPECT_LT(machine, 2.2);
}

TEST_F(BoutEnBout, FirmwareThatNeverAnswers) {
    demarrer("fa_firmware_never");
    commande("position startpos moves e2e4");
    const std::string s = commande("go movetime 300");
    regles::Echiquier e;
    regles::position_initiale(e);
    regles::Coup c;
    ASSERT_EQ(regles::trouver_coup(e, "e2e4", &c), 1);
    regles::jouer_coup(e, c);
    regles::Coup legaux[regles::MAX_COUPS];
    ASSERT_GT(regles::coups_legaux(e, legaux), 0);
    char premier[6];
    regles::coup_en_texte(legaux[0], premier);
    EXPECT_EQ(meilleur(s), premier) << s;
    EXPECT_NE(s.find("info string coup de secours (premier coup legal) : la machine n'a pas repondu"),
              std::string::npos);
    const std::string j = fa_aide::journal();
    EXPECT_NE(j.find("Go sans coup (1) : nouvel appui (pc "), std::string::npos) << j;
    EXPECT_NE(j.find("Go sans coup (2) : nouvel appui"), std::string::npos);
    EXPECT_NE(j.find("pas de coup apres Go"), std::string::npos);
    EXPECT_NE(j.find("machine rallumee : position seule"), std::string::npos);
    EXPECT_NE(j.find("partie remise en place (0 coups, depuis une FEN)"), std::string::npos);
    EXPECT_EQ(compter(j, "pas de coup apres Go"), 2u);
    EXPECT_NE(j.find("COUP DE SECOURS "), std::string::npos);
    EXPECT_EQ(partie.en_place, 0);
}

TEST_F(BoutEnBout, MoveShownButNeverReadableIsBounded) {
    // The book image moves by itself, so its LED is already lit when the
    // deadline comes and no key is ever pressed. Ply 0 serves the position
    // set up alone after the reboot.
    demarrer("fa_firmware_book", {{1, "e7", "e5", 0}, {0, "b8", "c6", 0}});
    commande("position startpos moves e2e4");
    ASSERT_EQ(meilleur(commande("go movetime 2000")), "e7e5");
    // d8d1 through its own pawns: the LED of d8 lights, the text never reads as a legal move.
    fa_aide::poser(0x0E00, {0xA5, static_cast<uint8_t>(sq("d8")), static_cast<uint8_t>(sq("d1")), 0});
    fa_aide::vider_journal();
    commande("position startpos moves e2e4 e7e5 g1f3");
    const uint64_t avant = cpu.cycles;
    const std::string s = commande("go movetime 200");
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    const std::string j = fa_aide::journal();
    EXPECT_NE(j.find("pas de coup apres Go"), std::string::npos) << j;
    EXPECT_EQ(j.find("Go sans coup"), std::string::npos) << j;
    EXPECT_NE(j.find("machine rallumee : position seule"), std::string::npos);
    EXPECT_EQ(j.find("COUP DE SECOURS"), std::string::npos);
    // Bounded in machine time: the wait, a reboot and a set-up by keys.
    EXPECT_LT(cpu.cycles - avant, 600000000u);
}

// Images whose display never shows one of the texts the set-up waits for: the
// step's journal line, two attempts each followed by a reboot, then the
// position alone, and at last the rescue move with an empty cache.
TEST_F(BoutEnBout, SetUpFailuresOnPatchedImages) {
    struct Cas {
        const char* texte;
        const char* remplace;
        const char* position;
        const char* ligne;     // the step's journal line
        const char* vidage;    // its state dump label, or null
    } const cas[] = {
        {"set       ", "xet       ", "position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "mise en place refusee [xet       ]",
         "  ecran set : [xet       ]"},
        {"ref on    ", "ref oX    ", "position startpos moves e2e4 e7e5", "mode ref on : ecran [ref oX    ]", nullptr},
        {"chn color ", "chn colXr ", "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
         "Change Color : ecran [chn colXr ]",
         nullptr},
        {"ref off   ", "ref ofX   ", "position startpos moves e2e4 e7e5", "mode ref off : ecran [ref ofX   ]", nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        demarrer("fa_firmware", {}, {c.texte, c.remplace});
        fa_aide::vider_journal();
        commande(c.position);
        const std::string s = commande("go movetime 300");
        EXPECT_NE(s.find("info string coup de secours (premier coup legal) : la machine n'a pas repondu"),
                  std::string::npos)
            << s;
        const std::string j = fa_aide::journal();
        EXPECT_NE(j.find(c.ligne), std::string::npos) << j;
        if (c.vidage) {
            EXPECT_NE(j.find(c.vidage), std::string::npos) << j;
        }
        // Twice for the game, twice for the position alone.
        EXPECT_EQ(compter(j, "remise en place ratee, essai 1 : machine rallumee"), 2u) << j;
        EXPECT_EQ(compter(j, "remise en place ratee, essai 2 : machine rallumee"), 2u) << j;
        EXPECT_EQ(compter(j, "partie non remise en place"), 2u) << j;
        EXPECT_NE(j.find("machine rallumee : position seule"), std::string::npos) << j;
        EXPECT_EQ(cache_instantanes.nb, 0);
        EXPECT_EQ(partie.en_place, 0);
    }
}
