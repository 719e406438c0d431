#include "tools/qtxfile/pngfile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The most libpng may hold of one chunk, decompressed, and how many chunks it
// may keep: a second line behind the skipping of every chunk it would keep.
constexpr png_alloc_size_t PNG_CHUNK_MAX = 8u << 20;
constexpr png_uint_32 PNG_CHUNK_CACHE_MAX = 64;
// The chunks libpng knows that a texture has no use for: all but the
// header, palette, transparency, pixels and end.
const png_byte UNUSED_CHUNKS[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                 "sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// libpng reports its errors by longjmp: the message is kept here so that the
// caller can throw it once it is back in C++ code.
struct PngErrors {
    char message[512] = "";
    bool named = false; // the message already names the file
};

void recordError(png_structp png, png_const_charp message)
{
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "unreadable PNG: %s", message);
    png_longjmp(png, 1);
}

// Our own failures inside a libpng callback are recorded here and end by
// png_longjmp in the callback itself, once no C++ object is left to destroy.
void recordOwnError(png_structp png, const char* message, bool named)
{
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    errors->named = named;
}

void ignoreWarning(png_structp, png_const_charp) {}

// ---- Reading --------------------------------------------------------------------

// The PNG's bytes: those already read to look at the signature and the
// header, then the rest of the input, read once front to back.
struct PngSource {
    InputFile* input;
    std::vector<uint8_t> prefix;
    size_t prefixUsed = 0;
    uint64_t delivered = 0;
};

void readFromSource(png_structp png, png_bytep data, size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    size_t got = std::min(length, source->prefix.size() - source->prefixUsed);
    std::memcpy(data, source->prefix.data() + source->prefixUsed, got);
    source->prefixUsed += got;
    bool failed = false;
    if (got < length) {
        try {
            got += source->input->read(data + got, length - got);
        } catch (const ToolError& error) {
            recordOwnError(png, error.what(), true);
            failed = true;
        }
    }
    source->delivered += got;
    if (!failed && got < length) {
        char message[128];
        std::snprintf(message, sizeof message, "the PNG is truncated or damaged: it ends after %llu bytes",
                      static_cast<unsigned long long>(source->delivered));
        recordOwnError(png, message, false);
        failed = true;
    }
    if (failed)
        png_longjmp(png, 1);
}

uint32_t bigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

std::string sizeText(uint32_t width, uint32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// Where decoded rows go. A file output takes each row at its place, bottom
// row first, as soon as it is complete; a stream must be written front to
// back, so it keeps the rows that have arrived and writes them at the end.
struct RowSink {
    OutputFile& output;
    PngShape shape;
    bool interlaced;
    size_t rowBytes;
    std::vector<uint8_t> fileRow;               // the one row of a file output
    std::vector<std::vector<uint8_t>> streamRows; // by PNG row, top first

    RowSink(OutputFile& output, const PngShape& shape, bool interlaced)
        : output(output), shape(shape), interlaced(interlaced), rowBytes(size_t(shape.width) * size_t(shape.channels))
    {
        const std::vector<uint8_t> header = qtxHeader(shape.width, shape.height, shape.channels);
        if (output.seekable()) {
            output.writeAt(0, header.data(), header.size());
            fileRow.resize(rowBytes);
        } else {
            streamRows.resize(shape.height);
        }
    }

    uint64_t offsetOf(uint32_t y) const { return 5 + uint64_t(shape.height - 1 - y) * rowBytes; }

    // The row `y` (top first) to fill; an interlaced picture fills it over
    // several passes, so what earlier passes wrote is read back.
    uint8_t* open(uint32_t y)
    {
        if (!output.seekable()) {
            std::vector<uint8_t>& row = streamRows[y];
            if (row.empty())
                row.resize(rowBytes);
            return row.data();
        }
        if (interlaced)
            output.readAt(offsetOf(y), fileRow.data(), rowBytes);
        return fileRow.data();
    }

    void close(uint32_t y)
    {
        if (output.seekable())
            output.writeAt(offsetOf(y), fileRow.data(), rowBytes);
    }

    void finish()
    {
        if (!output.seekable()) {
            const std::vector<uint8_t> header = qtxHeader(shape.width, shape.height, shape.channels);
            output.write(header.data(), header.size());
            for (uint32_t y = shape.height; y-- > 0;) {
                streamRows[y].resize(rowBytes);
                output.write(streamRows[y].data(), rowBytes);
                std::vector<uint8_t>().swap(streamRows[y]);
            }
        }
        output.finish();
    }
};

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The helpers below run under decodePng's setjmp: a libpng error in them
// jumps straight back to it, so none holds an object with a destructor.

// Reads from `source`, within the sizes a .qtx file can hold, skipping
// unread unknown chunks and every known one a texture has no use for:
// libpng would hold some of them whole, at the length the chunk claims,
// before finding that the file is far shorter.
void limitReading(png_structp png, PngSource& source)
{
    png_set_read_fn(png, &source, readFromSource);
    png_set_user_limits(png, QTX_MAX_SIDE, QTX_MAX_SIDE);
    png_set_chunk_malloc_max(png, PNG_CHUNK_MAX);
    png_set_chunk_cache_max(png, PNG_CHUNK_CACHE_MAX);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, UNUSED_CHUNKS, int(sizeof UNUSED_CHUNKS / 5));
}

// Has libpng turn every pixel layout into 8-bit RGB, or RGBA when the
// picture has any transparency.
void convertToRgb(png_structp png, png_infop info)
{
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
    // No interlace handling: each pass comes as its own smaller picture and
    // is spread into the rows here, so no whole picture is ever held.
    png_read_update_info(png, info);
}

// The converted picture's shape; false, with the message in `errors`, when a
// .qtx file cannot hold it or its rows are not what the output's rows take.
bool readShape(png_structp png, png_infop info, PngShape& shape, PngErrors& errors)
{
    shape.width = png_get_image_width(png, info);
    shape.height = png_get_image_height(png, info);
    shape.channels = png_get_channels(png, info);
    const uint64_t pixelBytes = uint64_t(shape.width) * shape.height * uint64_t(shape.channels);
    if (pixelBytes > QTX_MAX_PIXEL_BYTES) {
        std::snprintf(errors.message, sizeof errors.message,
                      "%u x %u %s needs %llu pixel bytes, more than a .qtx file's 32-bit size holds",
                      unsigned(shape.width), unsigned(shape.height), shape.channels == 4 ? "RGBA" : "RGB",
                      static_cast<unsigned long long>(pixelBytes));
        return false;
    }
    // The rows are read straight into the output's row: libpng must agree
    // on its length.
    if (png_get_bit_depth(png, info) != 8 || (shape.channels != 3 && shape.channels != 4) ||
        png_get_rowbytes(png, info) != size_t(shape.width) * size_t(shape.channels)) {
        std::snprintf(errors.message, sizeof errors.message, "unreadable PNG: a pixel layout qtx does not convert");
        return false;
    }
    return true;
}

// Reads every row into `sink`: an interlaced picture pass by pass, each
// pass's row through `passRow` and spread to its columns.
void readRows(png_structp png, const PngShape& shape, bool interlaced, RowSink& sink, std::vector<uint8_t>& passRow)
{
    const size_t pixel = size_t(shape.channels);
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint32_t firstY = interlaced ? PNG_PASS_START_ROW(pass) : 0;
        const uint32_t stepY = interlaced ? PNG_PASS_ROW_OFFSET(pass) : 1;
        const uint32_t firstX = interlaced ? PNG_PASS_START_COL(pass) : 0;
        const uint32_t stepX = interlaced ? PNG_PASS_COL_OFFSET(pass) : 1;
        const uint32_t columns = interlaced ? PNG_PASS_COLS(shape.width, pass) : shape.width;
        const uint32_t rows = interlaced ? PNG_PASS_ROWS(shape.height, pass) : shape.height;
        if (columns == 0 || rows == 0)
            continue; // libpng skips empty passes too
        for (uint32_t i = 0; i < rows; ++i) {
            const uint32_t y = firstY + i * stepY;
            if (!interlaced) {
                png_read_row(png, sink.open(y), nullptr);
            } else {
                png_read_row(png, passRow.data(), nullptr);
                uint8_t* row = sink.open(y);
                for (uint32_t j = 0; j < columns; ++j)
                    std::memcpy(row + size_t(firstX + j * stepX) * pixel, passRow.data() + size_t(j) * pixel, pixel);
            }
            sink.close(y);
        }
    }
}

// The libpng part of from-png. Every C++ object is made before setjmp and
// outlives the longjmp, so no destructor is skipped; our own exceptions are
// thrown only between libpng calls. False on a PNG failure, with the message
// in `errors`.
bool decodePng(PngSource& source, const std::string& out, PngErrors& errors, std::optional<OutputFile>& output,
               std::optional<RowSink>& sink, std::vector<uint8_t>& passRow, PngShape& shape)
{
    ReadStruct read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    if (!read.png) {
        std::snprintf(errors.message, sizeof errors.message, "out of memory");
        return false;
    }
    read.info = png_create_info_struct(read.png);
    if (!read.info || setjmp(png_jmpbuf(read.png)))
        return false;
    png_structp png = read.png;
    png_infop info = read.info;
    limitReading(png, source);
    png_read_info(png, info);
    convertToRgb(png, info);
    if (!readShape(png, info, shape, errors))
        return false;
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    output.emplace(out, source.input);
    sink.emplace(*output, shape, interlaced);
    passRow.resize(png_get_rowbytes(png, info));
    readRows(png, shape, interlaced, *sink, passRow);
    png_read_end(png, nullptr);
    return true;
}

// ---- Writing --------------------------------------------------------------------

struct PngTarget {
    OutputFile* output;
};

void writeToTarget(png_structp png, png_bytep data, size_t length)
{
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        target->output->write(data, length);
    } catch (const ToolError& error) {
        recordOwnError(png, error.what(), true);
        failed = true;
    }
    if (failed)
        png_longjmp(png, 1);
}

void flushNothing(png_structp) {}

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The libpng part of writing, on the same terms as decodePng.
bool encodePng(PngTarget& target, const Image& image, std::vector<png_bytep>& rows, PngErrors& errors)
{
    WriteStruct write;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    if (!write.png) {
        std::snprintf(errors.message, sizeof errors.message, "out of memory");
        return false;
    }
    write.info = png_create_info_struct(write.png);
    if (!write.info || setjmp(png_jmpbuf(write.png)))
        return false;
    png_structp png = write.png;
    png_set_write_fn(png, &target, writeToTarget, flushNothing);
    png_set_IHDR(png, write.info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, write.info);
    rows.resize(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.at(0, image.height - 1 - y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

PngShape convertPngToQtx(const std::string& in, const std::string& out)
{
    InputFile input(in);
    PngSource source{&input, std::vector<uint8_t>(33), 0, 0};
    // The signature and the header chunk, read first to refuse a size no
    // .qtx file can hold with a message of our own; libpng then reads them
    // again from `prefix`.
    const size_t got = input.read(source.prefix.data(), source.prefix.size());
    source.prefix.resize(got);
    if (got < 8 || png_sig_cmp(source.prefix.data(), 0, 8) != 0)
        throw ToolError(in + ": not a PNG file");
    if (got == 33 && std::memcmp(source.prefix.data() + 12, "IHDR", 4) == 0) {
        const uint32_t width = bigEndian(&source.prefix[16]);
        const uint32_t height = bigEndian(&source.prefix[20]);
        if (width > QTX_MAX_SIDE || height > QTX_MAX_SIDE)
            throw ToolError(in + ": " + sizeText(width, height) +
                            " is too large for a .qtx file (at most 65535 x 65535)");
    }

    PngErrors errors;
    std::optional<OutputFile> output;
    std::optional<RowSink> sink;
    std::vector<uint8_t> passRow;
    PngShape shape;
    if (!decodePng(source, out, errors, output, sink, passRow, shape))
        throw ToolError(errors.named ? std::string(errors.message) : in + ": " + errors.message);
    sink->finish();
    return shape;
}

void writePng(OutputFile& output, const Image& image)
{
    if (image.width <= 0 || image.height <= 0)
        throw ToolError(output.path() + ": a PNG cannot hold a picture of " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " pixels");
    PngTarget target{&output};
    std::vector<png_bytep> rows;
    PngErrors errors;
    if (!encodePng(target, image, rows, errors))
        throw ToolError(errors.named ? std::string(errors.message)
                                     : output.path() + ": cannot write PNG: " + errors.message);
    output.finish();
}

void writePng(const std::string& path, const Image& image)
{
    OutputFile output(path, nullptr);
    writePng(output, image);
}
