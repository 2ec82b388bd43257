// Fixed-length text arguments: trimming of inputs (per revision) and
// blank-padding of outputs into caller buffers of declared length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// Cuts trailing bytes 0x00-0x20, and 0x80-0xFF too where the revision in
// force says so.
std::string_view trim_arg(std::string_view text);
// Cuts trailing bytes 0x00-0x20 only.
std::string_view trim_blanks(std::string_view text);
// Copies text into buf[0..len), blank-padded; returns false when it was cut.
bool pad_out(char* buf, std::size_t len, std::string_view text);
// Puts the trimmed text argument into buf[0..len), blank-padded, for a routine
// that then works on the buffer in place; text may lie inside buf. False (buf
// untouched) when the trimmed text is longer than len.
bool stage_arg(char* buf, std::size_t len, std::string_view text);

}  // namespace support
