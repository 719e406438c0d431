#include "tools/qtx/texset.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

const char* const TEXTURE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

namespace {

// Digit glyphs are drawn 0.2 by 0.5 (30 by 75 pixels) on the entry screen and
// 0.1 by 0.4 (15 by 60) on the result screen; 32 by 128 texels keep both
// within about two texels per pixel, so bilinear filtering without mipmaps
// still reads every texel.
constexpr int DIGIT_WIDTH = 32;
constexpr int DIGIT_HEIGHT = 128;
// The strip is drawn 1.0 by 0.2 (150 by 30 pixels): close to one texel each.
constexpr int STRIP_WIDTH = 128;
constexpr int STRIP_HEIGHT = 32;
// Backgrounds fill 300 by 300 pixels.
constexpr int BACKGROUND_SIZE = 256;

struct Colour {
    float r, g, b;
};

Colour operator*(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour mix(Colour a, Colour b, float t) { return a * (1 - t) + b * t; }

// A plane of values in texels, rows bottom first (the outline's own y-up
// orientation, and the order a .qtx stores its rows in).
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    float& at(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
    float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

Plane makePlane(int width, int height)
{
    return Plane{width, height, std::vector<float>(size_t(width) * size_t(height), 0.0f)};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float x)
{
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Ordered (Bayer 8 by 8) dithering threshold in [-0.5, 0.5): a fine regular
// texture rather than grain, which the calculating screen's ten additive
// passes would amplify into noise. The period divides every texture size.
float ditherThreshold(int x, int y)
{
    int rank = 0;
    for (int bit = 0; bit < 3; ++bit) {
        const int xb = (x >> bit) & 1;
        const int yb = (y >> bit) & 1;
        rank |= (((xb ^ yb) << 1) | yb) << (2 * (2 - bit));
    }
    return (float(rank) + 0.5f) / 64.0f - 0.5f;
}

uint8_t toByte(float value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

// ---- FreeType ---------------------------------------------------------------

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct GlyphCloser {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, GlyphCloser>;

struct Font {
    std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser> library;
    std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser> face;
};

Font openFont(const std::string& path)
{
    if (!std::filesystem::exists(path))
        throw ToolError(path + ": font not found (Debian's fonts-dejavu-core provides it)");
    Font font;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw ToolError(path + ": FreeType cannot start");
    font.library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
        throw ToolError(path + ": not a font FreeType can read");
    font.face.reset(face);
    if (!FT_IS_SCALABLE(face))
        throw ToolError(path + ": not a scalable font");
    return font;
}

// The outline of one character at `emTexels` texels to the em, its advance
// and horizontal strokes scaled by `xScale`, vertical stems thickened by
// `stemTexels` in all (the horizontal squeeze thins them), unhinted because
// the texture is drawn at several scales.
GlyphPtr loadOutline(const Font& font, char32_t character, float emTexels, float xScale, float stemTexels,
                     FT_Pos* advance)
{
    FT_Face face = font.face.get();
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(emTexels * 64)), 72, 72) != 0)
        throw ToolError(std::string(TEXTURE_FONT) + ": cannot set the glyph size");
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        throw ToolError("the font has no outline for character " + std::to_string(uint32_t(character)));
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        throw ToolError("FreeType cannot copy a glyph");
    GlyphPtr owned(glyph);
    FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    FT_Matrix squeeze = {FT_Fixed(std::lround(xScale * 65536.0f)), 0, 0, 0x10000};
    FT_Outline_Transform(outline, &squeeze);
    if (stemTexels > 0)
        FT_Outline_EmboldenXY(outline, FT_Pos(std::lround(stemTexels * 64)), 0);
    if (advance)
        *advance = FT_Pos(std::lround(float(face->glyph->advance.x) * xScale + stemTexels * 64));
    return owned;
}

FT_Outline* outlineOf(const GlyphPtr& glyph) { return &reinterpret_cast<FT_OutlineGlyph>(glyph.get())->outline; }

FT_BBox inkBox(const GlyphPtr& glyph)
{
    FT_BBox box;
    FT_Outline_Get_BBox(outlineOf(glyph), &box);
    return box;
}

void spanToPlane(int y, int count, const FT_Span* spans, void* user)
{
    Plane& plane = *static_cast<Plane*>(user);
    if (y < 0 || y >= plane.height)
        return;
    for (int i = 0; i < count; ++i) {
        const float coverage = float(spans[i].coverage) / 255.0f;
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x) {
            if (x >= 0 && x < plane.width)
                plane.at(x, y) = std::max(plane.at(x, y), coverage);
        }
    }
}

// Adds the anti-aliased coverage of the outline, moved by (dx, dy) in 26.6
// texels, into the plane (overlaps keep the larger coverage).
void fillOutline(const Font& font, Plane& plane, const GlyphPtr& glyph, FT_Pos dx, FT_Pos dy)
{
    FT_Outline* outline = outlineOf(glyph);
    FT_Outline_Translate(outline, dx, dy);
    FT_Raster_Params params = {};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = spanToPlane;
    params.user = &plane;
    params.clip_box = {0, 0, plane.width, plane.height};
    FT_Outline_Render(font.library.get(), outline, &params);
    FT_Outline_Translate(outline, -dx, -dy);
}

// ---- Light ------------------------------------------------------------------

// Separable Gaussian blur with its own radius in each direction.
Plane blur(const Plane& source, float sigmaX, float sigmaY)
{
    auto kernel = [](float sigma) {
        const int radius = int(std::ceil(sigma * 3));
        std::vector<float> weights(size_t(2 * radius + 1));
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += weights[size_t(i + radius)] = std::exp(-float(i * i) / (2 * sigma * sigma));
        for (float& w : weights)
            w /= sum;
        return weights;
    };
    const std::vector<float> kx = kernel(sigmaX);
    const std::vector<float> ky = kernel(sigmaY);
    const int rx = int(kx.size() / 2);
    const int ry = int(ky.size() / 2);
    Plane across = makePlane(source.width, source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int i = -rx; i <= rx; ++i)
                if (x + i >= 0 && x + i < source.width)
                    across.at(x, y) += source.at(x + i, y) * kx[size_t(i + rx)];
    Plane result = makePlane(source.width, source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int i = -ry; i <= ry; ++i)
                if (y + i >= 0 && y + i < source.height)
                    result.at(x, y) += across.at(x, y + i) * ky[size_t(i + ry)];
    return result;
}

// The program adds texel colour × alpha to the frame. A texel that should add
// `light` (0..1 per channel) is stored with alpha = its brightest channel and
// the colour scaled up to match; where nothing is added the texel is black
// with alpha 0, so filtering never pulls in a colour from outside the shape.
// A border of EMPTY_BORDER texels stays empty: wrapping repeats the texture,
// and filtering at the quad's edge reaches across to the opposite edge and,
// on the 15-pixel-wide result glyphs, one texel inwards.
constexpr int EMPTY_BORDER = 2;

Image lightToRgba(int width, int height, const std::function<Colour(int, int)>& light)
{
    Image image = makeImage(width, height, 4);
    for (int y = EMPTY_BORDER; y < height - EMPTY_BORDER; ++y) {
        for (int x = EMPTY_BORDER; x < width - EMPTY_BORDER; ++x) {
            const Colour c = light(x, y);
            const float alpha = clamp01(std::max({c.r, c.g, c.b}));
            const uint8_t a = toByte(alpha * 255);
            if (a == 0)
                continue;
            const float scale = 255.0f / (float(a) / 255.0f);
            uint8_t* texel = image.at(x, y);
            texel[0] = toByte(c.r * scale);
            texel[1] = toByte(c.g * scale);
            texel[2] = toByte(c.b * scale);
            texel[3] = a;
        }
    }
    return image;
}

// ---- The pictures -----------------------------------------------------------

// Glyph face colours, top to bottom: a warm white over an icy blue, so the
// digits read as lit from above; the glow around them is a deeper blue.
constexpr Colour GLYPH_TOP = {1.00f, 0.97f, 0.90f};
constexpr Colour GLYPH_BOTTOM = {0.62f, 0.84f, 1.00f};
constexpr Colour GLYPH_GLOW = {0.16f, 0.42f, 1.00f};

// On the entry screen a texel is 0.94 pixels wide and 0.59 high: the squeeze
// gives the digits a slightly condensed look there and a narrow one in the
// result row, where they stand 0.105 apart.
constexpr float DIGIT_SQUEEZE = 0.56f;
constexpr float DIGIT_STEM = 1.6f;
// The digits' common height, as a share of the texture's; the widest digit
// keeps this many texels clear on either side.
constexpr float DIGIT_HEIGHT_SHARE = 0.58f;
constexpr float DIGIT_SIDE_MARGIN = 3.5f;

std::vector<Image> makeDigits(const Font& font)
{
    // Find the em size at which the ten digits, on one baseline, fill the
    // intended height and the widest still fits between the margins.
    auto measure = [&](float em, FT_BBox& band, FT_Pos& widest) {
        band = {0, 0, 0, 0};
        widest = 0;
        for (char32_t d = U'0'; d <= U'9'; ++d) {
            const FT_BBox box = inkBox(loadOutline(font, d, em, DIGIT_SQUEEZE, DIGIT_STEM, nullptr));
            band.yMin = d == U'0' ? box.yMin : std::min(band.yMin, box.yMin);
            band.yMax = d == U'0' ? box.yMax : std::max(band.yMax, box.yMax);
            widest = std::max(widest, box.xMax - box.xMin);
        }
    };
    float em = 100;
    FT_BBox band;
    FT_Pos widest;
    measure(em, band, widest);
    em *= DIGIT_HEIGHT_SHARE * DIGIT_HEIGHT * 64 / float(band.yMax - band.yMin);
    measure(em, band, widest);
    const float room = (DIGIT_WIDTH - 2 * DIGIT_SIDE_MARGIN) * 64;
    if (float(widest) > room) {
        em *= room / float(widest);
        measure(em, band, widest);
    }
    const FT_Pos dy = (FT_Pos(DIGIT_HEIGHT) * 64 - (band.yMax - band.yMin)) / 2 - band.yMin;
    const float bottom = float(band.yMin + dy) / 64;
    const float top = float(band.yMax + dy) / 64;

    std::vector<Image> digits;
    for (char32_t d = U'0'; d <= U'9'; ++d) {
        const GlyphPtr glyph = loadOutline(font, d, em, DIGIT_SQUEEZE, DIGIT_STEM, nullptr);
        const FT_BBox box = inkBox(glyph);
        // Each digit centred on its own ink, so that a 1 sits mid-slot.
        const FT_Pos dx = (FT_Pos(DIGIT_WIDTH) * 64 - (box.xMax - box.xMin)) / 2 - box.xMin;
        Plane coverage = makePlane(DIGIT_WIDTH, DIGIT_HEIGHT);
        fillOutline(font, coverage, glyph, dx, dy);
        // Round on screen: a texel is about 1.6 times as wide as it is high.
        const Plane glow = blur(coverage, 1.1f, 1.8f);
        digits.push_back(lightToRgba(DIGIT_WIDTH, DIGIT_HEIGHT, [&](int x, int y) {
            const float c = coverage.at(x, y);
            // The glow fades out before the empty border rather than being
            // cut off by the quad's edge.
            const int side = std::min(x, DIGIT_WIDTH - 1 - x);
            const float fade = smoothstep(float(EMPTY_BORDER) - 0.5f, float(EMPTY_BORDER) + 2.5f, float(side));
            const Colour face = mix(GLYPH_BOTTOM, GLYPH_TOP, smoothstep(bottom, top, float(y) + 0.5f));
            return face * c + GLYPH_GLOW * (0.55f * glow.at(x, y) * fade * (1 - c));
        }));
    }
    return digits;
}

// The word of the calculating screen. Its frames draw strip and background
// over each other without clearing, ten times for any number from 24 on, so
// the strip is made for that: the word at half strength saturates to white
// in two passes with little spread of its soft edge, while a single pass
// (3 to 5) still reads; glow and hairlines build up to a blue halo.
constexpr const char* STRIP_WORD = "Calculating";
constexpr Colour STRIP_TEXT = {0.50f, 0.46f, 0.39f};
constexpr Colour STRIP_GLOW = {0.02f, 0.05f, 0.13f};
constexpr Colour STRIP_RULE = {0.02f, 0.04f, 0.09f};
// A texel of the strip is 1.17 pixels wide and 0.94 high.
constexpr float STRIP_SQUEEZE = 0.80f;

Image makeStrip(const Font& font)
{
    const float em = 17.0f;
    FT_Face face = font.face.get();
    std::vector<GlyphPtr> glyphs;
    std::vector<FT_Pos> pens;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    FT_BBox ink = {0, 0, 0, 0};
    for (const char* p = STRIP_WORD; *p; ++p) {
        FT_Pos advance = 0;
        GlyphPtr glyph = loadOutline(font, char32_t(*p), em, STRIP_SQUEEZE, 0.0f, &advance);
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(*p));
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &kern) == 0)
                pen += FT_Pos(std::lround(float(FT_MulFix(kern.x, face->size->metrics.x_scale)) * STRIP_SQUEEZE));
        }
        previous = index;
        const FT_BBox box = inkBox(glyph);
        if (glyphs.empty())
            ink = {box.xMin + pen, box.yMin, box.xMax + pen, box.yMax};
        ink.xMin = std::min(ink.xMin, box.xMin + pen);
        ink.xMax = std::max(ink.xMax, box.xMax + pen);
        ink.yMin = std::min(ink.yMin, box.yMin);
        ink.yMax = std::max(ink.yMax, box.yMax);
        pens.push_back(pen);
        glyphs.push_back(std::move(glyph));
        pen += advance;
    }
    // Centre the word's ink; its cap height decides the vertical place, so a
    // descender (the g) does not lift the word off centre.
    FT_BBox capBox = inkBox(loadOutline(font, U'C', em, STRIP_SQUEEZE, 0.0f, nullptr));
    const FT_Pos dx = (FT_Pos(STRIP_WIDTH) * 64 - (ink.xMax - ink.xMin)) / 2 - ink.xMin;
    const FT_Pos dy = (FT_Pos(STRIP_HEIGHT) * 64 - (capBox.yMax - capBox.yMin)) / 2 - capBox.yMin;
    Plane coverage = makePlane(STRIP_WIDTH, STRIP_HEIGHT);
    for (size_t i = 0; i < glyphs.size(); ++i)
        fillOutline(font, coverage, glyphs[i], dx + pens[i], dy);
    const Plane glow = blur(coverage, 2.4f, 2.0f);

    return lightToRgba(STRIP_WIDTH, STRIP_HEIGHT, [&](int x, int y) {
        const float c = coverage.at(x, y);
        // Two hairlines above and below the word, fading out towards the ends.
        const float u = (float(x) + 0.5f) / STRIP_WIDTH;
        const float fade = smoothstep(0.0f, 0.25f, u) * smoothstep(1.0f, 0.75f, u);
        const float rule = (y == 2 || y == STRIP_HEIGHT - 3) ? fade : 0.0f;
        return STRIP_TEXT * c + (STRIP_GLOW * glow.at(x, y) + STRIP_RULE * rule) * (1 - c);
    });
}

struct BackgroundDesign {
    Colour bottom, top;   // the vertical gradient
    Colour band;          // light added along the middle, where the glyphs rest
    float bandWidth;      // its Gaussian width, in view heights
    Colour pattern;       // light of the quiet pattern at full strength
    int cell;             // pattern period in texels, dividing the size
    bool dots;            // dots at the crossings instead of grid lines
    float vignette;       // darkening towards the corners
};

// Every value is in 0..255. A background is drawn on a cleared frame, except
// on the calculating screen, where up to ten passes add up (see main.qtx).
Image makeBackground(const BackgroundDesign& design)
{
    const int n = BACKGROUND_SIZE;
    Image image = makeImage(n, n, 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float u = (float(x) + 0.5f) / float(n);
            const float v = (float(y) + 0.5f) / float(n);
            Colour c = mix(design.bottom, design.top, smoothstep(0.0f, 1.0f, v));
            const float d = (v - 0.5f) / design.bandWidth;
            c = c + design.band * std::exp(-d * d);
            // Grid lines, or dots at the crossings, one texel across; the
            // period divides the size, so the picture tiles seamlessly where
            // filtering wraps round at the window's edges.
            const int gx = x % design.cell;
            const int gy = y % design.cell;
            const int offX = std::min(gx, design.cell - gx);
            const int offY = std::min(gy, design.cell - gy);
            float mark = 0;
            if (design.dots)
                mark = offX + offY == 0 ? 1.0f : offX + offY == 1 ? 0.35f : 0.0f;
            else
                mark = (offX == 0 || offY == 0) ? 1.0f : 0.0f;
            // The pattern fades out towards the middle band, leaving the
            // glyphs a quiet ground.
            const float quiet = 0.35f + 0.65f * smoothstep(0.0f, 0.3f, std::fabs(v - 0.5f));
            c = c + design.pattern * (mark * quiet);
            const float r2 = (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f);
            c = c * (1 - design.vignette * r2 * 2);
            // Dithered rounding: these are dark values, where 8-bit steps show.
            const float dither = ditherThreshold(x, y);
            uint8_t* texel = image.at(x, y);
            texel[0] = toByte(c.r + dither);
            texel[1] = toByte(c.g + dither);
            texel[2] = toByte(c.b + dither);
        }
    }
    return image;
}

// The entry and calculating background: a deep night blue with a faint
// blueprint grid. The calculating screen adds it up to ten times (its
// frames do not clear), so its brightest channel stays near 22: ten passes
// give a bright but unsaturated blue in which the grid shows clearly.
constexpr BackgroundDesign MAIN_DESIGN = {
    {1.0f, 2.0f, 7.0f}, {3.0f, 6.0f, 15.0f}, {1.4f, 2.4f, 4.2f}, 0.10f, {1.6f, 2.6f, 4.5f}, 32, false, 0.45f,
};

// The result background, drawn once per cleared frame: a deep teal, a touch
// brighter, with a dotted grid, and the same light band behind the row.
constexpr BackgroundDesign END_DESIGN = {
    {3.0f, 9.0f, 11.0f}, {7.0f, 20.0f, 26.0f}, {6.0f, 15.0f, 16.0f}, 0.08f, {10.0f, 22.0f, 24.0f}, 16, true, 0.5f,
};

} // namespace

std::vector<std::pair<std::string, Image>> makeTextureSet(const std::string& fontPath)
{
    const Font font = openFont(fontPath);
    std::vector<std::pair<std::string, Image>> set;
    std::vector<Image> digits = makeDigits(font);
    for (int d = 0; d <= 9; ++d)
        set.emplace_back(std::to_string(d) + ".qtx", std::move(digits[size_t(d)]));
    set.emplace_back("main.qtx", makeBackground(MAIN_DESIGN));
    set.emplace_back("calc.qtx", makeStrip(font));
    set.emplace_back("end.qtx", makeBackground(END_DESIGN));
    return set;
}

void writeTextureSet(const std::string& folder, const std::string& fontPath)
{
    const auto set = makeTextureSet(fontPath);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw ToolError(folder + ": cannot make the folder: " + error.message());
    for (const auto& [name, image] : set)
        writeQtx((std::filesystem::path(folder) / name).string(), image);
}
