// The page in headless Chromium, or in Firefox in a window on a private
// Xvfb, driven through testkit/driver.cjs as a child process: shared by the
// web tests and the page's benchmarks.
#pragma once

#include "testkit/xdrive.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The browsers the page is driven in.
enum class PageBrowser { chromium, firefox };

struct PageDriver {
    pid_t pid = -1;
    XSession display; // Firefox's private X server; none for Chromium
    int commands = -1; // to the driver's standard input
    int replies = -1;  // from its standard output
    std::string pending; // reply bytes read past the last line
};

// Starts the driver (node, the driver script, the node modules folder and
// the browser as configured), for Firefox on an Xvfb of its own; false,
// with the reason in *why, when it cannot.
bool startDriver(PageDriver* driver, std::string* why, PageBrowser browser = PageBrowser::chromium);

// Ends the browser, the driver and its X server.
void stopDriver(PageDriver* driver);

// Sends one command line; its reply line ("error: ..." on failure).
std::string ask(PageDriver* driver, const std::string& line);

// The canvas as the page shows it (an empty picture when it cannot be read).
RgbImage canvasPicture(PageDriver* driver);

// The numbers in the page's value of `expression` (a list of numbers, or
// one); none when the page has no such value.
std::vector<double> pageNumbers(PageDriver* driver, const std::string& expression);

// The page's clock at the program's buffer swaps so far (the latest few
// thousand); none before the program has started.
std::vector<double> swapTimes(PageDriver* driver);

// Waits until the program has swapped `count` buffers, at most
// timeoutSeconds; the swap times then.
std::vector<double> awaitSwaps(PageDriver* driver, size_t count, double timeoutSeconds);
