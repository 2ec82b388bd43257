// Revision profile: which program's revision of the support routines is in
// force. Each program's main selects it once, before any other call; the
// routines that differ between revisions ask the predicates below.
#pragma once

namespace support {

enum class Revision {
    passlink33,  // newest; the default
    passlink32,
    drapeline,
    passlink31,
    passlink30,
    steepscan,
    steepchain,
};

void select_revision(Revision r);
Revision revision();

// Trailing bytes 0x80-0xFF are cut like blanks from text arguments.
bool cuts_high_bytes();
// Tool-path names written whole with $TMP for N below 1 (the early programs);
// otherwise N mod 10000 with the .<N/10000> suffix from 10000 on.
bool whole_toolpath_numbers();
// The early programs (drapeline, passlink31/30, steepscan, steepchain).
bool early_program();
// Older message texts of the support routines (every program but passlink33).
bool older_messages();
// crenom_number takes the first "outil" anywhere in the path (passlink32).
bool first_outil_number();
// The older lock-file form (empty lock file, access time, no pause).
bool old_lock_files();
// Record files cut trailing bytes 0x80-0xFF like blanks from stored strings,
// direct-file names and layouts (passlink32, drapeline, passlink31/30).
bool record_text_cuts_high();

}  // namespace support
