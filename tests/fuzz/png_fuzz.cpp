// libFuzzer target for from-png: each input is a file that the tool's PNG
// decoder converts to a .qtx file and, separately, to a stream (/dev/null),
// the two ways its rows are written. A refusal is a ToolError; anything else
// thrown, and any allocation over libFuzzer's -malloc_limit_mb, is a finding.
#include "tools/qtxfile/pngfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string inputPath;
std::string outputPath;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "png_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory rather than disk, one pair of files per fuzzing process.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string stem = std::string(folder) + "/orvanel-png-fuzz-" + std::to_string(getpid());
    inputPath = stem + ".png";
    outputPath = stem + ".qtx";
    std::atexit([] {
        std::remove(inputPath.c_str());
        std::remove(outputPath.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        fail("cannot write the input file");

    bool converted = false;
    try {
        const PngShape shape = convertPngToQtx(inputPath, outputPath);
        converted = true;
        // A converted file holds the header and every pixel, nothing more.
        struct stat status;
        if (stat(outputPath.c_str(), &status) != 0)
            fail("a conversion that succeeded left no file");
        const uint64_t expected = 5 + uint64_t(shape.width) * shape.height * uint64_t(shape.channels);
        if (uint64_t(status.st_size) != expected)
            fail("the .qtx file is not as long as its header says");
        if (shape.width == 0 || shape.width > QTX_MAX_SIDE || shape.height == 0 || shape.height > QTX_MAX_SIDE ||
            expected - 5 > QTX_MAX_PIXEL_BYTES || (shape.channels != 3 && shape.channels != 4))
            fail("a picture a .qtx file cannot hold was converted");
    } catch (const ToolError&) {
        struct stat status;
        if (stat(outputPath.c_str(), &status) == 0)
            fail("a refused conversion left a file");
    }
    std::remove(outputPath.c_str());

    // The stream output holds decoded rows until the end instead.
    bool streamed = false;
    try {
        convertPngToQtx(inputPath, "/dev/null");
        streamed = true;
    } catch (const ToolError&) {
    }
    if (streamed != converted)
        fail("a file and a stream output disagree on whether the PNG converts");
    return 0;
}
