// Bounded reading of text lines: no reader of the support library holds a
// line longer than the limit; such a line is unreadable input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace support {

// Longest text line accepted, without its end.
constexpr std::size_t TEXT_LINE_MAX = std::size_t{1} << 20;

// The limit in force: TEXT_LINE_MAX unless a test lowered it.
std::size_t text_line_limit();
// Sets the limit for a test (0 restores TEXT_LINE_MAX).
void set_text_line_limit_for_tests(std::size_t limit);

// One line of the stream without its LF and the CR before it: OK, ERR_EOF
// (nothing left), or ERR_READ (a failing read before any byte, or a line
// longer than the limit: the line is left empty, at most limit + 1 bytes
// were held, and the rest of the line stays unread).
int read_text_line(std::FILE* fp, std::string& line);

}  // namespace support
