/*
 * Runs a web page in a real browser by way of a Node child process, and talks to it over two
 * pipes. startDriver must succeed first; after that each request is one line written to the
 * child's input, and ask blocks until one line comes back. The picture, number and swap functions
 * are built on ask and turn its text into values, with an empty result for an error reply.
 * stopDriver ends the child and then the display that Firefox's window needs.
 */
#include "testkit/page.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <fcntl.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Padding and line ends land here too, and fromBase64 skips them.
    return -1;
}

std::vector<uint8_t> fromBase64(const std::string& text)
{
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int value = base64Value(c);
        if (value < 0)
            continue;
        // Six bits come in per character, and a byte goes out once eight are waiting. "TWE=" is
        // 19, 22, 4: after two characters 12 bits are held, 77 goes out and 4 bits stay; the third
        // makes 10, 97 goes out, and the 2 left over are dropped.
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

} // namespace

bool startDriver(PageDriver* driver, std::string* why, PageBrowser browser)
{
    const bool firefox = browser == PageBrowser::firefox;
    const char* program = firefox ? ORVANEL_FIREFOX : ORVANEL_CHROMIUM;
    if (access(ORVANEL_WEB_DIR "/orvanel.wasm", R_OK) != 0) {
        *why = "the page is not built in " ORVANEL_WEB_DIR " (the build makes it when Debian's emscripten is installed)";
        return false;
    }
    if (access(ORVANEL_NODE, X_OK) != 0) {
        *why = "no node at " ORVANEL_NODE " (Debian's package nodejs)";
        return false;
    }
    if (access(program, X_OK) != 0) {
        *why = std::string("no browser at ") + program + (firefox ? " (Debian's package firefox-esr)" : " (Debian's package chromium)");
        return false;
    }
    if (access(ORVANEL_NODE_MODULES "/puppeteer-core/package.json", R_OK) != 0) {
        *why = "puppeteer-core is not installed in " ORVANEL_NODE_MODULES " (the build's web_node target runs npm ci)";
        return false;
    }
    // Firefox's headless mode may give the page no WebGL: it gets a window.
    if (firefox && !startXvfb(&driver->display)) {
        *why = "Xvfb did not start for Firefox's window (Debian's package xvfb)";
        return false;
    }
    int toDriver[2];
    int fromDriver[2];
    // Close-on-exec keeps these ends out of the driver; the copies that dup2 makes on 0 and 1 do
    // not carry the flag and survive.
    if (pipe2(toDriver, O_CLOEXEC) != 0 || pipe2(fromDriver, O_CLOEXEC) != 0) {
        *why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The driver, and the browser it starts, go with the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would come; the
        // changed parent shows it.
        if (getppid() != parent)
            _exit(127);
        dup2(toDriver[0], 0);
        dup2(fromDriver[1], 1);
        if (firefox)
            setenv("DISPLAY", driver->display.display.c_str(), 1);
        execl(ORVANEL_NODE, ORVANEL_NODE, ORVANEL_DRIVER, ORVANEL_NODE_MODULES, program,
              firefox ? "firefox" : "chromium", nullptr);
        _exit(127);
    }
    close(toDriver[0]);
    // With our own copy of the write end open, read would never see the end of the replies after
    // the driver ends.
    close(fromDriver[1]);
    if (pid < 0) {
        close(toDriver[1]);
        close(fromDriver[0]);
        stopXvfb(&driver->display);
        *why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // Writing to a driver that has ended then fails in writeAll instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
    driver->pid = pid;
    driver->commands = toDriver[1];
    driver->replies = fromDriver[0];
    return true;
}

void stopDriver(PageDriver* driver)
{
    if (driver->pid > 0) {
        ask(driver, "quit");
        close(driver->commands);
        close(driver->replies);
        // The driver closes the browser on quit; a driver that hangs is ended.
        for (int i = 0; i < 100 && waitpid(driver->pid, nullptr, WNOHANG) != driver->pid; ++i)
            usleep(100 * 1000);
        if (kill(driver->pid, SIGKILL) == 0)
            waitpid(driver->pid, nullptr, 0);
        driver->pid = -1;
    }
    stopXvfb(&driver->display);
}

std::string ask(PageDriver* driver, const std::string& line)
{
    if (driver->pid <= 0 || !writeAll(driver->commands, line + "\n"))
        return "error: the driver is not running";
    for (;;) {
        // Bytes after the newline stay in pending for the next call: from "ok", a newline and
        // "12", this answers "ok" and keeps "12".
        const size_t end = driver->pending.find('\n');
        if (end != std::string::npos) {
            std::string reply = driver->pending.substr(0, end);
            driver->pending.erase(0, end + 1);
            return reply;
        }
        char buffer[65536];
        const ssize_t got = read(driver->replies, buffer, sizeof(buffer));
        if (got <= 0)
            return "error: the driver ended";
        driver->pending.append(buffer, size_t(got));
    }
}

RgbImage canvasPicture(PageDriver* driver)
{
    const std::string reply = ask(driver, "pixels");
    int width = 0;
    int height = 0;
    char space = 0;
    // An error reply fails at the first number; the third conversion makes sure that something
    // follows the height.
    if (std::sscanf(reply.c_str(), "%d %d%c", &width, &height, &space) != 3)
        return {};
    // In "640 480 AAAA" the second space is at 7, so the data starts at 8.
    const size_t data = reply.find(' ', reply.find(' ') + 1);
    RgbImage picture{width, height, fromBase64(reply.substr(data + 1))};
    if (picture.pixels.size() != size_t(width) * size_t(height) * 3)
        return {};
    return picture;
}

std::vector<double> pageNumbers(PageDriver* driver, const std::string& expression)
{
    std::string json = ask(driver, "eval " + expression);
    if (json.rfind("error:", 0) == 0)
        return {};
    // Nested lists come out flat, "[1,[2,3]]" as 1, 2, 3; reading stops at the first item that is
    // not a number.
    for (char& c : json)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream in(json);
    std::vector<double> values;
    for (double value = 0; in >> value;)
        values.push_back(value);
    return values;
}

std::vector<double> swapTimes(PageDriver* driver)
{
    return pageNumbers(driver, "Module.swapTimes ? Module.swapTimes() : []");
}

std::vector<double> awaitSwaps(PageDriver* driver, size_t count, double timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::vector<double> swaps = swapTimes(driver);
    while (swaps.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        swaps = swapTimes(driver);
    }
    // May hold fewer than count when the time runs out, so the caller must check the size.
    return swaps;
}
