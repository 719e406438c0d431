// The qtx command-line tool, run as a separate process, and its files:
// outputs written where they point and with the right modes, inputs read
// once as streams, the memory a lying header costs, no temporary file left
// by a signal that ends the tool, and no write-protected file replaced.
#include "tests/support/png.h"
#include "tests/support/qtxtool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Where outputs go ---------------------------------------------------------

TEST_F(QtxTool, OutputsAreWrittenWhereTheyPointAndNeverReplaceLinksDevicesOrFifos)
{
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/null")) << "the test writes through a link to /dev/null";
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/full")) << "the test writes through a link to /dev/full";
    const std::vector<uint8_t> qtx = qtxBytes(2, 1, 0, {1, 2, 3, 4, 5, 6});
    writeFile(path("in.qtx"), qtx);
    ASSERT_EQ(runQtx("to-png " + path("in.qtx") + " " + path("in.png")).status, 0);
    const std::vector<uint8_t> png = readBytes(path("in.png"));

    struct Command {
        const char* name;
        const char* input;
        const std::vector<uint8_t>& output; // what a good run writes
    };
    const std::vector<Command> commands = {{"to-png", "in.qtx", png}, {"from-png", "in.png", qtx}};
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const std::string input = path(command.input);
        const std::string run = std::string(command.name) + " " + input + " ";

        // A link to a file: the file takes the output, the link stays.
        writeFile(path("target"), {9});
        std::filesystem::create_symlink("target", path("link"));
        ToolRun result = runQtx(run + path("link"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
        EXPECT_EQ(readBytes(path("target")), command.output);
        // A link to nothing yet: the file it names is made.
        std::filesystem::remove(path("target"));
        result = runQtx(run + path("link"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
        EXPECT_EQ(readBytes(path("target")), command.output);
        std::filesystem::remove(path("link"));
        std::filesystem::remove(path("target"));

        // A link to a character device: written into, the link and the
        // device stay; a full one says why it failed.
        std::filesystem::create_symlink("/dev/null", path("null"));
        result = runQtx(run + path("null"));
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("null")));
        std::filesystem::create_symlink("/dev/full", path("full"));
        result = runQtx(run + path("full"));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(path("full") + ": write error: " + std::strerror(ENOSPC)), std::string::npos)
            << result.output;
        EXPECT_TRUE(std::filesystem::is_symlink(path("full")));
        std::filesystem::remove(path("null"));
        std::filesystem::remove(path("full"));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

        // A FIFO: its reader gets the bytes, and it stays a FIFO. The test's
        // end is open before the tool starts, and what the tool writes fits
        // in the pipe's buffer, so that neither side waits for the other.
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0) << std::strerror(errno);
        const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        result = runQtx(run + path("fifo"));
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<uint8_t> received(4096);
        const ssize_t got = read(reader, received.data(), received.size());
        received.resize(size_t(std::max<ssize_t>(got, 0)));
        close(reader);
        EXPECT_EQ(received, command.output);
        EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));
        std::filesystem::remove(path("fifo"));

        // The input itself, by name or through a link, and a folder.
        std::filesystem::create_symlink(command.input, path("same"));
        for (const std::string& same : {input, path("same")}) {
            result = runQtx(run + same);
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(same + " is also the input"), std::string::npos) << result.output;
        }
        std::filesystem::remove(path("same"));
        EXPECT_EQ(readBytes(input), command.input == std::string("in.qtx") ? qtx : png);
        result = runQtx(run + folder);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(folder + ": cannot write: it is a folder"), std::string::npos) << result.output;

        EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.png", "in.qtx"}));
    }
}

TEST_F(QtxTool, ANewOutputFollowsTheUmaskAndAReplacedOneKeepsItsMode)
{
    writeFile(path("in.qtx"), qtxBytes(1, 1, 0, {1, 2, 3}));
    struct Case {
        const char* umask;
        int oldMode; // -1: no file before
        int mode;
    };
    const std::vector<Case> cases = {{"022", -1, 0644}, {"077", -1, 0600}, {"002", -1, 0664},
                                     {"077", 0604, 0604}, {"022", 0660, 0660}, {"000", 0640, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.umask + " old mode " + std::to_string(c.oldMode));
        std::filesystem::remove(path("out.png"));
        if (c.oldMode >= 0) {
            writeFile(path("out.png"), {1});
            ASSERT_EQ(chmod(path("out.png").c_str(), mode_t(c.oldMode)), 0);
        }
        const ToolRun run =
            runShell(std::string("umask ") + c.umask + "; \"$QTX\" to-png " + path("in.qtx") + " " + path("out.png"));
        ASSERT_EQ(run.status, 0) << run.output;
        struct stat status;
        ASSERT_EQ(stat(path("out.png").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode_t(c.mode));
    }
}

// ---- Streams --------------------------------------------------------------------

TEST_F(QtxTool, InputsAreReadOnceAsStreams)
{
    const std::vector<uint8_t> qtx = qtxBytes(3, 2, 1, std::vector<uint8_t>(24, 77));
    writeFile(path("in.qtx"), qtx);
    ASSERT_EQ(runQtx("to-png " + path("in.qtx") + " " + path("in.png")).status, 0);

    // Each input through a pipe, as <(cat FILE) gives it.
    ToolRun run = runShell("cat " + path("in.qtx") + " | \"$QTX\" to-png /dev/stdin " + path("piped.png"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readBytes(path("piped.png")), readBytes(path("in.png")));
    run = runShell("cat " + path("in.png") + " | \"$QTX\" from-png /dev/stdin " + path("piped.qtx"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(readBytes(path("piped.qtx")), qtx);

    // info judges as the program does, which reads regular files only: a
    // stream is refused at once and left whole to the next reader.
    std::vector<uint8_t> trailing = qtx;
    trailing.resize(qtx.size() + 1000, 5);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> streams = {
        {"exact", qtx},
        {"trailing bytes", trailing},
        {"cut short", std::vector<uint8_t>(qtx.begin(), qtx.end() - 1)},
        {"overflowing", qtxBytes(65535, 65535, 1, std::vector<uint8_t>(1000))},
    };
    for (const auto& [what, bytes] : streams) {
        SCOPED_TRACE(what);
        writeFile(path("stream"), bytes);
        run = runShell("cat " + path("stream") + " | { \"$QTX\" info /dev/stdin; echo \"status $?\"; wc -c; }");
        EXPECT_NE(run.output.find("a FIFO, not a regular file"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("status 1\n" + std::to_string(bytes.size()) + "\n"), std::string::npos)
            << "the stream was not left whole (" << bytes.size() << " bytes):\n"
            << run.output;
    }
    // An endless stream of zeros is a device, refused unread.
    run = runShell("timeout 60 \"$QTX\" info /dev/zero");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("a character device, not a regular file"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("complete:    yes"), std::string::npos) << run.output;
}

// ---- Memory and signals -----------------------------------------------------------

TEST_F(QtxTool, AFewBytesClaimingAHugePictureCostAFewMegabytes)
{
    // Under a cap on what the tool can reserve; a sanitizer's runtime maps
    // terabytes of shadow memory, so there the allocator's own cap is used.
#if defined(__SANITIZE_ADDRESS__)
    const std::string cap = "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=16:allocator_may_return_null=1\" ";
#else
    const std::string cap = "ulimit -v 65536; ";
#endif
    std::vector<uint8_t> longChunk = pngStart(16, 16, 8, 6, false);
    // A text chunk claiming 2 GiB, then the end of the file.
    putBigEndian(longChunk, 0x7FFFFFF0);
    longChunk.insert(longChunk.end(), {'z', 'T', 'X', 't', 'a', 0, 0, 'x', 'x'});
    std::vector<uint8_t> longData = pngStart(16, 16, 8, 6, false);
    putBigEndian(longData, 0x7FFFFFF0);
    longData.insert(longData.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        const char* complaint;
    };
    const std::vector<Case> cases = {
        {"65535 x 16383 RGBA, the largest a .qtx holds", pngClaiming(65535, 16383), "image data"},
        {"the same, interlaced", pngClaiming(65535, 16383, true), "image data"},
        {"16383 x 65535 RGBA", pngClaiming(16383, 65535), "image data"},
        {"65535 x 65535 RGBA", pngClaiming(65535, 65535), "32-bit"},
        {"a text chunk of 2 GiB", longChunk, "truncated or damaged"},
        {"a data chunk of 2 GiB", longData, "truncated or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.png.size(), 100u);
        writeFile(path("in.png"), c.png);
        for (const std::string& output : {path("out.qtx"), stdoutLink() + " >/dev/null"}) {
            SCOPED_TRACE(output);
            const ToolRun run = runShell(cap + "\"$QTX\" from-png " + path("in.png") + " " + output);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("qtx: " + path("in.png") + ": "), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.complaint), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("alloc"), std::string::npos) << run.output;
            EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.png", "stdout"}));
        }
    }
}

// Every signal whose default action ends a process, each found by letting
// it end a child of the test's own.
std::vector<int> signalsThatEndAProcess()
{
    std::vector<int> fatal;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        const pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return fatal;
        }
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // The C library keeps a few signals of its own, which it refuses.
            if (std::signal(signal, SIG_DFL) == SIG_ERR)
                _exit(2);
            raise(signal);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (WIFSIGNALED(status) && WTERMSIG(status) == signal) {
            fatal.push_back(signal);
        }
    }
    return fatal;
}

TEST_F(QtxTool, ASignalThatEndsTheToolLeavesNoTemporaryFile)
{
    std::vector<int> fatal = signalsThatEndAProcess();
    ASSERT_GT(fatal.size(), 20u) << "too few signals end a process here";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer takes the faults itself, and the tool leaves a handler it
    // finds in place.
    std::erase_if(fatal, [](int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE; });
#endif
    struct Case {
        int signal;
        bool ignored; // at the tool's start, as nohup leaves SIGHUP and a background job SIGINT
    };
    std::vector<Case> cases = {{SIGHUP, true}, {SIGINT, true}};
    for (const int signal : fatal)
        cases.push_back({signal, false});

    // The PNG comes through a FIFO held open by the test: the tool has made
    // its temporary output and waits for the rest of the rows.
    std::vector<std::vector<uint8_t>> rows(64, std::vector<uint8_t>(64 * 3, 200));
    const std::vector<uint8_t> png = pngBytes({64, 64, 8, 2, rows});
    ASSERT_EQ(mkfifo(path("in.png").c_str(), 0600), 0) << std::strerror(errno);
    // A tool that died at a signal it should have ignored is not written to.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : ""));
        const pid_t tool = fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            // Every signal at its default and none blocked, as a terminal
            // starts a command, but the one the row ignores; and no core.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int signal : fatal)
                std::signal(signal, SIG_DFL);
            if (c.ignored)
                std::signal(c.signal, SIG_IGN);
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            execl(QTX.c_str(), "qtx", "from-png", path("in.png").c_str(), path("out.qtx").c_str(), nullptr);
            _exit(127);
        }
        const int fifo = open(path("in.png").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0) << std::strerror(errno);
        ASSERT_EQ(write(fifo, png.data(), png.size() / 2), ssize_t(png.size() / 2));
        // Wait for the temporary file while the tool runs; a tool that holds
        // back its output until the input ends never makes one, and is given
        // up on after a generous while.
        bool temporary = false;
        bool ended = false;
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!temporary && !ended && std::chrono::steady_clock::now() < giveUp) {
            ended = waitpid(tool, &status, WNOHANG) == tool;
            for (const std::string& name : filesIn(folder))
                temporary = temporary || name.rfind(".out.qtx.tmp-", 0) == 0;
            if (!temporary)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(temporary) << (ended ? "the tool ended" : "the tool still waits")
                               << " without a temporary file for its output";
        if (!ended) {
            kill(tool, c.signal);
            // An ignored signal changes nothing: the rest comes, and the tool
            // writes its output whole.
            if (c.ignored) {
                EXPECT_EQ(write(fifo, png.data() + png.size() / 2, png.size() - png.size() / 2),
                          ssize_t(png.size() - png.size() / 2));
            }
            close(fifo);
            ASSERT_EQ(waitpid(tool, &status, 0), tool);
        } else {
            close(fifo);
        }
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.png", "out.qtx"}));
            std::filesystem::remove(path("out.qtx"));
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{"in.png"});
        }
        // What one row left is not the next one's.
        for (const std::string& name : filesIn(folder))
            if (name != "in.png")
                std::filesystem::remove(path(name));
    }
    std::signal(SIGPIPE, oldPipe);
}

// ---- Write-protected outputs ----------------------------------------------------

// Like cp, the tool replaces only a file its user may write to, though the
// rename it replaces it with asks only the folder: both are run on the same
// files, as a user whom the permissions bind (nobody, when the test is root).
TEST_F(QtxTool, AWriteProtectedOutputIsRefusedAsCpRefusesIt)
{
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (root) {
        ASSERT_EQ(chown(folder.c_str(), user, group), 0) << std::strerror(errno);
    }
    writeFile(path("in.qtx"), qtxBytes(1, 1, 0, {1, 2, 3}));
    ASSERT_EQ(runQtx("to-png " + path("in.qtx") + " " + path("in.png")).status, 0);

    struct Case {
        const char* what;
        mode_t mode;
        bool others; // owned by another user (root), so made only when the test is root
        bool byRoot; // written by root itself
        bool replaced;
    };
    std::vector<Case> cases = {
        {"one's own file", 0644, false, false, true},
        {"one's own write-protected file", 0444, false, false, false},
        {"one's own file that no one may touch", 0000, false, false, false},
    };
    if (root)
        cases.insert(cases.end(), {{"another user's file, readable", 0644, true, false, false},
                                   {"another user's file, writable by all", 0666, true, false, true},
                                   {"a write-protected file, for root", 0444, false, true, true}});
    const std::vector<uint8_t> old = {1, 2, 3};
    for (const Case& c : cases) {
        for (const char* command : {"to-png in.qtx", "from-png in.png"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            for (const char* name : {"out", "twin"}) {
                writeFile(path(name), old);
                if (root) {
                    ASSERT_EQ(chown(path(name).c_str(), c.others ? 0 : user, c.others ? 0 : group), 0);
                }
                ASSERT_EQ(chmod(path(name).c_str(), c.mode), 0);
            }
            const std::string as = c.byRoot ? "" : asUser;
            const std::string line = std::string(command);
            const std::string input = path(line.substr(line.find(' ') + 1));
            const ToolRun tool =
                runShell(as + "\"$QTX\" " + line.substr(0, line.find(' ')) + " " + input + " " + path("out"));
            const ToolRun cp = runShell(as + "cp " + input + " " + path("twin"));
            EXPECT_EQ(tool.status == 0, cp.status == 0) << "qtx:\n" << tool.output << "cp:\n" << cp.output;
            EXPECT_EQ(tool.status == 0, c.replaced) << tool.output;
            struct stat status;
            ASSERT_EQ(stat(path("out").c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, c.mode);
            if (!c.replaced) {
                EXPECT_EQ(tool.status, 1);
                EXPECT_NE(tool.output.find(path("out") + ": cannot write: it is write-protected"), std::string::npos)
                    << tool.output;
                EXPECT_EQ(readBytes(path("out")), old);
            } else {
                EXPECT_NE(readBytes(path("out")), old);
            }
            std::filesystem::remove(path("out"));
            std::filesystem::remove(path("twin"));
            EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.png", "in.qtx"}));
        }
    }
}

} // namespace
