// The page through what a browser does to it behind its back: its WebGL
// context taken away and given back (WEBGL_lose_context, as a GPU reset or
// a sleeping tab does it), a load with the network cut off after the
// service worker has kept the page's files, and a new build served in the
// kept one's place. Each ends as a person's session does: 26 typed, 222
// read from the canvas.
#include "testkit/page.h"
#include "testkit/screens.h"
#include "tests/support/picture_checks.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Generous, for a loaded machine; none of these waits is measured.
constexpr auto timeout = 60s;
// Chromium looks for a new service worker about a minute after the load
// that follows a new build; three, for a loaded machine.
constexpr auto newWorkerTimeout = 180s;

const char* const RUNNING = "Running.";
const char* const CONTROLLED = "eval navigator.serviceWorker.controller ? 'kept' : 'not yet'";
const char* const LOST = "The drawing context was lost; waiting for the browser to give it back.";

// The first `from` in the file made `to`; false when it is not there.
bool replaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to)
{
    std::string text = fileBytes(file.string());
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return true;
}

// A folder removed with everything in it when the test ends, however it ends.
struct RemovedAtEnd {
    std::filesystem::path path;
    ~RemovedAtEnd()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

class Resilience : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(startDriver(&driver, &why)) << why;
    }

    void TearDown() override { stopDriver(&driver); }

    // Waits for the page's answer to `line` to be `expected`; the last answer.
    std::string awaitReply(const std::string& line, const std::string& expected)
    {
        return pollUntil([&] { return ask(&driver, line); }, [&](const std::string& reply) { return reply == expected; },
                         timeout);
    }

    void awaitScreen(const RgbImage& reference, const std::string& name)
    {
        const RgbImage shown = pollUntil([&] { return canvasPicture(&driver); },
                                         [&](const RgbImage& p) { return meanDifference(p, reference) < 1.0; }, timeout);
        EXPECT_LT(meanDifference(shown, reference), 1.0) << name << " seen in " << savePicture(shown, "web-" + name);
    }

    void type(const std::string& code)
    {
        ASSERT_EQ(ask(&driver, "down " + code), "ok");
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(ask(&driver, "up " + code), "ok");
    }

    void typeAndSubmit26()
    {
        type("Digit2");
        awaitScreen(referenceEntryScreen("2"), "entry-2");
        type("Digit6");
        awaitScreen(referenceEntryScreen("26"), "entry-26");
        type("Enter");
    }

    void expect222(const std::string& name)
    {
        const RgbImage result = referenceResultScreen("222");
        const std::map<char, RgbImage> glyphs = resultGlyphs();
        const RgbImage shown = pollUntil([&] { return canvasPicture(&driver); },
                                         [&](const RgbImage& p) { return showsResult(p, result, glyphs, "222"); },
                                         timeout);
        expectResult(shown, result, glyphs, "222", "web-result-" + name);
    }

    PageDriver driver;
};

// Where the context is lost: on the entry screen before anything is typed,
// or once the calculating screen shows, during the hold.
struct LostCase {
    const char* name;
    bool inHold;
};

void PrintTo(const LostCase& lost, std::ostream* out)
{
    *out << lost.name;
}

class LostContext : public Resilience, public testing::WithParamInterface<LostCase> {};

// While the context is away the program goes on without drawing and the
// status line says why; given back, the textures are there again by the
// program's names and the screens look as they would have.
TEST_P(LostContext, ProgramGoesOnAndDrawsAsBefore)
{
    const LostCase& lost = GetParam();
    ASSERT_EQ(ask(&driver, "open " ORVANEL_WEB_DIR), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty");
    if (lost.inHold) {
        typeAndSubmit26();
        awaitScreen(referenceCalculatingScreen(10), "calculating");
    }

    ASSERT_EQ(ask(&driver, "eval (() => { const c = document.getElementById('canvas');"
                           " window.contextLoser = (c.getContext('webgl2') || c.getContext('webgl'))"
                           ".getExtension('WEBGL_lose_context'); contextLoser.loseContext(); return 'asked'; })()"),
              "\"asked\"");
    ASSERT_EQ(awaitReply("status", LOST), LOST);
    const size_t before = swapTimes(&driver).size();
    std::this_thread::sleep_for(500ms);
    if (!lost.inHold) {
        EXPECT_GT(swapTimes(&driver).size(), before) << "the program stopped while the context was away";
    }
    ASSERT_EQ(ask(&driver, "eval (contextLoser.restoreContext(), 'asked')"), "\"asked\"");
    EXPECT_EQ(awaitReply("status", RUNNING), RUNNING);

    if (!lost.inHold) {
        awaitScreen(referenceEntryScreen(), "entry-empty-restored");
        typeAndSubmit26();
    }
    expect222(lost.name);
}

INSTANTIATE_TEST_SUITE_P(EntryAndHold, LostContext,
                         testing::Values(LostCase{"OnTheEntryScreen", false}, LostCase{"DuringTheHold", true}),
                         [](const testing::TestParamInfo<LostCase>& info) { return info.param.name; });

// Loaded once, the page is kept by its service worker, and Chromium would
// offer to install it (its manifest, its icons); loaded again with the
// network off, nothing comes from the server and the program runs as before.
TEST_F(Resilience, SecondLoadWorksOffline)
{
    ASSERT_EQ(ask(&driver, "open " ORVANEL_WEB_DIR), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-online");
    ASSERT_EQ(awaitReply(CONTROLLED, "\"kept\""), "\"kept\"") << "no service worker took the page";
    EXPECT_EQ(ask(&driver, "installable"), "installable");

    ASSERT_EQ(ask(&driver, "offline on"), "ok");
    ASSERT_EQ(ask(&driver, "reload"), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-offline");
    EXPECT_EQ(ask(&driver, "served"), "0") << "the offline load reached the server";
    EXPECT_EQ(ask(&driver, "status"), RUNNING);
    typeAndSubmit26();
    expect222("offline");
}

// A new build served where the old one was: its worker keeps the new files
// and drops the old copies, and the next load with the network off is the
// new build. The new build is a copy of this one with what a build changes:
// the worker's cache name, and the page.
TEST_F(Resilience, NewBuildReplacesTheKeptFiles)
{
    const RemovedAtEnd copy{makeTempDir()};
    const std::filesystem::path& served = copy.path;
    std::filesystem::copy(ORVANEL_WEB_DIR, served, std::filesystem::copy_options::recursive);
    ASSERT_EQ(ask(&driver, "open " + served.string()), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-old-build");
    ASSERT_EQ(awaitReply(CONTROLLED, "\"kept\""), "\"kept\"") << "no service worker took the page";

    ASSERT_TRUE(replaceInFile(served / "sw.js", "const CACHE = 'orvanel-", "const CACHE = 'orvanel-next-"));
    ASSERT_TRUE(replaceInFile(served / "index.html", "<title>", "<meta name=\"build\" content=\"next\"><title>"));
    ASSERT_EQ(ask(&driver, "reload"), "ok");
    const std::string onlyNext = "eval caches.keys().then(function (names) { return names.length == 1 && "
                                 "names[0].indexOf('orvanel-next-') == 0 ? 'next' : names.join(' '); })";
    const std::string kept = pollUntil([&] { return ask(&driver, onlyNext); },
                                       [](const std::string& reply) { return reply == "\"next\""; }, newWorkerTimeout,
                                       500ms);
    ASSERT_EQ(kept, "\"next\"") << "the caches still hold " << kept;

    ASSERT_EQ(ask(&driver, "offline on"), "ok");
    ASSERT_EQ(ask(&driver, "reload"), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-next-build-offline");
    EXPECT_EQ(ask(&driver, "served"), "0") << "the offline load reached the server";
    EXPECT_EQ(ask(&driver, "eval document.querySelector('meta[name=build]') ? 'next' : 'old'"), "\"next\"");
    typeAndSubmit26();
    expect222("next-build-offline");
}

} // namespace
