// Console of the calculators: one column tracker shared by every writer of
// the standard output, the orderly stop, the pause, and the stop after a
// file or arithmetic error that no caller handles.
#pragma once

#include <string_view>

namespace support {

// Writes the bytes to the standard output as they stand and records whether
// the console line in progress holds anything (bytes after the last '\n').
void console_write(std::string_view bytes);
// Writes one whole line: a line end first when a line is in progress, then
// the text and '\n'.
void console_line(std::string_view text);
// Ends a line in progress, if any.
void console_newline_if_pending();
// True when bytes have been written since the last '\n'.
bool console_line_pending();
// Flushes the standard output.
void console_flush();

// Orderly stop: "Stop - Program terminated." on a line of its own, the exit
// handlers (open segmented files get their end mark), exit status 0.
[[noreturn]] void orderly_stop();

// The pause: a prompt line, then one console line (at most 128 characters)
// is read and ignored. Returns at once at end of input.
void console_pause();

// Error numbers of the file layer, for the stop below.
enum RuntimeError : int {
    RTE_OPEN_MISSING = 6001,
    RTE_BAD_FIRST_BYTE = 6002,
    RTE_BAD_LEAD_BYTE = 6003,
    RTE_BAD_TRAIL_BYTE = 6004,
    RTE_SHORT_RECORD = 6005,
    RTE_BAD_RECORD_NUMBER = 6006,
    RTE_END_OF_FILE = 6007,
    RTE_WRITE_FAILED = 6008,
    RTE_BAD_VALUE = 6009,
    RTE_BAD_REPEAT = 6010,
    RTE_READ_FAILED = 6011,
    RTE_NOT_OPEN = 6012,
    RTE_ARITHMETIC = 6100,
};

// Stop after an error no caller takes as a status: an empty line, then
// "run-time error F6001: <operation>(<where>)" and "- <message>" on the error
// output; exit status 1. kind is 'F' for file errors, 'M' for arithmetic.
[[noreturn]] void runtime_error_stop(char kind, int number, std::string_view operation, std::string_view where,
                                     std::string_view message);

}  // namespace support
