// Record files: the table of record-file units (blocks of 16, one process-
// wide list), the 160-byte file header with its byte-order handling, the
// opening of sequential record files, the closing of a unit and the exit
// handler that closes every unit still open.
//
// Files are written little-endian ("ZQTM" at offset 0). A file whose magic
// reads reversed is big-endian and is read and updated in that order: the
// header integers, record headers and W/I/R/D values are converted as they
// pass; L/C/S bytes never are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace support {

constexpr int FB_HEADER_SIZE = 160;
constexpr int FB_NAME_SIZE = 128;     // name buffer, NUL included
constexpr int FB_DESC_SIZE = 64;      // descriptor buffer, NUL included
constexpr int FB_DESC_MAX = 60;       // 12 runs of 5 characters
constexpr int FB_RECORD0_SIZE = 128;  // record 0 of a direct file
constexpr int FB_RECORD_MAX = 32767;  // record lengths live in 16-bit fields

// Unit flags.
enum : unsigned {
    FB_OPEN = 1,
    FB_SWAPPED = 2,  // the file has the other (big-endian) byte order
    FB_PENDING = 4,  // a record is begun and not yet written
    FB_REPLACE = 8,  // the pending record replaces one in place
};

// Header image, integers in host order. Serialised field by field.
struct fb_file_header {
    unsigned char magic[4] = {'Z', 'Q', 'T', 'M'};  // as on disk
    std::int32_t minus_one = -1;
    std::int32_t last_or_end = 160;  // sequential: last record header; direct: end of data
    std::int32_t records_start = 160;
    std::int32_t count = 0;
    std::int32_t zero = 0;
    char text[128] = {};
    unsigned char one_a = 1;
    unsigned char one_b = 1;
    unsigned char kind = 1;  // 1 sequential, 0 direct
    unsigned char typed = 1;
    unsigned char exit_closed = 0;  // byte 156
    unsigned char spare[3] = {};
};

struct fb_unit_record {
    unsigned char mode = 0;  // 1 read, 2 create, 3 update
    int last_status = 0;
    int* status_ref = nullptr;  // caller's status of the last open or record-level call
    std::FILE* stream = nullptr;
    char name[FB_NAME_SIZE] = {};
    fb_file_header header;
    std::int32_t position = 0;  // where the next transfer starts
    std::int32_t current_record = 0;
    std::int32_t pos_state = 0;                // 0 after read, 1 after write, 2 after seek
    std::int16_t rec_len = 0, rec_prev = 0;    // header of the current record
    std::int16_t next_len = 0, next_prev = 0;  // previous length of the next record
    std::vector<unsigned char> buffer;
    std::size_t cursor = 0;
    std::vector<unsigned char> templ;  // direct: blank record
    char descriptor[FB_DESC_SIZE] = {};
    int desc_cursor = 0;
    int capacity = 0;
    int desc_length = 0;
    char run_letter = 'X';
    int run_count = 0;
    int record_length = 0;
    unsigned flags = 0;
    // Bookkeeping of this implementation.
    int data_end = 0;           // valid bytes of the buffer for gets
    std::int32_t end_pos = -1;  // sequential: offset past the last record (-1 unknown)
    std::int16_t last_len = 0;  // sequential: length of the last record

    bool is_open() const { return flags & FB_OPEN; }
    bool swapped() const { return flags & FB_SWAPPED; }
    bool is_direct() const { return header.kind == 0; }
};

struct fb_unit_block {
    int number = 0;  // the number before its first unit
    fb_unit_record units[16];
    fb_unit_block* next = nullptr;
};

// Unit table.
fb_unit_record* fb_unit(int u);
fb_unit_block* fb_find_block(int number);
int fb_free_unit();
void fbunit(int& unit, int& status);
int fb_close_unit(int u);
void fbclose(int unit, int& status);
void fb_close_all();

// Current unit (the last addressed).
int fb_current_unit();
fb_unit_record* fb_current();
// Makes u current; returns its record (null when it cannot be had).
fb_unit_record* fb_set_current(int u);

// Header.
void fb_write_header(fb_unit_record& u);
int fb_read_header(fb_unit_record& u);
int fb_new_header(fb_unit_record& u);

// Claims a unit for an open: unit 0 takes a free unit; a unit below 1 (or
// one whose block cannot be had) sets ERR_BADUNIT, an open one ERR_UNITBUSY
// (its owner's status variable and the current unit stay as they were);
// either way null. Otherwise the unit is made current and returned.
fb_unit_record* fb_claim_unit(int& unit, int& status);

// Opens a sequential record file; name is a blank-padded text; mode 1 read,
// 2 create, 3 update (append after the last record).
void fbopen_seq(int& unit, std::string_view name, int mode, int& status);

// Stores a failure in the unit's last status and its registered status.
void fb_fail(fb_unit_record& u, int status);

// Start of a record-level call: makes the unit current and registers the
// caller's status; null (ERR_BADUNIT) when there is no such unit.
fb_unit_record* fb_record_call(int unit, int& status);
// The same for a unit that must be open (ERR_NOTOPEN reported, null).
fb_unit_record* fb_open_call(int unit, int& status);

// Byte-order helpers: values in the file's order (big-endian when swapped).
void fb_store16(unsigned char* p, std::int16_t v, bool swapped);
void fb_store32(unsigned char* p, std::int32_t v, bool swapped);
void fb_store64(unsigned char* p, std::int64_t v, bool swapped);
std::int16_t fb_load16(const unsigned char* p, bool swapped);
std::int32_t fb_load32(const unsigned char* p, bool swapped);
std::int64_t fb_load64(const unsigned char* p, bool swapped);

// Stream helpers used by the record layers; they keep position and
// positioning state up to date.
bool fb_seek(fb_unit_record& u, long offset);
bool fb_read_bytes(fb_unit_record& u, void* p, std::size_t n);
bool fb_write_bytes(fb_unit_record& u, const void* p, std::size_t n);
// Pushes buffered writes to the file; on failure they are discarded (and
// the stream is put back at the unit's position).
bool fb_flush_stream(fb_unit_record& u);
// Reads a record header (4 bytes) at the current position.
bool fb_read_record_header(fb_unit_record& u, std::int16_t& len, std::int16_t& prev);

// Name services used by the opens: the resolved name of an existing file
// opened in mode "rb" or "r+b", and the exclusive creation of a new file.
std::FILE* fb_open_existing(const char* name, const char* mode);
std::FILE* fb_create_new(const char* name);
// True when the name (resolved) exists.
bool fb_exists(const char* name);

// Ensures the buffer holds at least n bytes (never shrinks); false on no memory.
bool fb_reserve(fb_unit_record& u, std::size_t n);

}  // namespace support
