// The qtx command-line tool, run as a separate process: PNG conversion both
// ways, its reports on broken files, and the texture set it makes.
#include "gfx/texture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string QTX = std::string(ORVANEL_TEXTURE_DIR) + "/../qtx";

struct ToolRun {
    int status;
    std::string output; // stdout and stderr together
};

// Runs a shell command line in which QTX stands for the tool.
ToolRun runShell(const std::string& line)
{
    ToolRun run{-1, ""};
    FILE* pipe = popen(("QTX='" + QTX + "'; (" + line + ") 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ToolRun runQtx(const std::string& arguments)
{
    return runShell("\"$QTX\" " + arguments);
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- A small PNG writer for fixtures: stored (uncompressed) deflate blocks.

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    putBigEndian(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBigEndian(out, crc32(typed.data(), typed.size()));
}

struct PngLayout {
    uint32_t width, height;
    uint8_t bitDepth, colourType;
    std::vector<std::vector<uint8_t>> rows; // packed samples, top row first
    std::vector<uint8_t> palette = {};
    std::vector<uint8_t> transparency = {};
    bool interlaced = false; // Adam7, for samples of 8 bits and more only
};

// The filtered scanlines: the rows as they are, or, interlaced, the seven
// reduced pictures of Adam7 one after another (empty ones left out).
std::vector<uint8_t> scanlines(const PngLayout& layout)
{
    std::vector<uint8_t> raw;
    if (!layout.interlaced) {
        for (const auto& row : layout.rows) {
            raw.push_back(0); // filter: none
            raw.insert(raw.end(), row.begin(), row.end());
        }
        return raw;
    }
    const size_t pixel = layout.rows[0].size() / layout.width;
    const uint32_t startY[7] = {0, 0, 4, 0, 2, 0, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    const uint32_t startX[7] = {0, 4, 0, 2, 0, 1, 0}, stepX[7] = {8, 8, 4, 4, 2, 2, 1};
    for (int pass = 0; pass < 7; ++pass) {
        if (startX[pass] >= layout.width)
            continue;
        for (uint32_t y = startY[pass]; y < layout.height; y += stepY[pass]) {
            raw.push_back(0);
            for (uint32_t x = startX[pass]; x < layout.width; x += stepX[pass])
                raw.insert(raw.end(), layout.rows[y].begin() + long(x * pixel),
                           layout.rows[y].begin() + long((x + 1) * pixel));
        }
    }
    return raw;
}

// A zlib stream of stored (uncompressed) blocks.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> zlib = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        zlib.insert(zlib.end(), {uint8_t(last ? 1 : 0), uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                                 uint8_t(~length >> 8)});
        zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + length));
        at += length;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);
    return zlib;
}

// The signature and the header chunk.
std::vector<uint8_t> pngStart(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, bool interlaced)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    header.insert(header.end(), {bitDepth, colourType, 0, 0, uint8_t(interlaced ? 1 : 0)});
    putChunk(png, "IHDR", header);
    return png;
}

std::vector<uint8_t> pngBytes(const PngLayout& layout)
{
    std::vector<uint8_t> png =
        pngStart(layout.width, layout.height, layout.bitDepth, layout.colourType, layout.interlaced);
    if (!layout.palette.empty())
        putChunk(png, "PLTE", layout.palette);
    if (!layout.transparency.empty())
        putChunk(png, "tRNS", layout.transparency);
    putChunk(png, "IDAT", zlibStored(scanlines(layout)));
    putChunk(png, "IEND", {});
    return png;
}

// A PNG whose header announces an RGBA picture of the given size, followed
// by a few rows' worth of compressed data at most.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height, bool interlaced = false)
{
    std::vector<uint8_t> png = pngStart(width, height, 8, 6, interlaced);
    putChunk(png, "IDAT", zlibStored(std::vector<uint8_t>(16, 0)));
    putChunk(png, "IEND", {});
    return png;
}

class QtxTool : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(QTX)) << QTX;
        folder = makeTempDir();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    // The tool's standard output, named through a link of the test's own:
    // a tool that replaced what it writes to would replace the link, never
    // the system's /dev/stdout.
    std::string stdoutLink() const
    {
        if (!std::filesystem::is_symlink(path("stdout")))
            std::filesystem::create_symlink("/dev/stdout", path("stdout"));
        return path("stdout");
    }

    std::string folder;
};

// ---- Conversion ---------------------------------------------------------------

TEST_F(QtxTool, PngsOfEveryKindBecomeEightBitRgbOrRgbaBottomRowFirst)
{
    struct Case {
        const char* what;
        PngLayout png;
        std::vector<uint8_t> qtx; // the expected file
    };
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
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(readBytes(path("out.qtx")), c.qtx);
    }
}

TEST_F(QtxTool, QtxToPngAndBackIsLossless)
{
    // Every byte value in every channel, and a size whose rows are not a
    // multiple of 4 bytes.
    for (const uint8_t alpha : {uint8_t(0), uint8_t(1)}) {
        const int channels = alpha ? 4 : 3;
        const uint16_t width = 37, height = 29;
        std::vector<uint8_t> pixels(size_t(width) * height * size_t(channels));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 131 + i / 7);
        const std::vector<uint8_t> original = qtxBytes(width, height, alpha, pixels);
        writeFile(path("a.qtx"), original);

        const ToolRun out = runQtx("to-png " + path("a.qtx") + " " + path("a.png"));
        ASSERT_EQ(out.status, 0) << out.output;
        const ToolRun back = runQtx("from-png " + path("a.png") + " " + path("b.qtx"));
        ASSERT_EQ(back.status, 0) << back.output;
        EXPECT_EQ(readBytes(path("b.qtx")), original) << "channels " << channels;
        // And the PNG itself survives a second pass unchanged in content.
        ASSERT_EQ(runQtx("to-png " + path("b.qtx") + " " + path("b.png")).status, 0);
        EXPECT_EQ(readBytes(path("b.png")), readBytes(path("a.png")));
    }
}

// ---- Bad input ----------------------------------------------------------------

TEST_F(QtxTool, BadInputIsNamedAndLeavesNoOutput)
{
    const std::vector<uint8_t> png = pngBytes({4, 4, 8, 2, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9))});
    struct Case {
        const char* what;
        std::string input;
        std::vector<uint8_t> bytes;
        std::string command;
        std::string complaint;
    };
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
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const std::string input = path(c.input);
        if (c.input != "missing.qtx")
            writeFile(input, c.bytes);
        const std::vector<std::string> before = filesIn(folder);

        const ToolRun fresh = runQtx(c.command + " " + input + " " + path("fresh.out"));
        EXPECT_NE(fresh.status, 0);
        EXPECT_NE(fresh.output.find(input), std::string::npos) << fresh.output;
        EXPECT_NE(fresh.output.find(c.complaint), std::string::npos) << fresh.output;
        // Nothing new in the folder: no output and no temporary file.
        EXPECT_EQ(filesIn(folder), before);

        // An existing output stays as it was.
        writeFile(path("old.out"), {1, 2, 3});
        EXPECT_NE(runQtx(c.command + " " + input + " " + path("old.out")).status, 0);
        EXPECT_EQ(readBytes(path("old.out")), (std::vector<uint8_t>{1, 2, 3}));
    }

    EXPECT_NE(runQtx("to-png " + path("x.qtx")).status, 0);
    EXPECT_NE(runQtx("from-png " + folder + " " + path("x.qtx")).status, 0);
    EXPECT_NE(runQtx("frobnicate").status, 0);
    EXPECT_NE(runQtx("").status, 0);
    const ToolRun help = runQtx("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("make-set"), std::string::npos);
}

TEST_F(QtxTool, InfoTellsSizeCompletenessAndOverflow)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {"complete RGB", qtxBytes(4, 2, 0, std::vector<uint8_t>(24)), 0,
         {"4 x 2", "RGB", "pixel bytes: 24", "complete:    yes", "overflows:   no"}},
        {"complete RGBA with trailing bytes", qtxBytes(2, 2, 255, std::vector<uint8_t>(20)), 0,
         {"2 x 2", "alpha:       255", "RGBA", "pixel bytes: 16", "4 trailing", "complete:    yes"}},
        {"truncated", qtxBytes(4, 2, 0, std::vector<uint8_t>(23)), 1, {"complete:    no", "truncated"}},
        {"short header", {1, 0, 1}, 1, {"header", "3 of 5"}},
        {"overflowing", qtxBytes(65535, 65535, 1, {}), 1,
         {"65535 x 65535", "pixel bytes: 17179344900", "overflows:   yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("f.qtx"), c.bytes);
        const ToolRun run = runQtx("info " + path("f.qtx"));
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& said : c.says)
            EXPECT_NE(run.output.find(said), std::string::npos) << "missing \"" << said << "\" in\n" << run.output;
    }
}

TEST_F(QtxTool, InterlacedPngsAndStreamOutputsGiveTheSamePixels)
{
    // Sizes where some of the seven passes are empty, and rows that are not
    // a multiple of eight.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {3, 2}, {5, 9}, {9, 5}, {17, 11}};
    for (const uint8_t colourType : {uint8_t(2), uint8_t(6)}) {
        const size_t channels = colourType == 6 ? 4 : 3;
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " colour type " +
                         std::to_string(colourType));
            PngLayout layout{width, height, 8, colourType, {}};
            std::vector<uint8_t> bottomFirst;
            for (uint32_t y = 0; y < height; ++y) {
                std::vector<uint8_t> row(width * channels);
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = uint8_t(y * 37 + i * 11 + 1);
                layout.rows.push_back(row);
                bottomFirst.insert(bottomFirst.begin(), row.begin(), row.end());
            }
            const std::vector<uint8_t> expected =
                qtxBytes(uint16_t(width), uint16_t(height), colourType == 6 ? 1 : 0, bottomFirst);
            for (const bool interlaced : {false, true}) {
                SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
                layout.interlaced = interlaced;
                writeFile(path("in.png"), pngBytes(layout));
                std::filesystem::remove(path("out.qtx"));
                const ToolRun file = runQtx("from-png " + path("in.png") + " " + path("out.qtx"));
                ASSERT_EQ(file.status, 0) << file.output;
                EXPECT_EQ(readBytes(path("out.qtx")), expected);
                // Through a pipe, which takes the rows front to back.
                const ToolRun stream = runShell("\"$QTX\" from-png " + path("in.png") + " " + stdoutLink() +
                                                " | cat >" + path("piped.qtx"));
                ASSERT_EQ(stream.status, 0) << stream.output;
                EXPECT_EQ(readBytes(path("piped.qtx")), expected);
            }
        }
    }
}

// ---- Where outputs go ---------------------------------------------------------

TEST_F(QtxTool, OutputsAreWrittenWhereTheyPointAndNeverReplaceLinksDevicesOrFifos)
{
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/null")) << "the test writes through a link to /dev/null";
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/full")) << "the test writes through a link to /dev/full";
    const std::vector<uint8_t> qtx = qtxBytes(2, 1, 0, {1, 2, 3, 4, 5, 6});
    writeFile(path("in.qtx"), qtx);
    ASSERT_EQ(runQtx("to-png " + path("in.qtx") + " " + path("in.png")).status, 0);
    const std::vector<uint8_t> png = readBytes(path("in.png"));

    struct Command {
        const char* name;
        const char* input;
        const std::vector<uint8_t>& output; // what a good run writes
    };
    const std::vector<Command> commands = {{"to-png", "in.qtx", png}, {"from-png", "in.png", qtx}};
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const std::string input = path(command.input);
        const std::string run = std::string(command.name) + " " + input + " ";

        // A link to a file: the file takes the output, the link stays.
        writeFile(path("target"), {9});
        std::filesystem::create_symlink("target", path("link"));
        ToolRun result = runQtx(run + path("link"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
        EXPECT_EQ(readBytes(path("target")), command.output);
        // A link to nothing yet: the file it names is made.
        std::filesystem::remove(path("target"));
        result = runQtx(run + path("link"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
        EXPECT_EQ(readBytes(path("target")), command.output);
        std::filesystem::remove(path("link"));
        std::filesystem::remove(path("target"));

        // A link to a character device: written into, the link and the
        // device stay; a full one says why it failed.
        std::filesystem::create_symlink("/dev/null", path("null"));
        result = runQtx(run + path("null"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("null")));
        std::filesystem::create_symlink("/dev/full", path("full"));
        result = runQtx(run + path("full"));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(path("full") + ": write error: " + std::strerror(ENOSPC)), std::string::npos)
            << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("full")));
        std::filesystem::remove(path("null"));
        std::filesystem::remove(path("full"));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

        // A FIFO: its reader gets the bytes, and it stays a FIFO. The test's
        // end is open before the tool starts, and what the tool writes fits
        // in the pipe's buffer, so that neither side waits for the other.
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0) << std::strerror(errno);
        const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        result = runQtx(run + path("fifo"));
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<uint8_t> received(4096);
        const ssize_t got = read(reader, received.data(), received.size());
        received.resize(size_t(std::max<ssize_t>(got, 0)));
        close(reader);
        EXPECT_EQ(received, command.output);
        EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));
        std::filesystem::remove(path("fifo"));

        // The input itself, by name or through a link, and a folder.
        std::filesystem::create_symlink(command.input, path("same"));
        for (const std::string& same : {input, path("same")}) {
            result = runQtx(run + same);
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(same + " is also the input"), std::string::npos) << result.output;
        }
        std::filesystem::remove(path("same"));
        EXPECT_EQ(readBytes(input), command.input == std::string("in.qtx") ? qtx : png);
        result = runQtx(run + folder);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(folder + ": cannot write: it is a folder"), std::string::npos) << result.output;

        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.png", "in.qtx"}));
    }
}

TEST_F(QtxTool, ANewOutputFollowsTheUmaskAndAReplacedOneKeepsItsMode)
{
    writeFile(path("in.qtx"), qtxBytes(1, 1, 0, {1, 2, 3}));
    struct Case {
        const char* umask;
        int oldMode; // -1: no file before
        int mode;
    };
    const std::vector<Case> cases = {{"022", -1, 0644}, {"077", -1, 0600}, {"002", -1, 0664},
                                     {"077", 0604, 0604}, {"022", 0660, 0660}, {"000", 0640, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.umask + " old mode " + std::to_string(c.oldMode));
        std::filesystem::remove(path("out.png"));
        if (c.oldMode >= 0) {
            writeFile(path("out.png"), {1});
            ASSERT_EQ(chmod(path("out.png").c_str(), mode_t(c.oldMode)), 0);
        }
        const ToolRun run =
            runShell(std::string("umask ") + c.umask + "; \"$QTX\" to-png " + path("in.qtx") + " " + path("out.png"));
        ASSERT_EQ(run.status, 0) << run.output;
        struct stat status;
        ASSERT_EQ(stat(path("out.png").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode_t(c.mode));
    }
}

// ---- Streams --------------------------------------------------------------------

TEST_F(QtxTool, InputsAreReadOnceAsStreams)
{
    const std::vector<uint8_t> qtx = qtxBytes(3, 2, 1, std::vector<uint8_t>(24, 77));
    writeFile(path("in.qtx"), qtx);
    ASSERT_EQ(runQtx("to-png " + path("in.qtx") + " " + path("in.png")).status, 0);

    // Each input through a pipe, as <(cat FILE) gives it.
    ToolRun run = runShell("cat " + path("in.qtx") + " | \"$QTX\" to-png /dev/stdin " + path("piped.png"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readBytes(path("piped.png")), readBytes(path("in.png")));
    run = runShell("cat " + path("in.png") + " | \"$QTX\" from-png /dev/stdin " + path("piped.qtx"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readBytes(path("piped.qtx")), qtx);

    // info takes from a stream the header, the pixels and one byte to tell
    // that more follows, and leaves the rest to the next reader.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t taken;
        int status;
        const char* says;
    };
    std::vector<uint8_t> trailing = qtx;
    trailing.resize(qtx.size() + 1000, 5);
    const std::vector<Case> cases = {
        {"exact", qtx, qtx.size(), 0, "file bytes:  29\n"},
        {"trailing bytes", trailing, qtx.size() + 1, 0, "at least 30 (at least 1 trailing"},
        {"cut short", std::vector<uint8_t>(qtx.begin(), qtx.end() - 1), qtx.size() - 1, 1, "complete:    no"},
        {"overflowing", qtxBytes(65535, 65535, 1, std::vector<uint8_t>(1000)), 5, 1, "overflows:   yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("stream"), c.bytes);
        run = runShell("cat " + path("stream") + " | { \"$QTX\" info /dev/stdin; echo \"status $?\"; wc -c; }");
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("status " + std::to_string(c.status) + "\n" +
                                  std::to_string(c.bytes.size() - c.taken) + "\n"),
                  std::string::npos)
            << "the rest of the stream is not " << c.bytes.size() - c.taken << " bytes:\n"
            << run.output;
    }
    // An endless stream of zeros is a 0 x 0 picture and more.
    run = runShell("timeout 60 \"$QTX\" info /dev/zero");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("0 x 0"), std::string::npos) << run.output;
}

// ---- Memory and signals -----------------------------------------------------------

TEST_F(QtxTool, AFewBytesClaimingAHugePictureCostAFewMegabytes)
{
    // Under a cap on what the tool can reserve; a sanitizer's runtime maps
    // terabytes of shadow memory, so there the allocator's own cap is used.
#if defined(__SANITIZE_ADDRESS__)
    const std::string cap = "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=16:allocator_may_return_null=1\" ";
#else
    const std::string cap = "ulimit -v 65536; ";
#endif
    std::vector<uint8_t> longChunk = pngStart(16, 16, 8, 6, false);
    // A text chunk claiming 2 GiB, then the end of the file.
    putBigEndian(longChunk, 0x7FFFFFF0);
    longChunk.insert(longChunk.end(), {'z', 'T', 'X', 't', 'a', 0, 0, 'x', 'x'});
    std::vector<uint8_t> longData = pngStart(16, 16, 8, 6, false);
    putBigEndian(longData, 0x7FFFFFF0);
    longData.insert(longData.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        const char* complaint;
    };
    const std::vector<Case> cases = {
        {"65535 x 16383 RGBA, the largest a .qtx holds", pngClaiming(65535, 16383), "image data"},
        {"the same, interlaced", pngClaiming(65535, 16383, true), "image data"},
        {"16383 x 65535 RGBA", pngClaiming(16383, 65535), "image data"},
        {"65535 x 65535 RGBA", pngClaiming(65535, 65535), "32-bit"},
        {"a text chunk of 2 GiB", longChunk, "truncated or damaged"},
        {"a data chunk of 2 GiB", longData, "truncated or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.png.size(), 100u);
        writeFile(path("in.png"), c.png);
        for (const std::string& output : {path("out.qtx"), stdoutLink() + " >/dev/null"}) {
            SCOPED_TRACE(output);
            const ToolRun run = runShell(cap + "\"$QTX\" from-png " + path("in.png") + " " + output);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("qtx: " + path("in.png") + ": "), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.complaint), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("alloc"), std::string::npos) << run.output;
            EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.png", "stdout"}));
        }
    }
}

TEST_F(QtxTool, AQuitSignalDuringAWriteLeavesNoTemporaryFile)
{
    // The PNG comes through a FIFO held open by the test: the tool has made
    // its temporary output and waits for the rest of the rows.
    std::vector<std::vector<uint8_t>> rows(64, std::vector<uint8_t>(64 * 3, 200));
    const std::vector<uint8_t> png = pngBytes({64, 64, 8, 2, rows});
    ASSERT_EQ(mkfifo(path("in.png").c_str(), 0600), 0) << std::strerror(errno);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t tool = fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            // A shell started in the background ignores SIGINT; a direct
            // child takes the signal as a terminal would give it.
            std::signal(SIGINT, SIG_DFL);
            execl(QTX.c_str(), "qtx", "from-png", path("in.png").c_str(), path("out.qtx").c_str(), nullptr);
            _exit(127);
        }
        const int fifo = open(path("in.png").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0) << std::strerror(errno);
        ASSERT_EQ(write(fifo, png.data(), png.size() / 2), ssize_t(png.size() / 2));
        // Wait for the temporary file while the tool runs; a tool that holds
        // back its output until the input ends never makes one, and is given
        // up on after a generous while.
        bool temporary = false;
        bool ended = false;
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!temporary && !ended && std::chrono::steady_clock::now() < giveUp) {
            ended = waitpid(tool, &status, WNOHANG) == tool;
            for (const std::string& name : filesIn(folder))
                temporary = temporary || name.rfind(".out.qtx.tmp-", 0) == 0;
            if (!temporary)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(temporary) << (ended ? "the tool ended" : "the tool still waits")
                               << " without a temporary file for its output";
        if (!ended) {
            kill(tool, signal);
            ASSERT_EQ(waitpid(tool, &status, 0), tool);
        }
        close(fifo);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"in.png"});
    }
}

// ---- What the program refuses -----------------------------------------------------

TEST_F(QtxTool, InfoRefusesASideBeyondTheLargestTextureOpenGLTakes)
{
    openProgramWindow();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0) << "OpenGL gives no largest texture size";
    struct Case {
        uint32_t width, height;
        int status;
    };
    std::vector<Case> cases = {{uint32_t(largest), 1, 0}, {1, uint32_t(largest), 0}};
    // An OpenGL that takes every side a .qtx can state leaves nothing to refuse.
    if (largest < 65535)
        cases.insert(cases.end(), {{uint32_t(largest) + 1, 1, 1}, {1, uint32_t(largest) + 1, 1}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        writeFile(path("f.qtx"), qtxBytes(uint16_t(c.width), uint16_t(c.height), 1,
                                          std::vector<uint8_t>(size_t(c.width) * c.height * 4)));
        const ToolRun run = runQtx("info " + path("f.qtx"));
        EXPECT_EQ(run.status, c.status) << run.output;
        const std::string side = std::to_string(largest);
        EXPECT_NE(run.output.find("largest:     " + side + " x " + side + " (this machine's OpenGL)"),
                  std::string::npos)
            << run.output;
        if (c.status != 0) {
            EXPECT_NE(run.output.find("beyond the largest texture"), std::string::npos) << run.output;
        }
        EXPECT_EQ(loadTextures(path("f.qtx").c_str(), 1, 1), c.status == 0 ? 1 : 0)
            << "the program and the tool disagree";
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
    std::sort(names.begin(), names.end());
    ASSERT_EQ(filesIn(set), names);

    openProgramWindow();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = set + "/" + name;
        const std::vector<uint8_t> bytes = readBytes(file);
        ASSERT_GE(bytes.size(), 5u);
        const int width = bytes[0] | bytes[1] << 8;
        const int height = bytes[2] | bytes[3] << 8;
        const int channels = bytes[4] ? 4 : 3;
        EXPECT_TRUE(width > 0 && (width & (width - 1)) == 0) << width;
        EXPECT_TRUE(height > 0 && (height & (height - 1)) == 0) << height;
        EXPECT_EQ(width * channels % 4, 0) << "rows at the default unpack alignment";
        ASSERT_EQ(bytes.size(), 5u + size_t(width) * size_t(height) * size_t(channels));
        EXPECT_EQ(loadTextures(file.c_str(), 1, 1), 1);

        // Glyphs and the strip are drawn in quads whose filtering wraps round:
        // their outermost texels are empty, and wherever alpha is 0 the
        // colour is black too, so that filtering pulls in no colour.
        const bool glyph = name != "main.qtx" && name != "end.qtx";
        EXPECT_EQ(channels, glyph ? 4 : 3);
        if (channels != 4)
            continue;
        int clearWithColour = 0;
        int edgeNotEmpty = 0;
        int covered = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* t = &bytes[5 + (size_t(y) * size_t(width) + size_t(x)) * 4];
                const bool empty = t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0;
                clearWithColour += t[3] == 0 && !empty;
                edgeNotEmpty += (x == 0 || y == 0 || x == width - 1 || y == height - 1) && !empty;
                covered += t[3] >= 128;
            }
        }
        EXPECT_EQ(clearWithColour, 0);
        EXPECT_EQ(edgeNotEmpty, 0);
        EXPECT_GT(covered, width * height / 50) << "the picture has a solid core";
    }
}

TEST_F(QtxTool, MakeSetFailsClearlyWithoutItsFont)
{
    const ToolRun run = runQtx("make-set " + path("set") + " " + path("no-such-font.ttf"));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("no-such-font.ttf"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(path("set/0.qtx")));
}

} // namespace
