// The page through what a browser does to it behind its back: its WebGL
// context taken away and given back (WEBGL_lose_context, as a GPU reset or
// a sleeping tab does it), a load with the network cut off after the
// service worker has kept the page's files, and a new build served in the
// kept one's place. Each ends as a person's session does: 26 typed, 222
// read from the canvas.
#include "tests/web/page_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace {

using namespace pagetest;

// Chromium looks for a new service worker about a minute after the load
// that follows a new build, even when the page asks for it at once; three,
// for a loaded machine.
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

class Resilience : public Page {
protected:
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
                                         screenTimeout);
        expectResult(shown, result, glyphs, "222", "web-result-" + name);
    }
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

// Where the page is first visited: at index.html on the tests' own server,
// or at the folder's own address, the one that scripts/web prints and
// people bookmark, behind python's http.server as scripts/web runs it.
struct OfflineCase {
    const char* name;
    const char* open; // the driver's command that serves the folder and opens the page
    PageBrowser browser;
};

void PrintTo(const OfflineCase& offline, std::ostream* out)
{
    *out << offline.name;
}

class SecondLoad : public Resilience, public testing::WithParamInterface<OfflineCase> {
protected:
    void SetUp() override { start(GetParam().browser); }
};

// Loaded once, the page is kept by its service worker, and Chromium would
// offer to install it (its manifest, its icons: Firefox installs no web
// apps); loaded again at the same address with the network off, nothing
// comes from the server and the program runs as before.
TEST_P(SecondLoad, WorksOffline)
{
    ASSERT_EQ(ask(&driver, std::string(GetParam().open) + " " ORVANEL_WEB_DIR), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-online");
    ASSERT_EQ(awaitReply(CONTROLLED, "\"kept\""), "\"kept\"") << "no service worker took the page";
    if (GetParam().browser == PageBrowser::chromium) {
        EXPECT_EQ(ask(&driver, "installable"), "installable");
    }
    // The launcher's name, and each icon as the manifest lists it with the
    // size its picture really has; the touch icon beside them.
    EXPECT_EQ(ask(&driver, "eval fetch('manifest.webmanifest').then(r => r.json()).then(m => m.name)"),
              "\"Orvanel By: Ravilo QX27\"");
    EXPECT_EQ(ask(&driver, "eval fetch('manifest.webmanifest').then(r => r.json()).then(m => Promise.all("
                           "m.icons.concat([{src: 'apple-touch-icon.png', sizes: '180x180', purpose: 'touch'}])"
                           ".map(i => new Promise(done => { const p = new Image(); p.onload = p.onerror = () =>"
                           " done(i.sizes + ' ' + (i.purpose || 'any') + ' ' + p.naturalWidth + 'x' + p.naturalHeight);"
                           " p.src = i.src; })))).then(all => all.join(', '))"),
              "\"192x192 any 192x192, 512x512 any 512x512, 512x512 maskable 512x512, 180x180 touch 180x180\"");

    ASSERT_EQ(ask(&driver, "offline on"), "ok");
    ASSERT_EQ(ask(&driver, "reload"), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-offline");
    EXPECT_EQ(ask(&driver, "served"), "0") << "the offline load reached the server";
    EXPECT_EQ(ask(&driver, "status"), RUNNING);
    typeAndSubmit26();
    expect222("offline");
}

INSTANTIATE_TEST_SUITE_P(Addresses, SecondLoad,
                         testing::Values(OfflineCase{"AtIndexHtml", "open", PageBrowser::chromium},
                                         OfflineCase{"AtTheFolderBehindPython", "openpython", PageBrowser::chromium},
                                         OfflineCase{"FirefoxAtTheFolderBehindPython", "openpython",
                                                     PageBrowser::firefox}),
                         [](const testing::TestParamInfo<OfflineCase>& info) { return info.param.name; });

// How the new build is served: by the tests' own server, which sends no
// Last-Modified, or by python's http.server with the old build's files a
// day old, which that server's Last-Modified says and which lets the
// browser's HTTP cache take them as fresh for hours.
struct NewBuildCase {
    const char* name;
    const char* open; // the driver's command that serves the folder and opens the page
    bool dayOld;      // the old build's files dated a day back
    PageBrowser browser;
};

void PrintTo(const NewBuildCase& build, std::ostream* out)
{
    *out << build.name;
}

class NewBuild : public Resilience, public testing::WithParamInterface<NewBuildCase> {
protected:
    void SetUp() override { start(GetParam().browser); }
};

// A new build served where the old one was, as a build writes it (its
// files dated now): a returning visit shows it on its first load or its
// second, page and program; its worker keeps the new files and drops the
// old copies, and the next load with the network off is the new build. The
// new build is a copy of this one with what a build changes: the worker's
// cache name, the page and the program.
TEST_P(NewBuild, ShownOnAReturningVisitAndKept)
{
    const NewBuildCase& build = GetParam();
    const RemovedAtEnd copy{makeTempDir()};
    const std::filesystem::path& served = copy.path;
    std::filesystem::copy(ORVANEL_WEB_DIR, served, std::filesystem::copy_options::recursive);
    if (build.dayOld)
        for (const auto& entry : std::filesystem::directory_iterator(served))
            std::filesystem::last_write_time(entry.path(), std::filesystem::file_time_type::clock::now() - 24h);
    ASSERT_EQ(ask(&driver, std::string(build.open) + " " + served.string()), "ok");
    awaitScreen(referenceEntryScreen(), "entry-empty-old-build");
    ASSERT_EQ(awaitReply(CONTROLLED, "\"kept\""), "\"kept\"") << "no service worker took the page";

    ASSERT_TRUE(replaceInFile(served / "sw.js", "const CACHE = 'orvanel-", "const CACHE = 'orvanel-next-"));
    ASSERT_TRUE(replaceInFile(served / "index.html", "<title>", "<meta name=\"build\" content=\"next\"><title>"));
    std::ofstream(served / "orvanel.js", std::ios::binary | std::ios::app) << "\nvar orvanelBuild = 'next';\n";
    const std::string shown = "eval (document.querySelector('meta[name=build]') ? 'page ' : 'old page ') + "
                              "(window.orvanelBuild == 'next' ? 'program' : 'old program')";
    std::string seen;
    for (int load = 1; load <= 2 && seen != "\"page program\""; ++load) {
        ASSERT_EQ(ask(&driver, "revisit"), "ok");
        awaitScreen(referenceEntryScreen(), "entry-empty-returning-" + std::to_string(load));
        seen = ask(&driver, shown);
    }
    EXPECT_EQ(seen, "\"page program\"") << "two returning visits after the new build";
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
    EXPECT_EQ(ask(&driver, shown), "\"page program\"");
    typeAndSubmit26();
    expect222("next-build-offline");
}

INSTANTIATE_TEST_SUITE_P(Servers, NewBuild,
                         testing::Values(NewBuildCase{"FromTheTestServer", "open", false, PageBrowser::chromium},
                                         NewBuildCase{"BehindPythonWithDayOldFiles", "openpython", true,
                                                      PageBrowser::chromium},
                                         NewBuildCase{"FirefoxBehindPythonWithDayOldFiles", "openpython", true,
                                                      PageBrowser::firefox}),
                         [](const testing::TestParamInfo<NewBuildCase>& info) { return info.param.name; });

} // namespace
