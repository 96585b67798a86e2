// A program of the test main function with two cases, run by left_out_check.sh: one that fails
// unless the build leaves it out, and one that runs.
#include <gtest/gtest.h>

TEST(LeftOut, FailsUnlessLeftOut) { FAIL() << "ran although left out"; }

TEST(LeftOut, Runs) { SUCCEED(); }
