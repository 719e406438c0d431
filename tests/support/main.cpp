#include "testkit/scripted.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A death test re-runs its test in a new process: an offscreen GL
    // context with its render threads does not survive a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scripted program that cannot be set up fails the test that set it up.
    scriptedSetupFailed = [](const std::string& why) { FAIL() << why; };
    return RUN_ALL_TESTS();
}
