// Makes the program's 64 by 64 icon from its own texture set: the entry
// screen's background with the glyphs "1" and "0" on it (3 in base 3),
// composited additively as the program draws them.
//
//   make_icon TEXTURE_DIR OUT.png
#include "tools/qtx/pngfile.h"
#include "tools/qtx/qtxfile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int SIZE = 64;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEXTURE_DIR OUT.png\n", argv[0]);
        return 2;
    }
    try {
        const std::string dir = argv[1];
        const Image background = readQtx(dir + "/main.qtx");
        const Image one = readQtx(dir + "/1.qtx");
        const Image zero = readQtx(dir + "/0.qtx");
        // Two glyphs of the entry screen's proportions, side by side.
        const float height = 56.0f;
        const float width = height * float(one.width) / float(one.height);
        const float left = (float(SIZE) - 2.0f * width) / 2.0f;
        const float bottom = (float(SIZE) - height) / 2.0f;
        const Placed quads[] = {
            {&background, 0.0f, 0.0f, float(SIZE), float(SIZE)},
            {&one, left, bottom, left + width, bottom + height},
            {&zero, left + width, bottom, left + 2.0f * width, bottom + height},
        };

        Image icon = makeImage(SIZE, SIZE, 3);
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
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
        writePng(argv[2], icon);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
