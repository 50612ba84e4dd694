#include <gtest/gtest.h>

#include <thread>

#include "plateforme.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

TEST(Plateforme, ThreadWithCrashStackEndsCleanly)
{
    // The runner threads that reserve their crash stack end when a module's input ends.
    for (int i = 0; i < 3; ++i) {
        int pret = 0;
        std::thread fil([&] {
            plateforme::garantir_pile(65536);
#ifndef _WIN32
            stack_t pile;
            ASSERT_EQ(sigaltstack(nullptr, &pile), 0);
            EXPECT_EQ(pile.ss_flags & SS_DISABLE, 0);
            EXPECT_GE(pile.ss_size, 65536u);
#endif
            pret = 1;
        });
        fil.join();
        EXPECT_EQ(pret, 1);
    }
}

TEST(Plateforme, SemaphoreTimedWaits)
{
    plateforme::Semaphore s(0, 0x100000);
    double t0 = plateforme::horloge();
    EXPECT_EQ(s.attendre_ms(40), 0);
    double dt = plateforme::horloge() - t0;
    EXPECT_GE(dt, 0.035);

    // A negative time is no wait at all; the release only frees a wait that would hang.
    std::thread secours([&] {
        plateforme::dormir_ms(1500);
        s.liberer();
    });
    t0 = plateforme::horloge();
    EXPECT_EQ(s.attendre_ms(-1), 0);
    EXPECT_LT(plateforme::horloge() - t0, 1.0);
    secours.join();
    EXPECT_EQ(s.attendre_ms(0), 1);

    std::thread liberateur([&] {
        plateforme::dormir_ms(20);
        s.liberer();
    });
    EXPECT_EQ(s.attendre_ms(5000), 1);
    liberateur.join();
}

}  // namespace
