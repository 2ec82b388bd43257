// Identification buffer: 80 blank-padded characters naming what runs. The
// main routine writes the program's line; some library modules overwrite it
// on entry so that an error report names the module that ran last.
#pragma once

#include <string>
#include <string_view>

namespace support {

constexpr int IDENT_LEN = 80;

// Replaces the buffer by the text, cut or blank-padded to 80 characters.
void ident_set(std::string_view text);
// The whole 80 characters.
std::string_view ident_buffer();
// The buffer without its trailing blanks.
std::string ident_trimmed();

}  // namespace support
