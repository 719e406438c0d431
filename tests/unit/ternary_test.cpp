/*
 * Checks toTernary against listed base-3 strings and against a separate conversion by division,
 * then that its longest result here stays inside the buffer. Each call of convert restarts the
 * counter its callback raises. A count read afterwards therefore belongs to the latest conversion
 * alone.
 */
#include "app/ternary.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

int progressCalls = 0;

void countProgress()
{
    ++progressCalls;
}

std::string convert(int32_t n)
{
    // Room for 19 digits and the terminator, so n must stay below 3^19 = 1162261467.
    char out[20];
    progressCalls = 0;
    char* returned = toTernary(n, out, countProgress);
    EXPECT_EQ(returned, out);
    return out;
}

// An independent base-3 form by division, for comparison only.
std::string referenceTernary(int32_t n)
{
    std::string digits;
    // Remainders come lowest digit first, hence the insertion at the front: 5 gives "2", then
    // "12". Zero or less gives an empty string.
    for (; n > 0; n /= 3)
        digits.insert(digits.begin(), char('0' + n % 3));
    return digits;
}

struct Case {
    int32_t n;
    const char* digits;
    int progressCalls;
};

TEST(Ternary, DigitsAndProgressCalls)
{
    const Case cases[] = {
        {0, "", 0},       {-1, "", 0},       {INT_MIN, "", 0},  {1, "1", 0},        {2, "2", 0},
        {3, "10", 1},     {5, "12", 1},      {9, "100", 4},     {21, "210", 9},     {23, "212", 9},
        {24, "220", 10},  {26, "222", 10},   {27, "1000", 10},  {999999999, "2120200200021010000", 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.n), c.digits) << "n = " << c.n;
        EXPECT_EQ(progressCalls, c.progressCalls) << "n = " << c.n;
    }
}

TEST(Ternary, AgreesWithDivisionOverTheEntryRange)
{
    int32_t values[] = {4, 8, 10, 80, 81, 82, 242, 243, 728, 729, 6560, 6561, 12345, 59048, 59049,
                        531440, 531441, 4782968, 4782969, 43046720, 43046721, 123456789, 387420488,
                        387420489, 999999998};
    for (int32_t n : values)
        EXPECT_EQ(convert(n), referenceTernary(n)) << "n = " << n;
    for (int32_t n = 0; n < 2000; ++n)
        ASSERT_EQ(convert(n), referenceTernary(n)) << "n = " << n;
}

TEST(Ternary, NineNinesFillsNineteenDigitsAndTheTerminator)
{
    // Digits fill indexes 0 to 18 and the terminator 19, so index 20 must keep its '#'.
    char out[21];
    std::memset(out, '#', sizeof out);
    toTernary(999999999, out, countProgress);
    EXPECT_EQ(std::strlen(out), 19u);
    EXPECT_EQ(out[20], '#') << "wrote past the 20-character buffer";
}

} // namespace
