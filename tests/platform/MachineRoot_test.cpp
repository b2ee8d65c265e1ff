/*
 * Checks MachineRoot's lookup order: CANTORIX_ROOT as given, else XDG_DATA_HOME plus cantorix,
 * else HOME plus .local/share/cantorix.
 */
#include "platform/MachineRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MachineRoot, FollowsEnvironmentInOrder)
{
    ::setenv("CANTORIX_ROOT", "/x/root", 1);
    EXPECT_EQ(cx::MachineRoot(), "/x/root");
    ::unsetenv("CANTORIX_ROOT");
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(cx::MachineRoot(), "/x/data/cantorix");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/x/home", 1);
    EXPECT_EQ(cx::MachineRoot(), "/x/home/.local/share/cantorix");
}
