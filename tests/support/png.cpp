// The tests' PNG writer: every chunk with its CRC, the picture data in
// stored (uncompressed) deflate blocks.
#include "tests/support/png.h"

#include <algorithm>

namespace {

// Builds PNG files in memory by appending to byte vectors. pngBytes writes the signature and
// header, then the optional chunks, then the layout's rows as scanlines wrapped in a zlib stream,
// and closes with IEND. pngClaiming shares that start and end, but its data is 16 zero bytes
// whatever size the header names. Layout values go out as given, without being compared with each
// other.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // Inverting on entry and on exit lets an earlier result be passed back as `crc` to carry on
    // over more bytes.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // goes in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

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
    // Bytes per pixel, taken from the first row: 32 bytes at width 8 give 4. This needs at least
    // one row and a width above zero.
    const size_t pixel = layout.rows[0].size() / layout.width;
    const uint32_t startY[7] = {0, 0, 4, 0, 2, 0, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    const uint32_t startX[7] = {0, 4, 0, 2, 0, 1, 0}, stepX[7] = {8, 8, 4, 4, 2, 2, 1};
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without columns must not leave even its filter bytes: at width 1 the second,
        // fourth and sixth passes drop out. A pass without rows ends by its own loop condition.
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

} // namespace

void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    putBigEndian(out, uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so those two are joined first.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBigEndian(out, crc32(typed.data(), typed.size()));
}

std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> zlib = {0x78, 0x01};
    size_t at = 0;
    // The body runs once even for empty input, since the stream needs a final block. A block's
    // length has 16 bits: 70000 bytes become blocks of 65535 and 4465.
    do {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        // Final flag, length with the low byte first, then its complement: a last block of 4465
        // (0x1171) starts 01 71 11 8E EE.
        zlib.insert(zlib.end(), {uint8_t(last ? 1 : 0), uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                                 uint8_t(~length >> 8)});
        zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + length));
        at += length;
    } while (at < raw.size());
    // Adler-32 of the raw bytes, not of the block headers. The modulus keeps both sums within 16
    // bits, so they pack into one value.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);
    return zlib;
}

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
    // The palette has to come before the transparency, and both before the picture data.
    if (!layout.palette.empty())
        putChunk(png, "PLTE", layout.palette);
    if (!layout.transparency.empty())
        putChunk(png, "tRNS", layout.transparency);
    putChunk(png, "IDAT", zlibStored(scanlines(layout)));
    putChunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height, bool interlaced)
{
    std::vector<uint8_t> png = pngStart(width, height, 8, 6, interlaced);
    putChunk(png, "IDAT", zlibStored(std::vector<uint8_t>(16, 0)));
    putChunk(png, "IEND", {});
    return png;
}
