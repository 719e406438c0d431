// The .qtx header and the rules by which the texture loader takes or refuses
// a file before it reads a pixel. The loader goes by them, and so does the
// qtx tool's report, so that the two agree on every file; they are pure, so
// that the tool needs neither the host nor GL to apply them.
#pragma once

#include <cstdint>

// Bytes in a .qtx header: width and height, 16-bit little-endian, then the
// alpha byte (0: RGB, anything else: RGBA).
constexpr int QTX_HEADER_BYTES = 5;

// A header as the loader reads it.
struct QtxHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;
    uint32_t bytesPerPixel = 3;
    uint32_t pixelBytes = 0; // width × height × bytes per pixel in 32 bits, the loader's size
    uint64_t trueBytes = 0;  // the same, exactly
    bool sizeWraps = false;  // pixelBytes lost bits of trueBytes
};

// Why the loader refuses a file, or QTX_LOADS; in the order it asks.
enum QtxVerdict {
    QTX_LOADS,
    QTX_NO_HEADER,     // the file is shorter than its header, or it could not be read
    QTX_SIZE_WRAPS,    // the pixel size does not fit in 32 bits
    QTX_SIDE_TOO_LONG, // a picture with pixels has a side beyond GL's largest texture
    QTX_CUT_SHORT,     // the file holds fewer pixel bytes than its header announces
};

// What the loader makes of a file.
struct QtxJudgement {
    QtxVerdict verdict = QTX_NO_HEADER;
    QtxHeader header;          // all zero without one
    uint32_t uploadWidth = 0;  // the sides GL is given: an empty picture's are
    uint32_t uploadHeight = 0; // cut to the largest side, so that it loads, empty
};

// Called by the loader before it reads a header, and by judgeQtx: whether
// a file whose size the system gives as `fileBytes` has room for one.
inline bool qtxHoldsHeader(int64_t fileBytes)
{
    return fileBytes >= QTX_HEADER_BYTES;
}

// Called by judgeQtx and the qtx tool's reader: decodes the header at `bytes`
// (QTX_HEADER_BYTES of them).
inline QtxHeader decodeQtxHeader(const uint8_t* bytes)
{
    QtxHeader header;
    header.width = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8);
    header.height = uint32_t(bytes[2]) | (uint32_t(bytes[3]) << 8);
    header.alpha = bytes[4] != 0;
    header.bytesPerPixel = header.alpha ? 4 : 3;
    header.pixelBytes = header.width * header.height * header.bytesPerPixel;
    header.trueBytes = uint64_t(header.width) * header.height * header.bytesPerPixel;
    header.sizeWraps = header.trueBytes != header.pixelBytes;
    return header;
}

// Called by the loader and by qtx info: the verdict on a file whose size the
// system gives as `fileBytes` and whose first QTX_HEADER_BYTES bytes are at
// `header` (null when they could not be read whole), where GL's largest
// texture side is `largestSide` (GL_MAX_TEXTURE_SIZE; none when 0 or less).
inline QtxJudgement judgeQtx(const uint8_t* header, int64_t fileBytes, int32_t largestSide)
{
    QtxJudgement judged;
    if (!header || !qtxHoldsHeader(fileBytes))
        return judged;
    judged.header = decodeQtxHeader(header);
    const QtxHeader& h = judged.header;
    // The 32-bit size wraps for the largest 16-bit dimensions: such a file
    // would have GL read far past the buffer, so it is refused.
    if (h.sizeWraps) {
        judged.verdict = QTX_SIZE_WRAPS;
        return judged;
    }
    // A side GL cannot hold would only be refused at the upload, after up
    // to 4 GiB had been read for it. An empty picture has no pixels to lose:
    // its sides are cut to what GL takes, so that it still loads, empty.
    const uint32_t largest = largestSide > 0 ? uint32_t(largestSide) : 0;
    judged.uploadWidth = h.width;
    judged.uploadHeight = h.height;
    if (h.pixelBytes == 0) {
        judged.uploadWidth = h.width < largest ? h.width : largest;
        judged.uploadHeight = h.height < largest ? h.height : largest;
    } else if (h.width > largest || h.height > largest) {
        judged.verdict = QTX_SIDE_TOO_LONG;
        return judged;
    }
    // A header can announce up to 4 GiB of pixels: a file too short for what
    // it announces is refused before anything is reserved for it.
    if (uint64_t(fileBytes) - QTX_HEADER_BYTES < h.pixelBytes) {
        judged.verdict = QTX_CUT_SHORT;
        return judged;
    }
    judged.verdict = QTX_LOADS;
    return judged;
}
