// Writes the PNG decoder's seed corpus into the folder named on the command
// line: small pictures of every colour type, bit depth and interlacing that
// from-png converts, and headers that claim far more than follows.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One seed picture; the table in main fills the fields in this order, and the name becomes the
// file name.
struct Layout {
    const char* name;
    uint32_t width, height;
    int bitDepth, colourType;
    bool interlaced;
    bool transparency;
    uint32_t rowsWritten; // fewer than height: the file ends there
};

// libpng calls this for each piece of output; the io pointer is the vector that encode registered.
void collect(png_structp png, png_bytep data, size_t length)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// The vector already has the bytes. Passing no function would make libpng use its default, which
// treats the io pointer as a FILE.
void noFlush(png_structp) {}

// The bytes of a PNG of the layout, with patterned samples; empty on failure.
std::vector<uint8_t> encode(const Layout& layout)
{
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &bytes, collect, noFlush);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_byte alphas[4] = {0, 128, 255, 64};
    png_color_16 grey = {0, 0, 0, 0, 1};
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 4);
    // The chunk differs by colour type: a palette takes one alpha per entry, while a grey picture
    // takes no alphas and names a single grey level, here 1, as transparent.
    if (layout.transparency)
        png_set_tRNS(png, info, alphas, layout.colourType == PNG_COLOR_TYPE_PALETTE ? 4 : 0, &grey);
    png_set_text_compression_level(png, 9);
    // Set before png_write_info, so that a compressed text chunk comes ahead of the pixels; 4 is
    // the length of "seed".
    png_text text = {PNG_TEXT_COMPRESSION_zTXt, const_cast<char*>("Comment"), const_cast<char*>("seed"), 4, 0,
                     nullptr, nullptr};
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    // Row sizes round up to whole bytes: 10 pixels of 1 bit take 2.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    // The palette has four entries, so 8-bit indices are kept to 0..3; 2-bit ones cannot exceed
    // that. Other samples run 3, 32, 61 and so on, wrapping at 256.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = png_byte(layout.colourType == PNG_COLOR_TYPE_PALETTE && layout.bitDepth == 8 ? i % 4 : i * 29 + 3);
    // Adam7 takes seven passes, and a complete picture needs its full rows handed over in each;
    // libpng picks out the pixels that belong to the pass.
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < layout.rowsWritten; ++y)
            png_write_row(png, row.data());
    if (layout.rowsWritten == layout.height) {
        png_write_end(png, nullptr);
    } else {
        // The few rows may still sit in the compressor; the flush pushes them out, so the file
        // really holds them.
        png_write_flush(png);
        // No end: the header promises rows that never come.
    }
    png_destroy_write_struct(&png, &info);
    return bytes;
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
    // The claimed sizes press against 32 bits: 65535 x 16383 x 4 is 4294639620 bytes, just below
    // 4294967296, though only two rows follow the header. The grey claim of 65535 x 65535 comes to
    // 4294836225 samples.
    const std::vector<Layout> layouts = {
        {"rgb-4x4", 4, 4, 8, PNG_COLOR_TYPE_RGB, false, false, 4},
        {"rgba-5x3", 5, 3, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, false, 3},
        {"rgba-9x7-interlaced", 9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, false, 7},
        {"rgb16-3x2", 3, 2, 16, PNG_COLOR_TYPE_RGB, false, false, 2},
        {"grey1-10x2", 10, 2, 1, PNG_COLOR_TYPE_GRAY, false, false, 2},
        {"grey-alpha16-2x5-interlaced", 2, 5, 16, PNG_COLOR_TYPE_GRAY_ALPHA, true, false, 5},
        {"grey-trns-3x3", 3, 3, 8, PNG_COLOR_TYPE_GRAY, false, true, 3},
        {"palette2-6x2", 6, 2, 2, PNG_COLOR_TYPE_PALETTE, false, false, 2},
        {"palette-trns-4x4-interlaced", 4, 4, 8, PNG_COLOR_TYPE_PALETTE, true, true, 4},
        {"claims-65535x16383", 65535, 16383, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, false, 2},
        {"claims-16383x65535-interlaced", 16383, 65535, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, false, 1},
        {"claims-65535x65535-grey", 65535, 65535, 8, PNG_COLOR_TYPE_GRAY, false, false, 1},
    };
    for (const Layout& layout : layouts) {
        const std::vector<uint8_t> bytes = encode(layout);
        std::ofstream out(dir / layout.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // No bytes means that encode failed. The first failure ends the run with 1, leaving the
        // seeds already written in place.
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "%s: cannot make %s\n", argv[0], layout.name);
            return 1;
        }
    }
    return 0;
}
