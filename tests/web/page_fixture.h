// The fixture of the page's tests (page_test.cpp, devices_test.cpp,
// resilience_test.cpp): the page driver in Chromium, or in another browser
// by start, with the waits a person's use of the page needs, each read from
// the canvas or the page.
#pragma once

#include "testkit/page.h"
#include "testkit/screens.h"
#include "tests/support/picture_checks.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace pagetest {

using namespace std::chrono_literals;

// Generous, for a loaded machine; none of these waits is measured.
constexpr auto screenTimeout = 60s;

class Page : public testing::Test {
protected:
    void SetUp() override { start(PageBrowser::chromium); }

    void start(PageBrowser browser)
    {
        std::string why;
        ASSERT_TRUE(startDriver(&driver, &why, browser)) << why;
    }

    void TearDown() override { stopDriver(&driver); }

    void open(const std::string& hidden = "")
    {
        ASSERT_EQ(ask(&driver, "open " ORVANEL_WEB_DIR " " + hidden), "ok");
    }

    // Reads the canvas until `matches` holds for it, or the timeout.
    template <typename Matches>
    RgbImage awaitCanvas(Matches matches)
    {
        return pollUntil([&] { return canvasPicture(&driver); }, matches, screenTimeout);
    }

    // Waits until the canvas shows the reference; fails, saving what it saw, when it never does.
    RgbImage awaitScreen(const RgbImage& reference, const std::string& name)
    {
        RgbImage shown = awaitCanvas([&](const RgbImage& p) { return meanDifference(p, reference) < 1.0; });
        EXPECT_LT(meanDifference(shown, reference), 1.0) << name << " seen in " << savePicture(shown, "web-" + name);
        return shown;
    }

    // Waits for the page's answer to `line` to be `expected`; the last answer.
    std::string awaitReply(const std::string& line, const std::string& expected)
    {
        return pollUntil([&] { return ask(&driver, line); }, [&](const std::string& reply) { return reply == expected; },
                         screenTimeout);
    }

    // Waits until a screen reader is given `words`: the live region says
    // them and the canvas's name ends with them.
    void expectHeard(const std::string& words)
    {
        auto given = [&](const std::string& reply) {
            const size_t bar = reply.rfind('|');
            return bar != std::string::npos && reply.substr(bar + 1) == words && bar >= words.size() + 2 &&
                   reply.compare(bar - words.size() - 2, words.size() + 2, ": " + words) == 0;
        };
        const std::string reply = pollUntil([&] { return ask(&driver, "heard"); }, given, screenTimeout);
        EXPECT_TRUE(given(reply)) << "heard \"" << reply << "\", not \"" << words << "\"";
    }

    // Whether the page's value of `expression` is true.
    bool pageHolds(const std::string& expression) { return ask(&driver, "eval " + expression) == "true"; }

    // A key held for a few frames, as a person types it, or `held` long.
    void type(const std::string& code, std::chrono::milliseconds held = 100ms)
    {
        ASSERT_EQ(ask(&driver, "down " + code), "ok");
        std::this_thread::sleep_for(held);
        ASSERT_EQ(ask(&driver, "up " + code), "ok");
    }

    // The on-screen key for `code` pressed with a finger for a few frames, or `held` long.
    void tap(const std::string& code, std::chrono::milliseconds held = 100ms)
    {
        ASSERT_EQ(ask(&driver, "touch " + code), "ok");
        std::this_thread::sleep_for(held);
        ASSERT_EQ(ask(&driver, "lift"), "ok");
    }

    PageDriver driver;
};

} // namespace pagetest
