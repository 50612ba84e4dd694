// The Par Excellence module end to end on the stand-in firmware: commands
// handled on the test thread exactly as the module's UCI loop handles them,
// the module's lines captured from its output stream.
#include <thread>

#include "parex_module_aide.h"

using namespace parex;
using parex_aide::compter;
using parex_aide::Module;

namespace {

constexpr const char* TEXTE_SECOURS =
    "info string coup de secours : la machine ne donne pas de coup (partie qu'elle declare terminee, ou panne ; "
    "voir le journal)";

TEST_F(Module, BootFindsTheAnalysisLevelWithinFourteenPresses) {
    EXPECT_EQ(commande("uci"),
              "id name Fidelity Par Excellence KJ UCI\n"
              "id author Ivo & Mira Quendal / Fidelity Electronics (1986)\n"
              "option name Vitesse type spin default 0 min 0 max 100000\n"
              "uciok\n");
    const struct {
        const char* image;
        int presses;
    } cas[] = {{"parex_firmware", 2}, {"parex_firmware_level3", 3}, {"parex_firmware_no_level", 14}};
    for (const auto& c : cas) {
        vider_journal();
        const int32_t avant = nb_demarrages;
        demarrer(c.image);
        const bool trouve = c.presses < 14;
        char attendu[128];
        std::snprintf(attendu, sizeof attendu, "demarrage %d : niveau 12 (analyse) %s", avant + 1,
                      trouve ? "regle, instantane garde" : "INTROUVABLE");
        EXPECT_NE(journal().find(attendu), std::string::npos) << journal();
        EXPECT_EQ(parex_memoire[0x0023], c.presses) << c.image;  // the firmware's count of level presses
        EXPECT_EQ(partie.demarree, trouve ? 1 : 0) << c.image;
        EXPECT_EQ(instantane_demarrage.valide, trouve ? 1 : 0) << c.image;
    }
    // Not booted: each go tries again, then answers the rescue rule's move.
    const std::string s = jouer("position startpos moves e2e4");
    EXPECT_NE(s.find(TEXTE_SECOURS), std::string::npos) << s;
    EXPECT_EQ(meilleur(s), secours_de("startpos", {"e2e4"}));
    EXPECT_NE(journal().find("COUP DE SECOURS " + meilleur(s)), std::string::npos);

    // Once booted, never again.
    demarrer("parex_firmware");
    const int32_t n = nb_demarrages;
    EXPECT_EQ(commande("isready"), "readyok\n");
    EXPECT_EQ(nb_demarrages, n);
}

TEST_F(Module, RomFilesShortLongOrNone) {
    const std::string image = parex_aide::image_firmware("parex_firmware");
    const std::string courte = parex_aide::fichier_temporaire("courte.bin");
    const std::string longue = parex_aide::fichier_temporaire("longue.bin");
    parex_aide::ecrire_fichier(courte, image.substr(0, 32767));
    parex_aide::ecrire_fichier(longue, image + std::string(32768, '\x5A'));

    coquille::copier_borne(parex_chemin_rom, sizeof parex_chemin_rom, courte.c_str());
    partie.demarree = 0;
    for (int i = 0; i < 2; ++i) {
        const std::string s = commande("isready");
        EXPECT_NE(s.find("info string ROM illisible : " + courte + "\n"), std::string::npos) << s;
        EXPECT_EQ(s.substr(s.size() - 8), "readyok\n");
    }
    coquille::copier_borne(parex_chemin_rom, sizeof parex_chemin_rom, longue.c_str());
    EXPECT_EQ(commande("isready"), "readyok\n");
    EXPECT_EQ(partie.demarree, 1);

    if (parex_rom == nullptr) {
        parex_chemin_rom[0] = '\0';
        partie.demarree = 0;
        EXPECT_NE(commande("isready").find("info string ROM illisible : roms/par_ex.bin\n"), std::string::npos);
        const std::string s = jouer("position startpos");
        EXPECT_NE(s.find("info string pas de ROM utilisable : ROM illisible : roms/par_ex.bin"), std::string::npos)
            << s;
        EXPECT_NE(s.find(TEXTE_SECOURS), std::string::npos) << s;
        EXPECT_EQ(meilleur(s), secours_de("startpos"));
    }
    std::remove(courte.c_str());
    std::remove(longue.c_str());
}

// Quick moves, a full set-up, the same line again from the cache, and a line
// that leaves the cached one after four moves. The machine's board follows
// the game at every step.
TEST_F(Module, QuickMovesFullSetUpAndTheSnapshotCache) {
    demarrer("parex_firmware", {{1, "e7e5"}, {3, "b8c6"}, {5, "g8f6"}});
    // Time enough for reports even on a loaded host.
    std::string s = jouer("position startpos moves e2e4", "go movetime 2000");
    EXPECT_EQ(meilleur(s), "e7e5") << s;
    // The report: depth, score, nodes, nps, time and the variation.
    int profondeur = 0, cp = 0;
    unsigned long long noeuds = 0;
    const size_t i = s.find("info depth ");
    ASSERT_NE(i, std::string::npos) << s;
    ASSERT_EQ(std::sscanf(s.c_str() + i, "info depth %d score cp %d nodes %llu", &profondeur, &cp, &noeuds), 3) << s;
    EXPECT_GE(profondeur, 1);
    EXPECT_LE(profondeur, 40);
    EXPECT_NE(s.find(" pv e7e5\n"), std::string::npos) << s;
    EXPECT_EQ(journal().find("partie remise en place"), std::string::npos);  // quick: no set-up

    s = jouer("position startpos moves e2e4 e7e5 g1f3");
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    EXPECT_EQ(journal().find("partie remise en place"), std::string::npos);
    EXPECT_TRUE(parex_meme_partie(partie.position));

    commande("ucinewgame");
    const char* ligne = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4";
    s = jouer(ligne);
    EXPECT_EQ(meilleur(s), "g8f6") << s;
    EXPECT_EQ(compter(journal(), "partie remise en place (5 coups) en "), 1u) << journal();
    EXPECT_EQ(cache_instantanes.nb, 6);
    EXPECT_TRUE(parex_meme_partie(partie.position));

    // Served again (the GUI took the reply back): slot 5, nothing entered.
    s = jouer(ligne);
    EXPECT_EQ(meilleur(s), "g8f6") << s;
    EXPECT_EQ(compter(journal(), "partie remise en place (5 coups) en "), 2u);
    EXPECT_EQ(cache_instantanes.nb, 6);

    // Four moves in common: slot 4, then d2d4 entered and kept as slot 5.
    s = jouer("position startpos moves e2e4 e7e5 g1f3 b8c6 d2d4");
    EXPECT_EQ(meilleur(s), "g8f6") << s;
    EXPECT_EQ(cache_instantanes.nb, 6);
    EXPECT_STREQ(cache_instantanes.coups[4], "d2d4");
    EXPECT_TRUE(parex_meme_partie(partie.position));
    EXPECT_EQ(journal().find("COUP DE SECOURS"), std::string::npos) << journal();
}

// A FEN with Black to move (e1 pressed in the options), the machine's en
// passant and castling, the operator's castling by the quick way, and both
// sides' promotions.
TEST_F(Module, FenGamesWithCastlingEnPassantAndPromotions) {
    const char* fen = "r3k2r/pppq1ppp/8/8/3pP3/8/PPPQ1PPP/R3K2R b KQkq e3 0 1";
    demarrer("parex_firmware", {{0, "d4e3"}, {2, "e8g8"}});
    std::string s = jouer(std::string("position fen ") + fen);
    EXPECT_EQ(meilleur(s), "d4e3") << s;
    EXPECT_NE(journal().find("partie remise en place (0 coups, depuis une FEN) en "), std::string::npos) << journal();
    EXPECT_EQ(journal().find("demande attendue"), std::string::npos) << journal();
    s = jouer(std::string("position fen ") + fen + " moves d4e3 e1c1");
    EXPECT_EQ(meilleur(s), "e8g8") << s;
    EXPECT_EQ(compter(journal(), "partie remise en place"), 1u);  // e1c1 went in as a quick move
    EXPECT_TRUE(parex_meme_partie(partie.position));

    // The operator's en passant and both castlings entered during a set-up.
    demarrer("parex_firmware", {{3, "c7d6"}});
    s = jouer("position fen r3k2r/ppp2ppp/1q6/3pP3/8/8/PPPQ1PPP/R3K2R w KQkq d6 0 1 moves e5d6 e8c8 e1g1");
    EXPECT_EQ(meilleur(s), "c7d6") << s;
    EXPECT_NE(journal().find("partie remise en place (3 coups, depuis une FEN)"), std::string::npos) << journal();
    EXPECT_TRUE(parex_meme_partie(partie.position));

    const char* promo = "position fen 8/P5k1/8/8/8/8/p5K1/8 w - - 0 1";
    demarrer("parex_firmware", {{0, "a7a8q"}, {2, "a8a1"}});
    s = jouer(promo);
    EXPECT_EQ(meilleur(s), "a7a8q") << s;
    s = jouer(std::string(promo) + " moves a7a8q a2a1n");
    EXPECT_EQ(meilleur(s), "a8a1") << s;
    EXPECT_TRUE(parex_meme_partie(partie.position));

    demarrer("parex_firmware_knight", {{0, "a2a1q"}});
    s = jouer("position fen 8/6k1/8/8/8/8/p5K1/8 b - - 0 1");
    EXPECT_EQ(meilleur(s), "a2a1n") << s;
    EXPECT_EQ(journal().find("piece non trouvee"), std::string::npos);
}

TEST_F(Module, SetUpFailuresAnswerTheRescueMove) {
    const char* fen = "r3k2r/pppq1ppp/8/8/3pP3/8/PPPQ1PPP/R3K2R b KQkq e3 0 1";
    demarrer("parex_firmware_book", {{0, "d4e3"}});
    std::string s = jouer(std::string("position fen ") + fen);
    EXPECT_EQ(meilleur(s), "d4e3") << s;
    EXPECT_NE(journal().find("position : livre encore actif (0901h = 00)"), std::string::npos) << journal();

    demarrer("parex_firmware_side");
    s = jouer(std::string("position fen ") + fen);
    const std::string j = journal();
    EXPECT_NE(j.find("position : trait 00 au lieu de 10\n"), std::string::npos) << j;
    EXPECT_NE(j.find("position FEN ratee"), std::string::npos) << j;
    EXPECT_NE(s.find("info string partie non remise en place sur la machine\n"), std::string::npos) << s;
    EXPECT_NE(s.find(TEXTE_SECOURS), std::string::npos) << s;
    EXPECT_EQ(meilleur(s), secours_de(fen));
    EXPECT_EQ(partie.en_place, 0);
    EXPECT_EQ(cache_instantanes.nb, 0);

    demarrer("parex_firmware_option_c");
    s = jouer("position startpos moves e2e4 e7e5");
    EXPECT_NE(journal().find("option C (saisie des deux camps) : etat 0 au lieu de 1"), std::string::npos);
    EXPECT_NE(journal().find("  diodes options : rangees fixes 00, colonnes fixes 00"), std::string::npos);
    EXPECT_EQ(meilleur(s), secours_de("startpos", {"e2e4", "e7e5"}));
}

TEST_F(Module, UnreadableOrOverlongFenAnswersNoMove) {
    demarrer("parex_firmware");
    const std::string longue = "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w " + std::string(60, 'K') +
                               " " + std::string(60, '-');
    const struct {
        std::string ligne, info;
    } cas[] = {
        {"position fen 8/8/8/8/8/8/8/8 w - -", "info string position FEN illisible\n"},
        {"position fen", "info string position FEN illisible\n"},
        {longue, "info string position refusee : FEN trop longue\n"},
    };
    for (const auto& c : cas) {
        const uint64_t avant = cpu.cycles;
        EXPECT_EQ(jouer(c.ligne), c.info + "bestmove 0000\n") << c.ligne;
        EXPECT_EQ(cpu.cycles, avant);
    }
}

// The stand-in patched at the first occurrence of a byte sequence.
std::string image_retouchee(const char* nom, const std::string& avant, const std::string& apres) {
    std::string rom = parex_aide::image_firmware(nom);
    const size_t p = rom.find(avant);
    EXPECT_NE(p, std::string::npos);
    if (p != std::string::npos) rom.replace(p, avant.size(), apres);
    return rom;
}

// A machine that takes a move without changing its side byte: the set-up
// fails at that move, without waiting for a reply that cannot come.
TEST_F(Module, AMoveTheMachineDidNotTakeFailsTheSetUpAtOnce) {
    const std::string rom = parex_aide::fichier_temporaire("sans_trait.bin");
    // lda $8B / eor #$10 / sta $8B: the first one flips the side after a move.
    parex_aide::ecrire_fichier(rom, image_retouchee("parex_firmware", std::string("\xA5\x8B\x49\x10\x85\x8B", 6),
                                                    std::string("\xA5\x8B\x49\x00\x85\x8B", 6)));
    coquille::copier_borne(parex_chemin_rom, sizeof parex_chemin_rom, rom.c_str());
    partie.demarree = 0;
    ASSERT_EQ(commande("isready"), "readyok\n");
    const uint64_t avant = cpu.cycles;
    const std::string s = jouer("position startpos moves e2e4 e7e5");
    EXPECT_NE(journal().find("coup e2e4 : la machine ne l'a pas pris"), std::string::npos) << journal();
    EXPECT_NE(s.find("info string partie non remise en place sur la machine\n"), std::string::npos) << s;
    EXPECT_EQ(meilleur(s), secours_de("startpos", {"e2e4", "e7e5"}));
    EXPECT_LT(cpu.cycles - avant, 30 * PAREX_HZ);
    std::remove(rom.c_str());
}

// A castling whose follow-up lights another square than the rook's: nothing
// is pressed, the journal says so, and the move stands.
TEST_F(Module, AnUnexpectedFollowUpSquareIsNotPressed) {
    const std::string rom = parex_aide::fichier_temporaire("roque_faux.bin");
    // adc #3 / sta mv_x1: the king side rook's from square becomes the king's to square.
    std::string image = image_retouchee("parex_firmware", std::string("\x69\x03\x85\x1D", 4),
                                        std::string("\x69\x02\x85\x1D", 4));
    image.replace(0x7100, 4, std::string("\x00\x3C\x3E\x00", 4));  // ply 0: e8g8
    parex_aide::ecrire_fichier(rom, image);
    coquille::copier_borne(parex_chemin_rom, sizeof parex_chemin_rom, rom.c_str());
    partie.demarree = 0;
    ASSERT_EQ(commande("isready"), "readyok\n");
    const std::string s = jouer("position fen r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R b KQkq - 0 1");
    EXPECT_EQ(meilleur(s), "e8g8") << s;
    const std::string j = journal();
    EXPECT_NE(j.find("demande attendue (roque / prise en passant) absente\n"), std::string::npos) << j;
    EXPECT_NE(j.find("  diodes suite : rangees fixes 80, colonnes fixes 40"), std::string::npos) << j;
    // Still showing the follow-up: g8 was never pressed.
    EXPECT_EQ(parex_memoire[0x0019], 6);
    EXPECT_EQ(parex_memoire[0x001A], 2);
    std::remove(rom.c_str());
}

// A machine that blinks for ever after MOVE: CLEAR at most five times, then
// the rescue move (the loop used to start over for ever).
TEST_F(Module, BlinkingAfterMoveEndsTheGoAfterFiveClears) {
    demarrer("parex_firmware_blink", {{1, "e7e5"}});
    const std::string s = jouer("position startpos moves e2e4");
    const std::string j = journal();
    EXPECT_EQ(compter(j, "  diodes annonce (CLEAR) : rangees fixes 00, colonnes fixes 00, rangees clignotantes 81"), 6u)
        << j;
    EXPECT_NE(j.find("pas de coup apres MOVE"), std::string::npos) << j;
    EXPECT_NE(j.find("  diodes attente"), std::string::npos) << j;
    EXPECT_EQ(meilleur(s), secours_de("startpos", {"e2e4"}));
    EXPECT_EQ(partie.en_place, 0);
}

TEST_F(Module, NoMoveAfterMoveGivesUp) {
    demarrer("parex_firmware_never", {{1, "e7e5"}});
    const uint64_t avant = cpu.cycles;
    const std::string s = jouer("position startpos moves e2e4");
    EXPECT_NE(journal().find("pas de coup apres MOVE"), std::string::npos) << journal();
    EXPECT_GT(cpu.cycles - avant, 120 * PAREX_HZ);
    EXPECT_EQ(meilleur(s), secours_de("startpos", {"e2e4"}));
}

// A machine whose first report never comes (its variation is illegal): the
// go's deadline ends the preparation after MOVE, not 300 machine seconds.
TEST_F(Module, PreparationEndsAtTheDeadline) {
    const char* fen = "4k3/8/8/8/8/8/8/3R3K b - - 0 1";
    demarrer("parex_firmware");
    const uint64_t avant = cpu.cycles;
    const std::string s = jouer(std::string("position fen ") + fen, "go movetime 500");
    const std::string j = journal();
    EXPECT_NE(j.find("  preparation : fin du temps ou stop"), std::string::npos) << j;
    EXPECT_EQ(j.find("plus de 300 s"), std::string::npos) << j;
    EXPECT_LT(cpu.cycles - avant, 100 * PAREX_HZ);
    // It then shows e8d7, a square the rook holds.
    EXPECT_NE(j.find("case d'arrivee illisible apres e8"), std::string::npos) << j;
    EXPECT_EQ(meilleur(s), secours_de(fen));
}

// "stop" during a go infinite, and a speed factor so small that an unbounded
// throttle would sleep for hours: both answer the machine's move.
TEST_F(Module, StopAndATinySpeedFactorStillAnswer) {
    demarrer("parex_firmware", {{1, "e7e5"}, {3, "b8c6"}});
    std::thread arret([] {
        plateforme::dormir_ms(300);
        coquille_parex.arret = 1;
    });
    commande("ucinewgame");
    commande("position startpos moves e2e4");
    std::string s = commande("go infinite");
    arret.join();
    EXPECT_EQ(meilleur(s), "e7e5") << s;

    commande("setoption name Vitesse value 0.001");
    EXPECT_EQ(vitesse, 0.001);
    const double debut = plateforme::horloge();
    s = jouer("position startpos moves e2e4 e7e5 g1f3", "go movetime 500");
    EXPECT_EQ(meilleur(s), "b8c6") << s;
    EXPECT_LT(plateforme::horloge() - debut, 60.0);
}

}  // namespace
