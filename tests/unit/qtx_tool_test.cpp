// The qtx command-line tool, run as a separate process: PNG conversion both
// ways, its reports on broken files, what it refuses, and the texture set it
// makes. Where it writes, how it reads and what it costs: qtx_files_test.cpp.
#include "gfx/texture.h"
#include "tests/support/png.h"
#include "tests/support/qtxcases.h"
#include "tests/support/qtxtool.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// ---- Conversion ---------------------------------------------------------------

TEST_F(QtxTool, PngsOfEveryKindBecomeEightBitRgbOrRgbaBottomRowFirst)
{
    // The png rows are listed top row first, while qtx holds the whole expected file: width and
    // height in two bytes each, low byte first, then the alpha byte, then the pixels from the
    // bottom row up.
    struct Case {
        const char* what;
        PngLayout png;
        std::vector<uint8_t> qtx; // the expected file
    };
    // Each row gives one rule of the conversion. Palette indices {1, 0} put entry 1 (40, 50, 60)
    // first. The transparency list {128} covers only entry 0, so entry 1 comes out opaque at 255.
    // The bits 101 of 0b10100000 become 255, 0, 255, and the five bits left over are padding. The
    // 16-bit samples repeat their byte (0x1212, 0xABAB, 0xFFFF), so dropping the low byte and
    // scaling by 257 both give the same 8-bit value.
    const std::vector<Case> cases = {
        {"RGB",
         {2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
         qtxBytes(2, 2, 0, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6})},
        {"RGBA",
         {1, 3, 8, 6, {{1, 2, 3, 4}, {5, 6, 7, 0}, {9, 10, 11, 255}}},
         qtxBytes(1, 3, 1, {9, 10, 11, 255, 5, 6, 7, 0, 1, 2, 3, 4})},
        {"palette",
         {2, 1, 8, 3, {{1, 0}}, {10, 20, 30, 40, 50, 60}},
         qtxBytes(2, 1, 0, {40, 50, 60, 10, 20, 30})},
        {"palette with transparency",
         {2, 1, 8, 3, {{0, 1}}, {10, 20, 30, 40, 50, 60}, {128}},
         qtxBytes(2, 1, 1, {10, 20, 30, 128, 40, 50, 60, 255})},
        {"grey", {3, 1, 8, 0, {{0, 100, 255}}}, qtxBytes(3, 1, 0, {0, 0, 0, 100, 100, 100, 255, 255, 255})},
        {"grey with alpha", {1, 2, 8, 4, {{50, 60}, {70, 80}}}, qtxBytes(1, 2, 1, {70, 70, 70, 80, 50, 50, 50, 60})},
        {"1-bit grey", {3, 1, 1, 0, {{0b10100000}}}, qtxBytes(3, 1, 0, {255, 255, 255, 0, 0, 0, 255, 255, 255})},
        {"16-bit RGB",
         {1, 1, 16, 2, {{0x12, 0x12, 0xAB, 0xAB, 0xFF, 0xFF}}},
         qtxBytes(1, 1, 0, {0x12, 0xAB, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("in.png"), pngBytes(c.png));
        const ToolRun run = runQtx("from-png " + path("in.png") + " " + path("out.qtx"));
        // Both file names are reused by every case, so a failed run ends the test here, before an
        // earlier case's out.qtx could be compared.
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(readBytes(path("out.qtx")), c.qtx);
    }
}

// Compares whole files rather than decoded pixels, so the header has to survive the round trip as
// well.
TEST_F(QtxTool, QtxToPngAndBackIsLossless)
{
    // Every byte value in every channel, and a size whose rows are not a
    // multiple of 4 bytes.
    for (const uint8_t alpha : {uint8_t(0), uint8_t(1)}) {
        const int channels = alpha ? 4 : 3;
        // An RGB row is 37 * 3 = 111 bytes, three past a multiple of 4, so padding added or
        // skipped by mistake would shift every later row. An RGBA row is 148 bytes and needs none.
        const uint16_t width = 37, height = 29;
        std::vector<uint8_t> pixels(size_t(width) * height * size_t(channels));
        // 131 is odd, so i * 131 alone runs through all 256 byte values and then repeats; adding i
        // / 7 breaks that period, so that a shifted block does not look like the right one. At i =
        // 7 the sum is 917 + 1 = 918, stored as 150.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 131 + i / 7);
        // The alpha byte has to be 1 here and not just any nonzero value: from-png is expected to
        // write 1 for RGBA, and the comparison below is byte for byte.
        const std::vector<uint8_t> original = qtxBytes(width, height, alpha, pixels);
        writeFile(path("a.qtx"), original);

        const ToolRun out = runQtx("to-png " + path("a.qtx") + " " + path("a.png"));
        ASSERT_EQ(out.status, 0) << out.output;
        const ToolRun back = runQtx("from-png " + path("a.png") + " " + path("b.qtx"));
        ASSERT_EQ(back.status, 0) << back.output;
        EXPECT_EQ(readBytes(path("b.qtx")), original) << "channels " << channels;
        // And the PNG itself survives a second pass unchanged in content.
        ASSERT_EQ(runQtx("to-png " + path("b.qtx") + " " + path("b.png")).status, 0);
        // Equal bytes ask more than equal pixels: the same picture must also be encoded the same
        // way each time.
        EXPECT_EQ(readBytes(path("b.png")), readBytes(path("a.png")));
    }
}

// ---- Bad input ----------------------------------------------------------------

TEST_F(QtxTool, BadInputIsNamedAndLeavesNoOutput)
{
    // A sound 4 x 4 RGB picture, four rows of 12 bytes; the "PNG cut short" case below keeps only
    // its first half.
    const std::vector<uint8_t> png = pngBytes({4, 4, 8, 2, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9))});
    // input is a name inside the test's folder, and the tool must name its full path; complaint is
    // only a part of the expected message.
    struct Case {
        const char* what;
        std::string input;
        std::vector<uint8_t> bytes;
        std::string command;
        std::string complaint;
    };
    // The sizes sit at the edges. 4 x 2 RGB needs 24 bytes and gets 23. 32768 x 32768 x 4 is
    // 4294967296, one more than 32 bits hold. At 65535 wide, RGBA still fits with 16384 rows
    // (4294901760 bytes) but not with 16385 (4295163900). A width of 65536 is one more than the
    // two-byte field holds. The oversized files carry no such amount of pixels, so the size has to
    // be judged from the header for the expected complaint to appear.
    const std::vector<Case> cases = {
        {"truncated qtx", "cut.qtx", std::vector<uint8_t>(qtxBytes(4, 2, 0, std::vector<uint8_t>(23, 1))), "to-png",
         "truncated"},
        {"qtx cut inside its header", "head.qtx", {4, 0, 2}, "to-png", "header"},
        {"qtx whose size overflows", "huge.qtx", qtxBytes(32768, 32768, 1, {}), "to-png", "32-bit"},
        {"text, not a PNG", "text.png", {'h', 'e', 'l', 'l', 'o', '\n'}, "from-png", "not a PNG"},
        {"empty file as PNG", "empty.png", {}, "from-png", "not a PNG"},
        {"PNG cut short", "cut.png", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)), "from-png",
         "truncated or damaged"},
        {"PNG wider than a .qtx", "wide.png", pngClaiming(65536, 1), "from-png", "at most 65535 x 65535"},
        {"PNG whose .qtx size overflows", "over.png", pngClaiming(65535, 16385), "from-png", "32-bit"},
        {"PNG of 32768 x 32768 RGBA, 4 GiB", "square.png", pngClaiming(32768, 32768), "from-png", "32-bit"},
        {"PNG announcing more rows than it has", "short.png", pngClaiming(64, 64), "from-png", "image data"},
        {"qtx without pixels", "empty.qtx", qtxBytes(0, 16, 0, {}), "to-png", "no pixels"},
        {"missing input", "missing.qtx", {}, "to-png", "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty folder keeps the files of earlier cases, old.out among them, out
        // of the listing taken below.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const std::string input = path(c.input);
        // The name decides, not the empty bytes: empty.png has no bytes either, but must exist as
        // a file of length zero.
        if (c.input != "missing.qtx")
            writeFile(input, c.bytes);
        // Taken after the input is written and before the tool runs, so any difference afterwards
        // is the tool's doing.
        const std::vector<std::string> before = filesIn(folder);

        const ToolRun fresh = runQtx(c.command + " " + input + " " + path("fresh.out"));
        EXPECT_NE(fresh.status, 0);
        EXPECT_NE(fresh.output.find(input), std::string::npos) << fresh.output;
        EXPECT_NE(fresh.output.find(c.complaint), std::string::npos) << fresh.output;
        // Nothing new in the folder: no output and no temporary file.
        EXPECT_EQ(filesIn(folder), before);

        // An existing output stays as it was.
        writeFile(path("old.out"), {1, 2, 3});
        // The same failure again, now with something to lose: a tool that opened its output before
        // checking its input would have emptied old.out.
        EXPECT_NE(runQtx(c.command + " " + input + " " + path("old.out")).status, 0);
        EXPECT_EQ(readBytes(path("old.out")), (std::vector<uint8_t>{1, 2, 3}));
    }

    // Two refusals that do not fit the table: a command without its output path, and a folder
    // given where a PNG file belongs.
    EXPECT_NE(runQtx("to-png " + path("x.qtx")).status, 0);
    EXPECT_NE(runQtx("from-png " + folder + " " + path("x.qtx")).status, 0);
}

TEST_F(QtxTool, ABadCommandLineIsNamedWithTheUsage)
{
    // The picture is valid, so a refusal below can only come from the command line itself.
    writeFile(path("in.png"), pngBytes({1, 1, 8, 2, {{1, 2, 3}}}));
    const std::string in = path("in.png");
    struct Case {
        std::string arguments;
        std::string complaint;
    };
    // The arguments go through a shell, which makes "" and "''" different cases: the first passes
    // no argument at all, the second passes one empty argument, and each has its own complaint.
    const std::vector<Case> cases = {
        {"frobnicate", "bad command line: 'frobnicate'"},
        {"", "no command"},
        {"''", "bad command line: ''"},
        {"--help extra", "--help takes no arguments: extra"},
        {"help extra", "help takes no arguments: extra"},
        {"info " + in + " extra", "bad command line"},
        {"to-png " + in, "bad command line"},
        {"make-set a b c", "bad command line"},
        {"info ''", "the input path is empty"},
        {"from-png " + in + " ''", "the output path is empty"},
        {"from-png '' " + path("out.qtx"), "the input path is empty"},
        {"to-png '' " + path("out.png"), "the input path is empty"},
        {"make-set ''", "the folder path is empty"},
        {"make-set " + path("set") + " ''", "the font path is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runQtx(c.arguments);
        // Status 2 is kept for command lines that are wrong in themselves; info gives 1 for a file
        // it finds bad, as the next test expects.
        EXPECT_EQ(run.status, 2) << run.output;
        // rfind with position 0 can match only at the very start, so the complaint has to come
        // first, ahead of the usage text.
        EXPECT_EQ(run.output.rfind("qtx: " + c.complaint, 0), 0u) << run.output;
        EXPECT_NE(run.output.find("usage: qtx COMMAND"), std::string::npos) << run.output;
        // The valid input must be the only file left, which shows that no output, set folder or
        // temporary file was made there before the refusal.
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"in.png"});
    }
    // Help that was asked for is a success, unlike the same usage text printed after a mistake.
    const ToolRun help = runQtx("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("make-set"), std::string::npos);
    EXPECT_NE(help.output.find("write-protected"), std::string::npos);
}

TEST_F(QtxTool, InfoTellsSizeCompletenessAndOverflow)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
        std::vector<std::string> says;
    };
    // Any nonzero alpha byte means RGBA, so 255 gives 2 x 2 x 4 = 16 pixel bytes, and of the 20
    // present 4 are trailing, which does no harm. 65535 x 65535 x 4 is 17179344900, so info has to
    // count in more than 32 bits to print it. A side of 0 needs no pixel bytes, so that file is
    // complete and gives status 0, though to-png refuses a picture without pixels. The spaces
    // inside the strings are matched too.
    const std::vector<Case> cases = {
        {"complete RGB", qtxBytes(4, 2, 0, std::vector<uint8_t>(24)), 0,
         {"4 x 2", "RGB", "pixel bytes: 24", "complete:    yes", "overflows:   no"}},
        {"complete RGBA with trailing bytes", qtxBytes(2, 2, 255, std::vector<uint8_t>(20)), 0,
         {"2 x 2", "alpha:       255", "RGBA", "pixel bytes: 16", "4 trailing", "complete:    yes"}},
        {"truncated", qtxBytes(4, 2, 0, std::vector<uint8_t>(23)), 1, {"complete:    no", "truncated"}},
        {"short header", {1, 0, 1}, 1, {"header", "3 of 5"}},
        {"overflowing", qtxBytes(65535, 65535, 1, {}), 1,
         {"65535 x 65535", "pixel bytes: 17179344900", "overflows:   yes", "program:     refuses it"}},
        {"empty, with a side beyond any OpenGL's largest", qtxBytes(0, 65535, 1, {}), 0,
         {"0 x 65535", "pixel bytes: 0", "complete:    yes", "program:     loads it"}},
        {"4 bytes", {4, 0, 2, 0}, 1, {"file bytes:  4", "incomplete (4 of 5 bytes)", "refuses it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("f.qtx"), c.bytes);
        const ToolRun run = runQtx("info " + path("f.qtx"));
        EXPECT_EQ(run.status, c.status) << run.output;
        // Each text is looked for on its own, so their order in the report is not checked.
        for (const std::string& said : c.says)
            EXPECT_NE(run.output.find(said), std::string::npos) << "missing \"" << said << "\" in\n" << run.output;
    }
}

TEST_F(QtxTool, InterlacedPngsAndStreamOutputsGiveTheSamePixels)
{
    // Sizes where some of the seven passes are empty, and rows that are not
    // a multiple of eight.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {3, 2}, {5, 9}, {9, 5}, {17, 11}};
    // PNG colour type 2 is RGB and 6 is RGBA, giving three and four bytes a pixel.
    for (const uint8_t colourType : {uint8_t(2), uint8_t(6)}) {
        const size_t channels = colourType == 6 ? 4 : 3;
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " colour type " +
                         std::to_string(colourType));
            PngLayout layout{width, height, 8, colourType, {}};
            std::vector<uint8_t> bottomFirst;
            for (uint32_t y = 0; y < height; ++y) {
                std::vector<uint8_t> row(width * channels);
                // Neighbouring bytes differ by 11 and neighbouring rows by 37, so a pixel or row
                // put in the wrong place changes the result. Row 1 starts at 38; values past 255
                // wrap.
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = uint8_t(y * 37 + i * 11 + 1);
                layout.rows.push_back(row);
                // Inserting each row at the front turns the order round: after the last row, the
                // bottom one stands first, as a .qtx wants it.
                bottomFirst.insert(bottomFirst.begin(), row.begin(), row.end());
            }
            const std::vector<uint8_t> expected =
                qtxBytes(uint16_t(width), uint16_t(height), colourType == 6 ? 1 : 0, bottomFirst);
            // Only the order of the data inside the PNG changes between the two rounds, so both
            // are held to the same expected bytes.
            for (const bool interlaced : {false, true}) {
                SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
                layout.interlaced = interlaced;
                writeFile(path("in.png"), pngBytes(layout));
                // Both rounds expect identical bytes, so an out.qtx left from the first would pass
                // for the output of the second.
                std::filesystem::remove(path("out.qtx"));
                const ToolRun file = runQtx("from-png " + path("in.png") + " " + path("out.qtx"));
                ASSERT_EQ(file.status, 0) << file.output;
                EXPECT_EQ(readBytes(path("out.qtx")), expected);
                // Through a pipe, which takes the rows front to back.
                const ToolRun stream = runShell("\"$QTX\" from-png " + path("in.png") + " " + stdoutLink() +
                                                " | cat >" + path("piped.qtx"));
                // The shell's > empties piped.qtx before each run, so it needs no removal of its
                // own.
                ASSERT_EQ(stream.status, 0) << stream.output;
                EXPECT_EQ(readBytes(path("piped.qtx")), expected);
            }
        }
    }
}


// ---- What the program refuses -----------------------------------------------------

// The tool judges by the loader's rules: on every row of the loader's table
// it says what the loader does, and it opens a FIFO or a device at once.
TEST_F(QtxTool, InfoSaysWhatTheLoaderDoesOnEveryFileOfItsTable)
{
    // The GL queries and loadTextures need a current OpenGL context, which the window provides.
    openProgramWindow();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0) << "OpenGL gives no largest texture size";
    const std::string side = std::to_string(largest);
    // The table is built from this machine's limit, so its rows about large sides lie at the limit
    // the loader really meets here.
    for (const QtxFileCase& c : qtxFileCases(uint32_t(largest))) {
        SCOPED_TRACE(c.what);
        // Filled by make and handed back to clearQtxFileCase, which runs only after both the
        // loader and the tool have seen the file.
        std::vector<int> held;
        const std::string file = c.make(folder, held);
        const int loaded = loadTextures(file.c_str(), 1, 1);
        // A tool that waited for a FIFO's writer would be stopped here.
        const ToolRun run = runShell("timeout 60 \"$QTX\" info " + file);
        clearQtxFileCase(folder, held);
        EXPECT_EQ(loaded, c.loads ? 1 : 0);
        // Compared with what the loader just did, not with the table's c.loads, so a wrong table
        // row and a disagreement between tool and loader fail separately.
        EXPECT_EQ(run.status, loaded ? 0 : 1) << "the program and the tool disagree:\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << "missing \"" << c.says << "\" in\n" << run.output;
        // Where it has a header to judge, the tool asked this machine's GL.
        if (run.output.find("  size:") != std::string::npos) {
            // The tool is a process of its own and asks OpenGL itself; its answer has to match the
            // limit read in this test.
            EXPECT_NE(run.output.find("largest:     " + side + " x " + side + " (this machine's OpenGL)"),
                      std::string::npos)
                << run.output;
        }
    }
}

// GL 1.1 takes only sides that are powers of two; from 2.0 on (and with
// ARB_texture_non_power_of_two) any side. The warning says so, and the loader
// takes such a picture exactly where GL does.
TEST_F(QtxTool, TheWarningOnOtherSidesSaysWhatOpenGLDoesWithThem)
{
    openProgramWindow();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // atoi stops at the dot, so a version "1.4" gives 1 and needs the extension, while "4.6" gives
    // 4 and does not. The extension string can be null, as in a core profile, and is checked
    // before the search.
    const bool anySide = std::atoi(version) >= 2 ||
                         (extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two") != nullptr);
    struct Case {
        uint32_t width, height;
        bool warns;
    };
    // One side is enough to bring the warning: 4 x 3 and 1 x 6 each have one power of two. 1
    // counts as a power of two, so 1 x 1 gives none.
    for (const Case& c : {Case{3, 3, true}, Case{4, 3, true}, Case{1, 6, true}, Case{4, 4, false}, Case{1, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // RGBA, so that no row is off the 4-byte alignment.
        PngLayout layout{c.width, c.height, 8, 6, {}};
        std::vector<uint8_t> bottomFirst;
        for (uint32_t y = 0; y < c.height; ++y) {
            std::vector<uint8_t> row(c.width * 4);
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(y * 50 + i * 9 + 1);
            layout.rows.push_back(row);
            bottomFirst.insert(bottomFirst.begin(), row.begin(), row.end());
        }
        writeFile(path("in.png"), pngBytes(layout));
        const ToolRun run = runQtx("from-png " + path("in.png") + " " + path("out.qtx"));
        ASSERT_EQ(run.status, 0) << run.output;
        // Checked both ways: a warning has to appear for the odd sizes and must stay away for the
        // others.
        EXPECT_EQ(run.output.find("warning") != std::string::npos, c.warns) << run.output;
        if (c.warns) {
            for (const char* said : {"is not a power of two", "OpenGL 2.0 and later (Mesa's among them) takes it",
                                     "OpenGL 1.1", "refuses it", "Could not find textures!", "WebGL 1 draws it black"})
                EXPECT_NE(run.output.find(said), std::string::npos) << "missing \"" << said << "\" in\n" << run.output;
        }
        // The conversion succeeds for every size here; only loading a warned one depends on this
        // machine's OpenGL.
        const bool loads = !c.warns || anySide;
        ASSERT_EQ(loadTextures(path("out.qtx").c_str(), 1, 1), loads ? 1 : 0) << "OpenGL " << version;
        // A refused picture leaves no texture to read back.
        if (!loads)
            continue;
        std::vector<uint8_t> texels(bottomFirst.size());
        // The loader has put the picture under texture name 1. Reading it back gives the rows in
        // the order they were uploaded, so they compare directly with bottomFirst, without another
        // turn.
        glBindTexture(GL_TEXTURE_2D, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels, bottomFirst);
    }
}

// ---- The texture set --------------------------------------------------------------

TEST_F(QtxTool, MakeSetWritesThirteenTexturesTheProgramLoads)
{
    const std::string set = path("set");
    const ToolRun run = runQtx("make-set " + set);
    ASSERT_EQ(run.status, 0) << run.output;
    // The files the build lists, sorted as filesIn lists a folder.
    std::vector<std::string> names = builtTextureFiles();
    // The build's list is in the order the program loads the files, which need not be
    // alphabetical.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(filesIn(set), names);

    openProgramWindow();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = set + "/" + name;
        const std::vector<uint8_t> bytes = readBytes(file);
        // The header takes five bytes, and reading bytes[0] to bytes[4] below relies on them being
        // there.
        ASSERT_GE(bytes.size(), 5u);
        // The low byte comes first and << binds tighter than |, so the bytes 0, 1 give 256.
        const int width = bytes[0] | bytes[1] << 8;
        const int height = bytes[2] | bytes[3] << 8;
        const int channels = bytes[4] ? 4 : 3;
        // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is
        // 32. Zero would pass that test as well, hence the separate check.
        EXPECT_TRUE(width > 0 && (width & (width - 1)) == 0) << width;
        EXPECT_TRUE(height > 0 && (height & (height - 1)) == 0) << height;
        // Always true with four channels; with three, the width itself has to be a multiple of 4.
        EXPECT_EQ(width * channels % 4, 0) << "rows at the default unpack alignment";
        // The size must match exactly, without the trailing bytes info would accept. It also keeps
        // the texel reads below inside the buffer, so a mismatch ends the test.
        ASSERT_EQ(bytes.size(), 5u + size_t(width) * size_t(height) * size_t(channels));
        EXPECT_EQ(loadTextures(file.c_str(), 1, 1), 1);

        // Glyphs and the strip are drawn in quads whose filtering wraps round:
        // their outermost texels are empty, and wherever alpha is 0 the
        // colour is black too, so that filtering pulls in no colour.
        const bool glyph = name != "main.qtx" && name != "end.qtx";
        EXPECT_EQ(channels, glyph ? 4 : 3);
        if (channels != 4)
            continue;
        // Counted over the whole picture and checked once afterwards, so a bad texture gives one
        // failure with a number instead of one for each texel.
        int clearWithColour = 0;
        int edgeNotEmpty = 0;
        int covered = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Skips the header, then counts four bytes a texel: in a picture 64 wide, x = 2
                // and y = 1 lie at 5 + 66 * 4 = 269.
                const uint8_t* t = &bytes[5 + (size_t(y) * size_t(width) + size_t(x)) * 4];
                const bool empty = t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0;
                // A fully clear texel that still holds a colour would bleed it into its neighbours
                // when filtered.
                clearWithColour += t[3] == 0 && !empty;
                edgeNotEmpty += (x == 0 || y == 0 || x == width - 1 || y == height - 1) && !empty;
                covered += t[3] >= 128;
            }
        }
        EXPECT_EQ(clearWithColour, 0);
        EXPECT_EQ(edgeNotEmpty, 0);
        // At least about 2% of the texels must be half opaque or more, so a blank picture, which
        // passes both checks above, fails here. For 64 x 64 the bound is 4096 / 50 = 81, so 82 are
        // needed.
        EXPECT_GT(covered, width * height / 50) << "the picture has a solid core";
    }
}

TEST_F(QtxTool, MakeSetFailsClearlyWithoutItsFont)
{
    // The optional second argument of make-set names the font; this one does not exist.
    const ToolRun run = runQtx("make-set " + path("set") + " " + path("no-such-font.ttf"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("no-such-font.ttf"), std::string::npos) << run.output;
    // Also holds if the folder itself was never made, so the tool may fail before or after
    // creating it.
    EXPECT_FALSE(std::filesystem::exists(path("set/0.qtx")));
}

} // namespace
