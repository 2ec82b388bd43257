// Direct record files: fixed-length typed records addressed by number. The
// caller gives the layout as a text such as "2I,7R" (items of an optional
// count of at most 3 digits and a letter L C W I R D); the file stores it once
// as a descriptor ("002I 007R ", runs of one letter merged) after the header,
// then record 0 (128 untyped bytes), then records 1.. of the record length.
// Modes: 1 read; 2 create anew; 3 update (append) or create when missing.
#pragma once

#include <string>
#include <string_view>

#include "support/recunits.h"

namespace support {

// Builds the descriptor and record length of a layout text. 0 or ERR_SYNTAX.
int fbd_make_descriptor(std::string_view layout, std::string& descriptor, int& record_length);

// Opens a direct record file by its name (no expansion).
void fbopen_direct(int& unit, std::string_view name, int mode, std::string_view layout, int& status);
// The same after expanding the name (variables, path lists).
void wfbopend(int& unit, std::string_view name, int mode, std::string_view layout, int& status);

int fbd_read_header(fb_unit_record& u);
int fbd_new_header(fb_unit_record& u);

}  // namespace support
