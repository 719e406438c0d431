/*
 * Converts between PNG files and Image through libpng, turning the row order over both ways.
 * readPng() and writePng() own the file handling, the row table and the error buffer, and throw
 * ToolError; decodePng() and encodePng() do the libpng calls and return false with a message. An
 * error inside libpng goes through recordError(), which fills the buffer and jumps back to the
 * setjmp of the function at work, where the libpng structures are freed.
 */
#include "tools/qtx/pngfile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace {

// libpng reports its errors by longjmp: the message is kept here so that the
// caller can throw it once it is back in C++ code.
struct PngErrors {
    char message[256] = "";
};

// libpng requires that an error handler does not return, hence the jump. The error pointer is the
// PngErrors that decodePng() or encodePng() passed when creating the structure; a message over 255
// characters is cut.
void recordError(png_structp png, png_const_charp message)
{
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    png_longjmp(png, 1);
}

// Given to libpng in place of its default handler, which would print warnings to standard error;
// reading or writing goes on after one.
void ignoreWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The libpng part of reading. Every C++ object is made before setjmp and
// outlives the longjmp, so no destructor is skipped. False on failure, with
// the message in `errors`.
bool decodePng(FILE* file, Image& image, std::vector<png_bytep>& rows, PngErrors& errors)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    if (!png) {
        std::snprintf(errors.message, sizeof errors.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when called directly and non-zero when recordError() jumps back, so this
    // block cleans up after any later libpng error. png and info must not be changed between the
    // two, or their values here would be indeterminate.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);

    // Taken before the conversions are set up, so these describe the file and not the output.
    // Together the conversions leave 8 bits a channel and 3 or 4 channels: a 4-bit grey picture
    // with a tRNS chunk, for example, comes out as RGBA.
    const png_byte colourType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Applies the requested conversions to info, so that the channel count read below is that of
    // the output. The requests, interlacing included, must come before it.
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    // A .qtx keeps each side in 16 bits. The check comes before the pixels are allocated, and as
    // no jump is involved, it frees the structures itself.
    if (width > 0xFFFF || height > 0xFFFF) {
        std::snprintf(errors.message, sizeof errors.message,
                      "%u x %u is too large for a .qtx file (at most 65535 x 65535)", unsigned(width),
                      unsigned(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    image.channels = channels;
    image.pixels.assign(size_t(width) * height * size_t(channels), 0);
    // The table points into image.pixels, which must not be resized until the reading is done.
    // With a height of 3, rows[0] points at stored row 2 and rows[2] at stored row 0.
    rows.resize(height);
    // The first row of the PNG is the top one; a .qtx stores the bottom first.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.pixels.data() + size_t(height - 1 - y) * width * size_t(channels);
    png_read_image(png, rows.data());
    // Reads on to the end of the PNG, so an error libpng raises after the pixel data still makes
    // the read fail.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The libpng part of writing, on the same terms as decodePng.
bool encodePng(FILE* file, const Image& image, std::vector<png_bytep>& rows, PngErrors& errors)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    if (!png) {
        std::snprintf(errors.message, sizeof errors.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    // Any channel count but 4 is declared as RGB, while at() steps by the real count, so the image
    // must have 3 or 4.
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes the top row first, so its row 0 is the image's last. The const_cast is there
    // because the row type is not const; no transformation is requested that would alter the
    // pixels.
    rows.resize(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.at(0, image.height - 1 - y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Image readPng(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw ToolError(path + ": cannot open: " + std::strerror(errno));
    // A file shorter than 8 bytes fails here as well, with the same message.
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw ToolError(path + ": not a PNG file");
    // libpng expects to read the signature itself, so the file goes back to its start.
    std::rewind(file.get());

    Image image;
    std::vector<png_bytep> rows;
    PngErrors errors;
    if (!decodePng(file.get(), image, rows, errors))
        throw ToolError(path + ": unreadable PNG: " + errors.message);
    return image;
}

void writePng(const std::string& path, const Image& image)
{
    // Tested before writeFileAtomically(), so a refused picture creates no temporary file.
    if (image.width <= 0 || image.height <= 0)
        throw ToolError(path + ": a PNG cannot hold a picture of " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " pixels");
    // Throwing from the callback is what makes writeFileAtomically() drop the temporary file and
    // leave the target as it was.
    writeFileAtomically(path, [&](FILE* file) {
        std::vector<png_bytep> rows;
        PngErrors errors;
        if (!encodePng(file, image, rows, errors))
            throw ToolError(path + ": cannot write PNG: " + errors.message);
    });
}
