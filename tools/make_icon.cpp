// Makes the program's icon from its own texture set: the entry screen's
// background with the glyphs "1" and "0" on it (3 in base 3), composited
// additively as the program draws them. The PNG is the 64 by 64 picture of
// the Linux desktop, or SIZE pixels square (the web page's icons); the
// Windows icon file holds the same picture at 16, 32, 48 and 64 pixels.
// --maskable draws the glyphs inside the middle circle of four fifths of the
// width, the safe zone that every launcher's mask shape (circle, squircle,
// rounded square) leaves whole; the background fills the square to its
// edges, as such a mask expects.
//
//   make_icon [--size SIZE] [--maskable] TEXTURE_DIR OUT.png [OUT.ico]
#include "tools/qtxfile/pngfile.h"
#include "tools/qtxfile/qtxfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int PNG_SIZE = 64;
constexpr int ICO_SIZES[] = {16, 32, 48, 64};
constexpr int SAMPLES = 4; // per output pixel and axis

// The picture's colour at (u, v) in 0..1 (bottom-left origin), weighted by
// its alpha, nearest texel.
void sample(const Image& image, float u, float v, float rgb[3])
{
    const int x = std::clamp(int(u * float(image.width)), 0, image.width - 1);
    const int y = std::clamp(int(v * float(image.height)), 0, image.height - 1);
    const uint8_t* p = image.at(x, y);
    const float alpha = image.channels == 4 ? float(p[3]) / 255.0f : 1.0f;
    for (int c = 0; c < 3; ++c)
        rgb[c] = float(p[c]) * alpha;
}

struct Placed {
    const Image* image;
    float x0, y0, x1, y1; // in icon pixels, bottom-left origin
};

struct TextureSet {
    Image background, one, zero;
};

// The icon at `size` by `size` pixels, RGB, rows bottom first; the glyphs
// within the maskable safe zone when `maskable`.
Image renderIcon(const TextureSet& set, int size, bool maskable)
{
    // Two glyphs of the entry screen's proportions, side by side, filling
    // seven eighths of the height, or with the corners of the pair on the
    // safe zone's circle (its diameter is the pair's diagonal).
    const float side = float(size);
    const float aspect = float(set.one.width) / float(set.one.height);
    const float height = maskable ? side * 0.8f / std::sqrt(4.0f * aspect * aspect + 1.0f) : side * 7.0f / 8.0f;
    const float width = height * aspect;
    const float left = (side - 2.0f * width) / 2.0f;
    const float bottom = (side - height) / 2.0f;
    const Placed quads[] = {
        {&set.background, 0.0f, 0.0f, side, side},
        {&set.one, left, bottom, left + width, bottom + height},
        {&set.zero, left + width, bottom, left + 2.0f * width, bottom + height},
    };

    Image icon = makeImage(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float sum[3] = {0, 0, 0};
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / SAMPLES;
                    const float py = float(y) + (float(sy) + 0.5f) / SAMPLES;
                    float total[3] = {0, 0, 0};
                    for (const Placed& q : quads) {
                        if (px < q.x0 || px >= q.x1 || py < q.y0 || py >= q.y1)
                            continue;
                        float rgb[3];
                        sample(*q.image, (px - q.x0) / (q.x1 - q.x0), (py - q.y0) / (q.y1 - q.y0), rgb);
                        for (int c = 0; c < 3; ++c)
                            total[c] += rgb[c];
                    }
                    for (int c = 0; c < 3; ++c)
                        sum[c] += std::min(total[c], 255.0f);
                }
            }
            for (int c = 0; c < 3; ++c)
                icon.at(x, y)[c] = uint8_t(sum[c] / float(SAMPLES * SAMPLES) + 0.5f);
        }
    }
    return icon;
}

void putU16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    putU16(out, value & 0xffffu);
    putU16(out, value >> 16);
}

// One icon picture as Windows stores it: a BITMAPINFOHEADER whose height
// counts the colour rows and the mask rows, the 32-bit BGRA rows bottom
// first, then the 1-bit AND mask (all clear: the picture is opaque), its rows
// padded to four bytes.
std::vector<uint8_t> iconBitmap(const Image& picture)
{
    const int maskRow = (picture.width + 31) / 32 * 4;
    const uint32_t colourBytes = uint32_t(picture.width * picture.height * 4);
    std::vector<uint8_t> out;
    putU32(out, 40); // biSize
    putU32(out, uint32_t(picture.width));
    putU32(out, uint32_t(picture.height * 2));
    putU16(out, 1);  // biPlanes
    putU16(out, 32); // biBitCount
    putU32(out, 0);  // biCompression: BI_RGB
    putU32(out, colourBytes + uint32_t(maskRow * picture.height));
    for (int i = 0; i < 4; ++i) // resolution and palette: none
        putU32(out, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            out.insert(out.end(), {p[2], p[1], p[0], 0xff});
        }
    }
    out.insert(out.end(), size_t(maskRow * picture.height), 0);
    return out;
}

// An icon file: the ICONDIR header, one 16-byte entry per picture, then the
// pictures in the same order.
std::vector<uint8_t> iconFile(const std::vector<Image>& pictures)
{
    std::vector<std::vector<uint8_t>> bitmaps;
    for (const Image& picture : pictures)
        bitmaps.push_back(iconBitmap(picture));
    std::vector<uint8_t> out;
    putU16(out, 0); // reserved
    putU16(out, 1); // type: icon
    putU16(out, unsigned(pictures.size()));
    uint32_t offset = uint32_t(6 + 16 * pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Width and height are one byte each; 0 would stand for 256.
        out.push_back(uint8_t(pictures[i].width));
        out.push_back(uint8_t(pictures[i].height));
        out.push_back(0); // no palette
        out.push_back(0); // reserved
        putU16(out, 1);   // planes
        putU16(out, 32);  // bits per pixel
        putU32(out, uint32_t(bitmaps[i].size()));
        putU32(out, offset);
        offset += uint32_t(bitmaps[i].size());
    }
    for (const auto& bitmap : bitmaps)
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* program = argv[0];
    int pngSize = PNG_SIZE;
    bool maskable = false;
    for (;;) {
        if (argc > 2 && std::string(argv[1]) == "--size") {
            pngSize = std::atoi(argv[2]);
            argv += 2;
            argc -= 2;
        } else if (argc > 1 && std::string(argv[1]) == "--maskable") {
            maskable = true;
            ++argv;
            --argc;
        } else {
            break;
        }
    }
    if ((argc != 3 && argc != 4) || pngSize < 1 || pngSize > 1024) {
        std::fprintf(stderr, "usage: %s [--size SIZE] [--maskable] TEXTURE_DIR OUT.png [OUT.ico]\n", program);
        return 2;
    }
    try {
        const std::string dir = argv[1];
        const TextureSet set{readQtx(dir + "/main.qtx"), readQtx(dir + "/1.qtx"), readQtx(dir + "/0.qtx")};
        writePng(argv[2], renderIcon(set, pngSize, maskable));
        if (argc == 4) {
            std::vector<Image> pictures;
            for (int size : ICO_SIZES)
                pictures.push_back(renderIcon(set, size, false));
            const std::vector<uint8_t> bytes = iconFile(pictures);
            OutputFile icon(argv[3], nullptr);
            icon.write(bytes.data(), bytes.size());
            icon.finish();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
