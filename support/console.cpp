/*
 * Writes to the standard output through one function that remembers whether the current line is
 * unfinished, so that whole-line messages start at the left margin. Output that bypasses
 * console_write is not tracked.
 */
#include "support/console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/process.h"

namespace support {

namespace {
bool g_pending = false;
}

void console_write(std::string_view bytes) {
    if (bytes.empty()) return;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    // "ab\ncd" leaves a line pending, since 3 is below 5; "ab\n" does not, since 3 equals the
    // size.
    size_t nl = bytes.rfind('\n');
    if (nl == std::string_view::npos)
        g_pending = true;
    else
        g_pending = nl + 1 < bytes.size();
}

void console_newline_if_pending() {
    if (g_pending) console_write("\n");
}

void console_line(std::string_view text) {
    console_newline_if_pending();
    // Text and line end go out in one call, which also clears the pending state.
    std::string line(text);
    line.push_back('\n');
    console_write(line);
}

bool console_line_pending() { return g_pending; }

void console_flush() { std::fflush(stdout); }

void orderly_stop() {
    console_line("Stop - Program terminated.");
    std::fflush(stdout);
    process::exit_process(0);
}

void console_pause() {
    console_line(" Enter an empty line to continue.");
    std::fflush(stdout);
    // The line is read and dropped; at end of input there is nothing to wait for.
    std::optional<std::string> line = process::read_line();
    (void)line;
}

void runtime_error_stop(char kind, int number, std::string_view operation, std::string_view where,
                        std::string_view message) {
    // Flushed before the error text, so earlier output comes first when both streams go to one
    // place.
    std::fflush(stdout);
    std::string op(operation), at(where), msg(message);
    std::fprintf(stderr, "\nrun-time error %c%04d: %s(%s)\n- %s\n", kind, number, op.c_str(), at.c_str(), msg.c_str());
    std::fflush(stderr);
    process::exit_process(1);
}

}  // namespace support
