#include "app/ternary.h"

char* toTernary(int32_t n, char* out, void (*progress)())
{
    int progressCalls = 0;
    int len = 0;
    while (n > 0) {
        int32_t q = 0;
        int32_t r = n;
        // Division by counting subtractions: the first ten of them drive the
        // calculating screen.
        while (r > 2) {
            ++q;
            r -= 3;
            if (progressCalls < 10) {
                progress();
                ++progressCalls;
            }
        }
        out[len++] = char('0' + r);
        n = q;
    }
    for (int j = 0; j < len / 2; ++j) {
        char c = out[j];
        out[j] = out[len - 1 - j];
        out[len - 1 - j] = c;
    }
    out[len] = '\0';
    return out;
}
