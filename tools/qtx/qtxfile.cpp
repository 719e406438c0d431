/*
 * Reads, checks and writes .qtx files, and replaces files in one step. readQtx() relies on
 * inspectQtx() to measure the file and allocates the pixels only once the header, the 32-bit size
 * and the length have passed. writeQtx() checks the sides, has qtxFileBytes() lay out the whole
 * file in memory and passes it to writeFileAtomically(), which takes any callback that writes to a
 * FILE. Failures are thrown as ToolError with the path in front.
 */
#include "tools/qtx/qtxfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Never returns null: a failed open throws with the system's reason.
FilePtr openForReading(const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw ToolError(path + ": cannot open: " + std::strerror(errno));
    return file;
}

} // namespace

// The sides and channels must not be negative, as the casts would turn them into huge sizes. Each
// factor is widened before multiplying, so the product is not worked out in int.
Image makeImage(int width, int height, int channels)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(size_t(width) * size_t(height) * size_t(channels), 0);
    return image;
}

bool isPowerOfTwo(int value)
{
    // Taking 1 away flips the lowest set bit and those below it, so only a single-bit value leaves
    // nothing in common: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test, hence the first
    // condition.
    return value > 0 && (value & (value - 1)) == 0;
}

QtxInfo inspectQtx(const std::string& path)
{
    FilePtr file = openForReading(path);
    // Zeroed so that a file ending inside the header leaves the missing fields at 0; headerBytes
    // tells whether they count.
    uint8_t header[5] = {0, 0, 0, 0, 0};
    QtxInfo info;
    info.headerBytes = std::fread(header, 1, sizeof header, file.get());
    // Low byte first: 2C 01 gives 0x012C, which is 300.
    info.width = uint16_t(header[0] | (header[1] << 8));
    info.height = uint16_t(header[2] | (header[3] << 8));
    info.alpha = header[4];
    // Worked out in 64 bits, where even 65535 x 65535 x 4 fits. A 32768 x 32768 RGBA picture needs
    // 4294967296 bytes, one more than 32 bits hold, and sets overflows.
    info.pixelBytes = uint64_t(info.width) * info.height * uint64_t(info.bytesPerPixel());
    info.overflows = info.pixelBytes > 0xFFFFFFFFu;

    uint64_t rest = 0;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        rest += got;
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (std::ferror(file.get()))
        throw ToolError(path + ": read error: " + std::strerror(errno));
    info.fileBytes = info.headerBytes + rest;
    // Bytes beyond the pixels do not count against the file.
    info.complete = info.headerBytes == 5 && rest >= info.pixelBytes;
    return info;
}

Image readQtx(const std::string& path)
{
    const QtxInfo info = inspectQtx(path);
    // This test comes first because the fields mean nothing without a whole header, and because
    // the last message below subtracts 5 from fileBytes.
    if (info.headerBytes < 5)
        throw ToolError(path + ": not a complete .qtx file: it ends inside its 5-byte header (" +
                        std::to_string(info.fileBytes) + " bytes)");
    if (info.overflows)
        throw ToolError(path + ": " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                        " pixels need " + std::to_string(info.pixelBytes) +
                        " bytes, more than a 32-bit size holds: the program refuses it");
    if (!info.complete)
        throw ToolError(path + ": truncated: " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                        (info.alpha ? " RGBA" : " RGB") + " needs " + std::to_string(info.pixelBytes) +
                        " pixel bytes, the file holds " + std::to_string(info.fileBytes - 5));

    Image image = makeImage(info.width, info.height, info.bytesPerPixel());
    // The file is opened a second time, so it may have changed since it was measured; a short read
    // is therefore still checked.
    FilePtr file = openForReading(path);
    if (std::fseek(file.get(), 5, SEEK_SET) != 0 ||
        std::fread(image.pixels.data(), 1, image.pixels.size(), file.get()) != image.pixels.size())
        throw ToolError(path + ": read error");
    return image;
}

std::vector<uint8_t> qtxFileBytes(const Image& image)
{
    std::vector<uint8_t> bytes(5 + image.pixels.size());
    bytes[0] = uint8_t(image.width & 0xFF);
    bytes[1] = uint8_t((image.width >> 8) & 0xFF);
    bytes[2] = uint8_t(image.height & 0xFF);
    bytes[3] = uint8_t((image.height >> 8) & 0xFF);
    bytes[4] = uint8_t(image.channels == 4 ? 1 : 0);
    std::copy(image.pixels.begin(), image.pixels.end(), bytes.begin() + 5);
    return bytes;
}

void writeQtx(const std::string& path, const Image& image)
{
    // qtxFileBytes() keeps only the low 16 bits of each side, so a width of 65536 would be stored
    // as 0 without this check.
    if (image.width < 0 || image.width > 0xFFFF || image.height < 0 || image.height > 0xFFFF)
        throw ToolError(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        " is too large for a .qtx file (at most 65535 x 65535)");
    const std::vector<uint8_t> bytes = qtxFileBytes(image);
    writeFileAtomically(path, [&](FILE* file) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            throw ToolError(path + ": write error: " + std::strerror(errno));
    });
}

void writeFileAtomically(const std::string& path, const std::function<void(FILE*)>& write)
{
    const std::filesystem::path target(path);
    // A bare file name has no parent path, so the current folder is used. The temporary file
    // shares the target's folder because rename cannot move a file between file systems.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp replaces the XXXXXX in the string itself, so temporary holds the real name from here
    // on.
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        throw ToolError(path + ": cannot create a file in " + folder.string() + ": " + std::strerror(errno));
    FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        // Saved first, as the clean-up calls may change errno.
        const int error = errno;
        close(descriptor);
        std::remove(temporary.c_str());
        throw ToolError(path + ": cannot write: " + std::strerror(error));
    }
    try {
        write(file);
        // Flushing inside the try block brings out errors of buffered data, such as a full disk,
        // while the handler can still clean up.
        if (std::fflush(file) != 0)
            throw ToolError(path + ": write error: " + std::strerror(errno));
    } catch (...) {
        std::fclose(file);
        std::remove(temporary.c_str());
        throw;
    }
    // mkstemp makes the file private; give it the usual permissions.
    fchmod(descriptor, 0644);
    // The stream is gone even when fclose fails, so only the temporary file is left to remove.
    if (std::fclose(file) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw ToolError(path + ": write error: " + std::strerror(error));
    }
    // Replaces an existing target in one step, so a reader finds either the old contents or the
    // new. If path is a symbolic link, the link itself is replaced.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw ToolError(path + ": cannot write: " + std::strerror(error));
    }
}
