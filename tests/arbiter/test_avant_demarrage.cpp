// A query made before sf_demarrer answers 0 and writes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "arbitre.h"

TEST(ArbitreAvantDemarrage, RienNEstEcrit)
{
    char coup[8];
    char variante[32];
    // The buffers and numbers start with values the test does not expect from an answer, so any
    // write by sf_chercher would show. The returned 0 alone would not reveal an output changed on
    // the way.
    std::memset(coup, 'x', sizeof coup);
    std::memset(variante, 'y', sizeof variante);
    int32_t profondeur = -7, cp = -8, mat = -9;
    EXPECT_EQ(arbitre::sf_chercher(nullptr, nullptr, nullptr, 100, coup, &profondeur, &cp, &mat, variante,
                                   static_cast<int32_t>(sizeof variante)),
              0);
    for (char c : coup) EXPECT_EQ(c, 'x');
    for (char c : variante) EXPECT_EQ(c, 'y');
    EXPECT_EQ(profondeur, -7);
    EXPECT_EQ(cp, -8);
    EXPECT_EQ(mat, -9);
}
