// File units of the calculators' plain files (text, segmented binary,
// direct-access), the sequential opens opensq/ouvseq/openuf with their
// statuses, the free-unit search unilib and the existence test existf.
#pragma once

#include <string>
#include <string_view>

#include "support/directfile.h"
#include "support/freeform.h"
#include "support/segfile.h"

namespace support {

// True when unit u holds an open file.
bool unit_is_open(int u);
// The first unit from 3 upward that is not open.
int unilib();

// The file a unit holds, or null when it holds none of that kind.
TextFile* text_unit(int u);
SegFile* seg_unit(int u);
DirectFile* direct_unit(int u);

// Opens a file on a unit (closing what the unit held); the statuses of the
// file classes, ERR_BADUNIT for a unit below 1.
int open_text_unit(int u, const std::string& path, TextOpen how);
int open_seg_unit(int u, const std::string& path, bool for_writing);
int open_direct_unit(int u, const std::string& path, int record_length, DirectOpen how);
// Closes the unit (and removes its file when asked): 0, or the close status.
int close_unit(int u, bool remove_file = false);

// Opens a formatted sequential text file on the unit: mode 1 read an
// existing file, 2 create or replace, 3 append (created when missing); all
// positioned for their use. status 0, or 1 to 5 (see seqfile.cpp). With a
// negative mode any failure stops the program through errfat; a mode other
// than 1 to 3 in either sign always does.
void opensq(int unit, std::string_view name, int mode, int& status);
void ouvseq(int unit, std::string_view name, int mode, int& status);

// flag 1 when the expanded name designates an existing file, else 0.
void existf(std::string_view name, int& flag);

// Opens an unformatted (segmented) sequential file: mode 2 replaces the file
// and opens it for writing; any other mode opens an existing file for
// reading and opens nothing when it is missing. status: 0 when the file
// existed, ERR_NOFILE when not. A failing open stops the process.
void openuf(int unit, std::string_view name, int mode, int& status);

// For a caller that takes no status: a non-zero status of a file operation
// on the unit ends the process as an unhandled file error (exit status 1).
void io_check(int status, std::string_view operation, int unit);

}  // namespace support
