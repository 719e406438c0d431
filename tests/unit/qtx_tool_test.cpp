// The qtx command-line tool, run as a separate process: PNG conversion both
// ways, its reports on broken files, and the texture set it makes.
#include "gfx/texture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string QTX = std::string(ORVANEL_TEXTURE_DIR) + "/../qtx";

struct ToolRun {
    int status;
    std::string output; // stdout and stderr together
};

ToolRun runQtx(const std::string& arguments)
{
    ToolRun run{-1, ""};
    FILE* pipe = popen((QTX + " " + arguments + " 2>&1").c_str(), "r");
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
};

std::vector<uint8_t> pngBytes(const PngLayout& layout)
{
    std::vector<uint8_t> raw;
    for (const auto& row : layout.rows) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), row.begin(), row.end());
    }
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

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, layout.width);
    putBigEndian(header, layout.height);
    header.insert(header.end(), {layout.bitDepth, layout.colourType, 0, 0, 0});
    putChunk(png, "IHDR", header);
    if (!layout.palette.empty())
        putChunk(png, "PLTE", layout.palette);
    if (!layout.transparency.empty())
        putChunk(png, "tRNS", layout.transparency);
    putChunk(png, "IDAT", zlib);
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
         "PNG"},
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

// ---- The texture set --------------------------------------------------------------

TEST_F(QtxTool, MakeSetWritesThirteenTexturesTheProgramLoads)
{
    const std::string set = path("set");
    const ToolRun run = runQtx("make-set " + set);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> names = {"0.qtx", "1.qtx", "2.qtx", "3.qtx", "4.qtx",    "5.qtx",   "6.qtx",
                                            "7.qtx", "8.qtx", "9.qtx", "calc.qtx", "end.qtx", "main.qtx"};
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
