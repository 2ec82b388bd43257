/*
 * Turns loop progress into a star count and redraws the bar only when that count exceeds the one
 * remembered from the previous call.
 */
#include "support/progress.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/console.h"

namespace support {

namespace {
int g_stars = 0;
}

void progress_bar(int total, int current) {
    std::int64_t t = total < 1 ? 1 : total;
    // The 64-bit product cannot overflow for int input. For example, 50 of 200 gives 1500 / 200 =
    // 7 stars.
    std::int64_t k = std::llabs(static_cast<std::int64_t>(current) * 30 / t);
    if (k > 30) k = 30;
    if (current == 0) {
        console_write("\r 10-20-30-40-50-60-70-80-90-100%\n\n");
        g_stars = 0;
    }
    if (k > g_stars) {
        std::string bar = "\r ";
        bar.append(static_cast<std::size_t>(k), '*');
        bar.push_back('\r');
        console_write(bar);
        if (k == 30)
            console_write("\n\n");
        else
            console_flush();
    }
    // Also stored when smaller, so a bar that fell back can grow again.
    g_stars = static_cast<int>(k);
}

void progress_end() {
    console_write("\r");
    console_flush();
}

void clear_screen() {
    console_write("\033[H\033[2J");
    console_flush();
}

void progress_reset() { g_stars = 0; }

}  // namespace support
