#include "tools/qtxfile/qtxfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

std::string reason(int error) { return std::strerror(error); }

// ---- The temporary file of an unfinished output, for the signal handler.

char pendingTemporary[PATH_MAX];
volatile sig_atomic_t temporaryPending = 0;

void removeTemporaryAndDie(int signal)
{
    if (temporaryPending)
        unlink(pendingTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void setPendingTemporary(const std::string& path)
{
    temporaryPending = 0;
    if (path.size() < sizeof pendingTemporary) {
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
        temporaryPending = 1;
    }
}

// The file a chain of symbolic links ends at, which need not exist yet.
std::string followLinks(const std::string& path)
{
    std::filesystem::path at(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return at.string();
        char name[PATH_MAX];
        const ssize_t length = readlink(at.c_str(), name, sizeof name - 1);
        if (length < 0)
            throw ToolError(path + ": cannot follow the link: " + reason(errno));
        name[length] = '\0';
        const std::filesystem::path next(name);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw ToolError(path + ": cannot follow the link: " + reason(ELOOP));
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

mode_t creationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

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
    return value > 0 && (value & (value - 1)) == 0;
}

std::vector<uint8_t> qtxHeader(uint32_t width, uint32_t height, int channels)
{
    return encodeQtxHeader(uint16_t(width), uint16_t(height), uint8_t(channels == 4 ? 1 : 0));
}

// ---- Input ----------------------------------------------------------------------

InputFile::InputFile(const std::string& path, Opening opening) : path_(path)
{
    // As the program's loader opens a file: a FIFO without a writer, or a
    // device, opens at once and is then told by its kind.
    const int noWait = opening == Opening::WithoutWaiting ? O_NONBLOCK | O_NOCTTY : 0;
    descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | noWait);
    if (descriptor_ < 0)
        throw ToolError(path + ": cannot open: " + reason(errno));
    if (fstat(descriptor_, &status_) != 0) {
        const int error = errno;
        close(descriptor_);
        throw ToolError(path + ": cannot open: " + reason(error));
    }
    if (S_ISDIR(status_.st_mode)) {
        close(descriptor_);
        throw ToolError(path + ": cannot read: it is a folder");
    }
}

InputFile::~InputFile() { close(descriptor_); }

size_t InputFile::read(void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor_, static_cast<char*>(buffer) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ToolError(path_ + ": read error: " + reason(errno));
        if (got == 0)
            break;
        done += size_t(got);
    }
    return done;
}

// ---- Output ---------------------------------------------------------------------

void removeTemporaryOnSignal()
{
    // Every signal whose default action ends the process. One the tool was
    // started with ignored (nohup's SIGHUP, a background job's SIGINT) stays
    // ignored, and one that has a handler already (a sanitizer's) keeps it.
    std::vector<int> fatal = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO, SIGSYS};
#ifdef SIGSTKFLT
    fatal.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    fatal.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        fatal.push_back(signal);
    struct sigaction action = {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    // Another fatal signal during the removal waits until it is done.
    for (const int signal : fatal)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : fatal) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO))
            sigaction(signal, &action, nullptr);
    }
}

OutputFile::OutputFile(const std::string& path, const InputFile* input) : path_(path)
{
    struct stat status;
    const bool exists = stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        throw ToolError(path + ": cannot write: " + reason(errno));
    if (exists && input && status.st_dev == input->status().st_dev && status.st_ino == input->status().st_ino)
        throw ToolError(path + " is also the input");

    if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
        // Written in place: replacing a device or a FIFO with a file would
        // take it away from everyone else.
        descriptor_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor_ < 0)
            throw ToolError(path + ": cannot write: " + reason(errno));
        return;
    }
    if (exists && !S_ISREG(status.st_mode))
        throw ToolError(path + ": cannot write: it is " + kindOf(status.st_mode) +
                        "; qtx writes files, character devices and FIFOs");

    target_ = followLinks(path);
    // cp does not overwrite a file it may not write to, and neither does
    // qtx, though the rename that replaces it asks only the folder.
    if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        throw ToolError(path + ": cannot write: " +
                        (error == EACCES ? "it is write-protected (" + reason(error) + ")" : reason(error)));
    }
    const std::filesystem::path target(target_);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    temporary_ = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    // Signals wait while the file is made and noted for the handler, so that
    // none can end the tool between the two.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    descriptor_ = mkostemp(temporary_.data(), O_CLOEXEC);
    const int error = errno;
    if (descriptor_ >= 0)
        setPendingTemporary(temporary_);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (descriptor_ < 0)
        throw ToolError(path + ": cannot create a file in " + folder.string() + ": " + reason(error));
    // mkstemp makes the file private: give it the mode the replaced file had,
    // or the one a new file gets.
    if (exists) {
        if (fchown(descriptor_, status.st_uid, status.st_gid) != 0) {
            // Only the owner's own files can be given away; the new file is
            // then the user's, as with any editor's save.
        }
        fchmod(descriptor_, status.st_mode & 07777);
    } else {
        fchmod(descriptor_, creationMode());
    }
}

OutputFile::~OutputFile()
{
    if (descriptor_ >= 0)
        close(descriptor_);
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporaryPending = 0;
    }
}

void OutputFile::write(const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t put = ::write(descriptor_, at, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw ToolError(path_ + ": write error: " + reason(put < 0 ? errno : EIO));
        at += put;
        size -= size_t(put);
    }
}

void OutputFile::writeAt(uint64_t offset, const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t put = pwrite(descriptor_, at, size, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw ToolError(path_ + ": write error: " + reason(put < 0 ? errno : EIO));
        at += put;
        offset += uint64_t(put);
        size -= size_t(put);
    }
}

void OutputFile::readAt(uint64_t offset, void* bytes, size_t size)
{
    std::memset(bytes, 0, size);
    char* at = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t got = pread(descriptor_, at, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ToolError(path_ + ": read error: " + reason(errno));
        if (got == 0)
            return; // past the end: nothing written there yet
        at += got;
        offset += uint64_t(got);
        size -= size_t(got);
    }
}

void OutputFile::finish()
{
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0)
        throw ToolError(path_ + ": write error: " + reason(errno));
    if (temporary_.empty())
        return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw ToolError(path_ + ": cannot write: " + reason(errno));
    temporary_.clear();
    temporaryPending = 0;
}

// ---- .qtx files -----------------------------------------------------------------

QtxFileFacts inspectQtx(const std::string& path)
{
    InputFile input(path, Opening::WithoutWaiting);
    QtxFileFacts facts;
    if (!S_ISREG(input.status().st_mode)) {
        facts.notAFile = kindOf(input.status().st_mode);
        return facts;
    }
    facts.fileBytes = int64_t(input.status().st_size);
    if (qtxHoldsHeader(facts.fileBytes))
        facts.headerBytes = input.read(facts.header, sizeof facts.header);
    return facts;
}

Image readQtx(InputFile& input)
{
    // The pixels are taken as they come, never reserved for what a header
    // merely claims: what a regular file holds can be reserved at once.
    const std::string& path = input.path();
    uint8_t bytes[QTX_HEADER_BYTES] = {};
    const size_t headerBytes = input.read(bytes, sizeof bytes);
    if (headerBytes < sizeof bytes)
        throw ToolError(path + ": not a complete .qtx file: it ends inside its 5-byte header (" +
                        std::to_string(headerBytes) + " bytes)");
    const QtxHeader header = decodeQtxHeader(bytes);
    const std::string shape = std::to_string(header.width) + " x " + std::to_string(header.height);
    if (header.sizeWraps)
        throw ToolError(path + ": " + shape + " pixels need " + std::to_string(header.trueBytes) +
                        " bytes, more than a 32-bit size holds: the program refuses it");
    Image image;
    if (S_ISREG(input.status().st_mode) && input.status().st_size > QTX_HEADER_BYTES)
        image.pixels.reserve(
            size_t(std::min<uint64_t>(header.pixelBytes, uint64_t(input.status().st_size) - QTX_HEADER_BYTES)));
    std::vector<uint8_t> chunk(1 << 16);
    while (image.pixels.size() < header.pixelBytes) {
        const size_t want = std::min<size_t>(chunk.size(), header.pixelBytes - image.pixels.size());
        const size_t got = input.read(chunk.data(), want);
        image.pixels.insert(image.pixels.end(), chunk.begin(), chunk.begin() + long(got));
        if (got < want)
            throw ToolError(path + ": truncated: " + shape + (header.alpha ? " RGBA" : " RGB") + " needs " +
                            std::to_string(header.pixelBytes) + " pixel bytes, the file holds " +
                            std::to_string(image.pixels.size()));
    }
    image.width = int(header.width);
    image.height = int(header.height);
    image.channels = int(header.bytesPerPixel);
    return image;
}

Image readQtx(const std::string& path)
{
    InputFile input(path);
    return readQtx(input);
}

void writeQtx(const std::string& path, const Image& image)
{
    if (image.width < 0 || uint32_t(image.width) > QTX_MAX_SIDE || image.height < 0 ||
        uint32_t(image.height) > QTX_MAX_SIDE)
        throw ToolError(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                        " is too large for a .qtx file (at most 65535 x 65535)");
    OutputFile output(path, nullptr);
    const std::vector<uint8_t> header = qtxHeader(uint32_t(image.width), uint32_t(image.height), image.channels);
    output.write(header.data(), header.size());
    output.write(image.pixels.data(), image.pixels.size());
    output.finish();
}
