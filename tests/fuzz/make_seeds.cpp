// Writes the loader's seed corpus into the folder named on the command line:
// complete files of every pixel layout, and the broken shapes the loader has
// to refuse.
#include "tools/qtxfile/qtxfile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> qtx(uint16_t width, uint16_t height, uint8_t alpha, size_t pixelBytes)
{
    std::vector<uint8_t> bytes = encodeQtxHeader(width, height, alpha);
    for (size_t i = 0; i < pixelBytes; ++i)
        bytes.push_back(uint8_t(i * 37 + 11));
    return bytes;
}

size_t pixelBytes(uint16_t width, uint16_t height, uint8_t alpha)
{
    return size_t(width) * height * (alpha ? 4 : 3);
}

std::vector<uint8_t> complete(uint16_t width, uint16_t height, uint8_t alpha)
{
    return qtx(width, height, alpha, pixelBytes(width, height, alpha));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    struct Seed {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Seed> seeds = {
        {"rgb-4x2", complete(4, 2, 0)},
        {"rgba-8x8", complete(8, 8, 1)},
        {"rgba-alpha-255", complete(2, 2, 255)},
        // RGB rows of 3, 15 and 21 bytes: not a multiple of the 4-byte row
        // alignment OpenGL unpacks with.
        {"rgb-1x1", complete(1, 1, 0)},
        {"rgb-5x3", complete(5, 3, 0)},
        {"rgb-7x9", complete(7, 9, 0)},
        {"rgb-trailing", [] {
             std::vector<uint8_t> b = complete(4, 2, 0);
             b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7});
             return b;
         }()},
        {"empty-width", qtx(0, 16, 0, 0)},
        {"empty-height", qtx(16, 0, 1, 0)},
        {"rgb-4x2-cut", qtx(4, 2, 0, 23)},
        {"header-only", qtx(8, 8, 1, 0)},
        {"header-cut", {4, 0, 2}},
        {"empty-file", {}},
        // 65535 x 65535 x 4 does not fit in 32 bits.
        {"size-wraps", qtx(65535, 65535, 1, 16)},
        {"size-largest-rgb", qtx(65535, 21845, 0, 16)},
    };
    for (const Seed& seed : seeds) {
        std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], seed.name);
            return 1;
        }
    }
    return 0;
}
