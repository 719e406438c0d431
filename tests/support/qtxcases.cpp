// The loader's table of files, for its tests and qtx info's.
#include "tests/support/qtxcases.h"

#include "tests/support/support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace {

using Maker = std::function<std::string(const std::string&, std::vector<int>&)>;

// A file of these bytes.
Maker fileOf(std::vector<uint8_t> bytes)
{
    return [bytes](const std::string& folder, std::vector<int>&) {
        writeFile(folder + "/f.qtx", bytes);
        return folder + "/f.qtx";
    };
}

// A link named like a texture to `target`.
Maker linkTo(std::string target)
{
    return [target](const std::string& folder, std::vector<int>&) {
        std::filesystem::create_symlink(target, folder + "/link.qtx");
        return folder + "/link.qtx";
    };
}

// A FIFO; with `picture`, a writer is held open with those bytes waiting in
// it, so that a reader that took it for a file could read them whole.
Maker fifoWith(std::vector<uint8_t> picture)
{
    return [picture](const std::string& folder, std::vector<int>& held) {
        const std::string fifo = folder + "/fifo.qtx";
        if (mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error(fifo + ": mkfifo failed");
        if (!picture.empty()) {
            // Opened for reading and writing, so that neither side waits.
            const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0 || write(writer, picture.data(), picture.size()) != ssize_t(picture.size()))
                throw std::runtime_error(fifo + ": cannot fill it");
            held.push_back(writer);
        }
        return fifo;
    };
}

} // namespace

std::vector<uint8_t> countingBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

std::vector<QtxFileCase> qtxFileCases(uint32_t largest)
{
    const std::vector<uint8_t> full = qtxBytes(4, 2, 0, countingBytes(24));
    std::vector<uint8_t> trailing = qtxBytes(2, 2, 1, countingBytes(16));
    trailing.resize(trailing.size() + 100, 0xEE);
    std::vector<QtxFileCase> cases = {
        {"4 by 2 RGB", true, "program:     loads it", fileOf(full)},
        {"RGBA with bytes after the pixels", true, "100 trailing, ignored", fileOf(trailing)},
        {"an empty picture, 0 by 65535 RGBA", true, "program:     loads it", fileOf(qtxBytes(0, 0xFFFF, 1, {}))},
        {"a link to a picture", true, "4 x 2", [full](const std::string& folder, std::vector<int>& held) {
             writeFile(folder + "/real.qtx", full);
             return linkTo("real.qtx")(folder, held);
         }},

        // Cut short, in the pixels or in the header: whatever the missing
        // header bytes would be, the file ends early.
        {"one pixel byte short", false, "truncated: 23 of 24", fileOf({full.begin(), full.end() - 1})},
        {"header only", false, "truncated: 0 of 24", fileOf({full.begin(), full.begin() + 5})},
        {"RGBA header with RGB pixels", false, "truncated: 24 of 32", fileOf(qtxBytes(4, 2, 1, countingBytes(24)))},
        {"empty file", false, "incomplete (0 of 5 bytes)", fileOf({})},
        {"1 header byte", false, "incomplete (1 of 5 bytes)", fileOf({0x00})},
        {"2 header bytes", false, "incomplete (2 of 5 bytes)", fileOf({0x00, 0x00})},
        {"3 header bytes", false, "incomplete (3 of 5 bytes)", fileOf({0x00, 0x00, 0x00})},
        {"4 zero header bytes", false, "incomplete (4 of 5 bytes)", fileOf({0x00, 0x00, 0x00, 0x00})},
        {"4 header bytes of a 2 by 2", false, "5-byte header", fileOf({0x02, 0x00, 0x02, 0x00})},

        // width × height × bytes per pixel past 32 bits would wrap the size:
        // refused rather than uploaded from a buffer far too small.
        {"32768 by 32768 RGBA, 2^32 wrapping to 0", false, "overflows 32 bits",
         fileOf(qtxBytes(32768, 32768, 1, {}))},
        {"65535 by 21846 RGB, wrapping to 65534", false, "overflows 32 bits",
         fileOf(qtxBytes(65535, 21846, 0, countingBytes(65534)))},
        {"65535 by 65535, alpha 255", false, "overflows 32 bits",
         fileOf(qtxBytes(65535, 65535, 255, countingBytes(4096)))},
        {"65535 by 65535 RGB", false, "overflows 32 bits",
         fileOf(qtxBytes(65535, 65535, 0, countingBytes(4096)))},

        // Only a regular file is read, by the size the system gives it: a
        // FIFO (even with a whole picture waiting in it) or a device named
        // like a texture is refused at once, unread.
        {"a FIFO with a picture waiting", false, "a FIFO, not a regular file",
         fifoWith(qtxBytes(2, 1, 1, countingBytes(8)))},
        {"a FIFO without a writer", false, "a FIFO, not a regular file", fifoWith({})},
        {"a link to /dev/zero", false, "a character device", linkTo("/dev/zero")},
        {"a link to /dev/null", false, "a character device", linkTo("/dev/null")},
        {"a folder", false, "it is a folder",
         [](const std::string& folder, std::vector<int>&) {
             std::filesystem::create_directory(folder + "/folder.qtx");
             return folder + "/folder.qtx";
         }},
        {"a missing file", false, "cannot open", [](const std::string& folder, std::vector<int>&) {
             return folder + "/missing.qtx";
         }},
        {"a file of /proc, which gives its size as 0 however much it holds", false, "file bytes:  0",
         linkTo("/proc/self/stat")},
    };

    // Sides at GL's largest texture load; one more is refused from the header
    // alone, unless GL takes every side a header can give.
    auto picture = [](uint32_t width, uint32_t height, uint8_t alpha) {
        return fileOf(qtxBytes(uint16_t(width), uint16_t(height), alpha,
                               countingBytes(size_t(width) * height * (alpha ? 4 : 3))));
    };
    if (largest <= 0xFFFF) {
        cases.push_back({"the largest side across", true, "program:     loads it", picture(largest, 1, 1)});
        cases.push_back({"the largest side up", true, "program:     loads it", picture(1, largest, 0)});
    }
    if (largest < 0xFFFF) {
        cases.push_back({"one more than the largest side across", false, "beyond the largest texture",
                         picture(largest + 1, 1, 1)});
        cases.push_back({"one more than the largest side up", false, "beyond the largest texture",
                         picture(1, largest + 1, 0)});
        cases.push_back({"an empty picture as wide, cut to the largest", true, "(an empty picture's sides are cut",
                         fileOf(qtxBytes(uint16_t(largest + 1), 0, 0, {}))});
    }
    return cases;
}

void clearQtxFileCase(const std::string& folder, std::vector<int>& held)
{
    for (const int descriptor : held)
        close(descriptor);
    held.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
}
