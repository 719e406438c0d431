// One whole run of the program, from the window to Escape on the result
// screen, kept short so that it can also run under Valgrind's memcheck
// (scripts/checks does): 26 typed, its ten calculating frames, the hold,
// three result frames.
#include "app/entry.h"
#include "app/program.h"
#include "host/script/script.h"
#include "testkit/scripted_keys.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(WholeRun, TypedNumberToEscapeReturnsZeroAndClosesEveryFile)
{
    resetProgramState();
    ASSERT_EQ(chdir(ORVANEL_TEXTURE_DIR), 0) << ORVANEL_TEXTURE_DIR;
    ASSERT_EQ(openTextureFiles(), std::vector<std::string>{});
    int afterEntry = 0;
    scriptOnCall("SwapBuffers", [&afterEntry] {
        if (entry.done)
            ++afterEntry;
    });
    // The entry's last frame, ten calculating frames, three result frames.
    scriptKeys({none(3), hold(DIK_2), none(), hold(DIK_6), none(), hold(DIK_RETURN), none(1000)}, [&afterEntry](int) {
        if (afterEntry >= 1 + 10 + 3)
            scriptSetKey(DIK_ESCAPE, true);
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_STREQ(entry.text, "26");
    EXPECT_EQ(afterEntry, 1 + 10 + 3);
    EXPECT_EQ(openTextureFiles(), std::vector<std::string>{}) << "texture files were left open";
}

} // namespace
