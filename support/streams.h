// Text streams: a table of 100 byte streams for line-oriented files. Lines
// are written with CR LF and read with their CR and LF bytes stripped,
// whatever the platform's text mode does.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace support {

constexpr int CSTREAM_SLOTS = 100;
constexpr std::size_t CSTREAM_NAME_MAX = 1024;
constexpr std::size_t CSTREAM_LINE_MAX = 1024;

// Open modes (the absolute value is used): 0 read and write an existing
// file, 1 read an existing file, 2 create or truncate, 3 append.
// slot: the slot, or -1. status: 0; -22 (mode 2) or -12 (others) when the
// open fails; -13 for a mode of 4 or more; -1 when every slot is taken (the
// file is closed again); -42 for a name of more than 1024 characters.
void openc(int& slot, const char* name, std::size_t len, int mode, int& status);
void cstream_open(int& slot, const char* name, int mode, int& status);
// Stores an open stream in the first empty slot; -1 when all are taken.
int cstream_add(std::FILE* stream);

// One line into a blank-padded text of len characters (through a buffer of
// 1024 bytes). status: 0, -23 (end of file), -25 (read failure, or a last
// line without its line feed), -42 (line longer than the buffer; the rest
// stays for the next read), -12 (slot not open).
void readc(int slot, char* text, std::size_t len, int& status);
// One line into a NUL-terminated buffer of size bytes; the same statuses.
void cstream_readline(int slot, char* buffer, std::size_t size, int& status);

// The text without its trailing blanks (at most 1024 characters, at least
// one) and CR LF. status: 0, -26 (short write), -12.
void writec(int slot, const char* text, std::size_t len, int& status);
void cstream_writeline(int slot, const char* line, int& status);
// The same on a counted line.
void cstream_writebytes(int slot, std::string_view line, int& status);

// status: 0 (the slot is emptied) or -12.
void closec(int slot, int& status);
void cstream_close(int slot, int& status);

}  // namespace support
