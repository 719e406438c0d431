// Reading and writing .qtx texture files and pictures, for the qtx tool and make_icon.
#pragma once

#include "gfx/qtxrules.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

// Any failure of the tool: the message names the file and what is wrong.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An 8-bit RGB or RGBA picture with its rows bottom first, as .qtx stores them.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 for RGB, 4 for RGBA
    std::vector<uint8_t> pixels;

    uint8_t* at(int x, int y) { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels); }
    const uint8_t* at(int x, int y) const
    {
        return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
    }
};

// Largest side a .qtx header can state.
constexpr uint32_t QTX_MAX_SIDE = 0xFFFF;
// Largest pixel size the program takes: its sizes are 32-bit.
constexpr uint64_t QTX_MAX_PIXEL_BYTES = 0xFFFFFFFFu;

// A blank picture: every channel of every pixel zero.
Image makeImage(int width, int height, int channels);

// Called by qtxHeader, the tests' files and the fuzzer's seeds: the five
// header bytes of a .qtx file, with the alpha byte as given (the loader
// takes any non-zero one as RGBA). Inline, so that the seed maker, built
// apart from the fuzzer's instrumented library, writes it the same way.
inline std::vector<uint8_t> encodeQtxHeader(uint16_t width, uint16_t height, uint8_t alpha)
{
    return {uint8_t(width & 0xFF), uint8_t(width >> 8), uint8_t(height & 0xFF), uint8_t(height >> 8), alpha};
}

// The five header bytes of a .qtx file (alpha byte 1 for RGBA).
std::vector<uint8_t> qtxHeader(uint32_t width, uint32_t height, int channels);

// How an input is opened: a stream waits for its data, as a FIFO's reader
// waits for a writer; an inspection, as the program's loader opens a file,
// never waits.
enum class Opening { Stream, WithoutWaiting };

// An input file, opened once and read front to back, so that pipes and
// devices work as well as files.
class InputFile {
public:
    // Opens `path` as `opening` says; throws, naming it, when it cannot be
    // opened or is a folder.
    explicit InputFile(const std::string& path, Opening opening = Opening::Stream);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `size` bytes, fewer only at the end; throws on a read error.
    size_t read(void* buffer, size_t size);

    const std::string& path() const { return path_; }
    const struct stat& status() const { return status_; }

private:
    std::string path_;
    int descriptor_ = -1;
    struct stat status_ = {};
};

// An output, written whole or not at all where that can be had:
// - a regular file (or one that does not exist yet) is written to a
//   temporary file beside it and renamed over it, keeping its mode (a new
//   file gets 0666 less the umask); a symbolic link is followed to the file
//   it names and stays a link; a file the user may not write to is refused,
//   as cp refuses it, though its folder would let it be replaced;
// - a character device or FIFO is written directly, front to back;
// - anything else, and the input itself, is refused.
// Dropped without finish(), it removes its temporary file.
class OutputFile {
public:
    // Opens `path` as above; `input` (may be null) is refused as output.
    OutputFile(const std::string& path, const InputFile* input);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // True when writeAt can place bytes anywhere (a file, not a stream).
    bool seekable() const { return !temporary_.empty(); }
    // Appends bytes; throws, with the reason, when they cannot be written.
    void write(const void* bytes, size_t size);
    // Writes bytes at an offset of a seekable output.
    void writeAt(uint64_t offset, const void* bytes, size_t size);
    // Reads back bytes from a seekable output; zeros where nothing was written.
    void readAt(uint64_t offset, void* bytes, size_t size);
    // Completes the output: the temporary file takes the target's place.
    void finish();

    const std::string& path() const { return path_; }

private:
    std::string path_;      // as named by the user, for messages
    std::string target_;    // the file the temporary replaces
    std::string temporary_; // empty for a stream
    int descriptor_ = -1;
};

// Removes the temporary file of an unfinished output when a signal that
// ends the tool arrives (each one whose action is still the default);
// called once by main.
void removeTemporaryOnSignal();

// What the program's loader reads of a file before its pixels, for qtx info.
struct QtxFileFacts {
    const char* notAFile = nullptr; // "a FIFO", ... when not a regular file: refused unread
    int64_t fileBytes = 0;          // the size the system gives, which the loader goes by
    size_t headerBytes = 0;         // header bytes read: none where the loader reads none
    uint8_t header[QTX_HEADER_BYTES] = {};
};

// Opens `path` as the loader does, without waiting (a FIFO or device opens
// at once), and reads what it reads before the pixels; throws when it
// cannot be opened, is a folder, or a read fails.
QtxFileFacts inspectQtx(const std::string& path);

// Reads a .qtx file the program would load, in one pass; throws, naming the
// file, when it is incomplete or its size overflows.
Image readQtx(InputFile& input);
Image readQtx(const std::string& path);

// Writes a .qtx file to `path` as OutputFile does.
void writeQtx(const std::string& path, const Image& image);

// True for 1, 2, 4, 8, ...
bool isPowerOfTwo(int value);
