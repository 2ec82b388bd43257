/*
 * Keeps the table of record-file units and moves bytes between a unit's stream and the 160-byte
 * file header. An open claims a unit, resets it, checks or creates the header and leaves the
 * position at the first record for reading or past the last one for adding. Record-level calls
 * then find the unit by number through fb_open_call, which makes it current and registers the
 * caller's status for fb_fail. Transfers go through fb_seek, fb_read_bytes and fb_write_bytes,
 * which keep position and pos_state in step with the stream. Closing rewrites the header only
 * after the records have been flushed.
 */
#include "support/recunits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdio_ext.h>

#include "support/files.h"
#include "support/recaccess.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

// Head of the block list, newest block first. Blocks are made on demand and stay at one address
// until fb_close_all deletes them, so a unit pointer holds until then.
fb_unit_block* g_blocks = nullptr;
// Changed together with g_cur; 0 and null mean that no unit is current.
int g_cur_unit = 0;
fb_unit_record* g_cur = nullptr;

const unsigned char kMagic[4] = {'Z', 'Q', 'T', 'M'};

// Lays the fields out at fixed offsets: five integers at 4 to 20, the text at 24 to 151, single
// bytes at 152 to 156 and the spare bytes up to 159. The magic is copied as it was read, so a
// big-endian file keeps its reversed magic.
void encode_header(const fb_file_header& h, unsigned char* b, bool sw) {
    std::memcpy(b, h.magic, 4);
    fb_store32(b + 4, h.minus_one, sw);
    fb_store32(b + 8, h.last_or_end, sw);
    fb_store32(b + 12, h.records_start, sw);
    fb_store32(b + 16, h.count, sw);
    fb_store32(b + 20, h.zero, sw);
    std::memcpy(b + 24, h.text, 128);
    b[152] = 1;
    b[153] = 1;
    b[154] = h.kind;
    b[155] = h.typed;
    b[156] = h.exit_closed;
    std::memcpy(b + 157, h.spare, 3);
}

// Writes at the unit's present position, so the caller must be at offset 0.
bool write_header_image(fb_unit_record& u) {
    unsigned char b[FB_HEADER_SIZE];
    u.header.one_a = 1;
    u.header.one_b = 1;
    encode_header(u.header, b, u.swapped());
    return fb_write_bytes(u, b, sizeof b);
}

// Releases the unit's stream and buffers and marks it not open.
void release_unit(fb_unit_record& u) {
    if (u.stream) std::fclose(u.stream);
    u.stream = nullptr;
    // Swapping with an empty vector gives the memory back; clear() would keep it allocated.
    std::vector<unsigned char>().swap(u.buffer);
    std::vector<unsigned char>().swap(u.templ);
    // This also drops FB_OPEN, which makes the unit available to fb_free_unit again.
    u.flags = 0;
    u.status_ref = nullptr;
}

// Needs an open stream. The first failure is the one returned, but the later steps still run and
// the unit is released in every case.
int close_unit(fb_unit_record& u, bool by_exit) {
    int st = 0;
    // A record still being built goes out first, so that the flush below covers it too.
    if (u.flags & FB_PENDING) st = fb_flush_record(u);
    // A file opened for reading cannot take a new header.
    if (u.mode != 1) {
        u.header.exit_closed = by_exit ? 1 : 0;
        // Records that never reached the disk are not counted in the header:
        // the file keeps its previous header and the loss is reported.
        if (!fb_flush_stream(u)) {
            if (st == 0) st = ERR_WRITE;
        } else if (fb_seek(u, 0)) {
            write_header_image(u);
            // Writing the header left the position at 160, so the descriptor lands directly behind
            // it.
            if (u.is_direct() && u.header.typed)
                fb_write_bytes(u, u.descriptor, static_cast<std::size_t>(u.desc_length));
        }
    }
    // Buffered data reach the disk here; losing them is reported.
    int rc = std::fclose(u.stream);
    // Cleared here so that release_unit does not close the same stream twice.
    u.stream = nullptr;
    if (rc != 0 && st == 0) st = ERR_WRITE;
    release_unit(u);
    return st;
}

// Fresh state for an open: everything but the status reference cleared.
void reset_for_open(fb_unit_record& u) {
    int* ref = u.status_ref;
    u = fb_unit_record{};
    u.status_ref = ref;
}

// Goes to the end and back without fb_seek, leaving the unit's own position untouched. It gives -1
// when the end cannot be reached, which fails the caller's bounds check.
long file_size(std::FILE* f) {
    long here = std::ftell(f);
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end;
}

// Sanity of a sequential header's offsets before they are used.
bool seq_header_sane(const fb_file_header& h) {
    // The lower bound keeps record offsets out of the header. An empty file passes with count 0
    // and both offsets at 160.
    return h.records_start >= FB_HEADER_SIZE && h.count >= 0 && h.last_or_end >= h.records_start;
}

}  // namespace

// ---- byte order ----------------------------------------------------------

void fb_store16(unsigned char* p, std::int16_t v, bool sw) {
    // The unsigned copy makes the shifts well defined for negative values. 258 (0x0102) is stored
    // as 02 01, or as 01 02 when swapped.
    auto x = static_cast<std::uint16_t>(v);
    if (sw) {
        p[0] = static_cast<unsigned char>(x >> 8);
        p[1] = static_cast<unsigned char>(x);
    } else {
        p[0] = static_cast<unsigned char>(x);
        p[1] = static_cast<unsigned char>(x >> 8);
    }
}

// Shifts instead of a memory copy make the result independent of the host's byte order: 160 gives
// A0 00 00 00, or 00 00 00 A0 when swapped.
void fb_store32(unsigned char* p, std::int32_t v, bool sw) {
    auto x = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        unsigned char byte = static_cast<unsigned char>(x >> (8 * i));
        p[sw ? 3 - i : i] = byte;
    }
}

void fb_store64(unsigned char* p, std::int64_t v, bool sw) {
    auto x = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
        unsigned char byte = static_cast<unsigned char>(x >> (8 * i));
        p[sw ? 7 - i : i] = byte;
    }
}

std::int16_t fb_load16(const unsigned char* p, bool sw) {
    std::uint16_t x =
        sw ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
    return static_cast<std::int16_t>(x);
}

std::int32_t fb_load32(const unsigned char* p, bool sw) {
    std::uint32_t x = 0;
    // Each byte is widened to 32 unsigned bits before the shift, so the top byte never runs into
    // the sign bit of an int.
    for (int i = 0; i < 4; ++i) x |= static_cast<std::uint32_t>(p[sw ? 3 - i : i]) << (8 * i);
    return static_cast<std::int32_t>(x);
}

std::int64_t fb_load64(const unsigned char* p, bool sw) {
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i) x |= static_cast<std::uint64_t>(p[sw ? 7 - i : i]) << (8 * i);
    return static_cast<std::int64_t>(x);
}

// ---- stream helpers ------------------------------------------------------

bool fb_seek(fb_unit_record& u, long offset) {
    if (!u.stream || offset < 0 || std::fseek(u.stream, offset, SEEK_SET) != 0) return false;
    u.position = static_cast<std::int32_t>(offset);
    u.pos_state = 2;
    return true;
}

// C requires a repositioning between a write and a following read on an update stream, hence the
// seek when pos_state is 1. The position advances by the bytes actually read, even when the call
// fails as a short read.
bool fb_read_bytes(fb_unit_record& u, void* p, std::size_t n) {
    if (!u.stream) return false;
    if (u.pos_state == 1 && std::fseek(u.stream, u.position, SEEK_SET) != 0) return false;
    std::size_t got = std::fread(p, 1, n, u.stream);
    u.position += static_cast<std::int32_t>(got);
    u.pos_state = 0;
    if (got != n) {
        // Clears end-of-file and error marks so that later calls on the stream can go on.
        std::clearerr(u.stream);
        return false;
    }
    return true;
}

// Mirror of fb_read_bytes: here it is a preceding read that forces the seek. Success means the
// bytes were accepted by the stream's buffer; a full disk may show only at the flush or close.
bool fb_write_bytes(fb_unit_record& u, const void* p, std::size_t n) {
    if (!u.stream) return false;
    if (u.pos_state == 0 && std::fseek(u.stream, u.position, SEEK_SET) != 0) return false;
    std::size_t put = std::fwrite(p, 1, n, u.stream);
    u.position += static_cast<std::int32_t>(put);
    u.pos_state = 1;
    if (put != n) {
        std::clearerr(u.stream);
        return false;
    }
    return true;
}

bool fb_flush_stream(fb_unit_record& u) {
    if (!u.stream) return false;
    // A successful flush leaves pos_state as it was, so a read after a write still repositions.
    if (std::fflush(u.stream) == 0) return true;
    // Nothing half-flushed may reach the file later at another offset.
    __fpurge(u.stream);
    std::clearerr(u.stream);
    std::fseek(u.stream, u.position, SEEK_SET);
    u.pos_state = 2;
    return false;
}

// The first 16-bit value is this record's length, the second that of the record before it. On
// success the position is at the first data byte; on failure neither output is set.
bool fb_read_record_header(fb_unit_record& u, std::int16_t& len, std::int16_t& prev) {
    unsigned char b[4];
    if (!fb_read_bytes(u, b, 4)) return false;
    len = fb_load16(b, u.swapped());
    prev = fb_load16(b + 2, u.swapped());
    return true;
}

// Growing may move the buffer, so pointers into it must be taken again afterwards. The unit's
// capacity is left for the caller to update.
bool fb_reserve(fb_unit_record& u, std::size_t n) {
    if (u.buffer.size() >= n) return true;
    try {
        u.buffer.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- names ---------------------------------------------------------------

std::FILE* fb_open_existing(const char* name, const char* mode) { return open_existing(name, mode); }

// The x makes fopen fail when the file already exists, so the check and the creation are one step.
std::FILE* fb_create_new(const char* name) { return std::fopen(name, "w+xb"); }

bool fb_exists(const char* name) { return resolve_existing(name).has_value(); }

// ---- unit table ----------------------------------------------------------

fb_unit_block* fb_find_block(int number) {
    for (fb_unit_block* b = g_blocks; b; b = b->next)
        if (b->number == number) return b;
    // The list is empty for the first block and again after fb_close_all. A handler registered
    // twice finds no blocks on its second run.
    if (!g_blocks) std::atexit(fb_close_all);
    auto* b = new (std::nothrow) fb_unit_block;
    if (!b) return nullptr;
    b->number = number;
    b->next = g_blocks;
    g_blocks = b;
    return b;
}

// Units count from 1 and blocks from 0: unit 16 is the last of block 0, and unit 20 gives 19 / 16
// * 16 = 16 and index 3.
fb_unit_record* fb_unit(int u) {
    if (u < 1) return nullptr;
    fb_unit_block* b = fb_find_block((u - 1) / 16 * 16);
    if (!b) return nullptr;
    return &b->units[(u - 1) % 16];
}

// Only finds a number and does not reserve it: until an open sets FB_OPEN, a second call can
// return the same unit. Callers take a result above 0 as a unit and anything else as an error.
int fb_free_unit() {
    if (!g_blocks && !fb_find_block(0)) return ERR_NOMEM;
    for (fb_unit_block* b = g_blocks; b; b = b->next)
        for (int i = 0; i < 16; ++i)
            if (!b->units[i].is_open()) return b->number + i + 1;
    // Every existing block is full, so the first multiple of 16 not yet in the list becomes a new
    // block. With blocks 0 and 32 present, 16 is missing and unit 17 is returned.
    for (int m = 16;; m += 16) {
        bool found = false;
        for (fb_unit_block* b = g_blocks; b; b = b->next)
            if (b->number == m) {
                found = true;
                break;
            }
        if (!found) {
            if (!fb_find_block(m)) return ERR_NOMEM;
            return m + 1;
        }
    }
}

void fbunit(int& unit, int& status) {
    int u = fb_free_unit();
    if (u > 0) {
        unit = u;
        status = 0;
    } else {
        unit = 0;
        status = u;
    }
}

int fb_current_unit() { return g_cur_unit; }
fb_unit_record* fb_current() { return g_cur; }

// A failed lookup clears the current unit instead of leaving the previous one in place.
fb_unit_record* fb_set_current(int u) {
    fb_unit_record* r = fb_unit(u);
    g_cur_unit = r ? u : 0;
    g_cur = r;
    return r;
}

// The registered variable belongs to the caller and must still exist when a failure is stored.
void fb_fail(fb_unit_record& u, int status) {
    u.last_status = status;
    if (u.status_ref) *u.status_ref = status;
}

// Without a unit there is nowhere to register the status, so it is set directly. On success its
// value is left alone.
fb_unit_record* fb_record_call(int unit, int& status) {
    fb_unit_record* u = fb_set_current(unit);
    if (!u) {
        status = ERR_BADUNIT;
        return nullptr;
    }
    u->status_ref = &status;
    return u;
}

fb_unit_record* fb_open_call(int unit, int& status) {
    fb_unit_record* u = fb_record_call(unit, status);
    if (u && !u->is_open()) {
        fb_fail(*u, ERR_NOTOPEN);
        return nullptr;
    }
    return u;
}

// Uses fb_unit and not fb_set_current, so the current unit does not change, even when it is the
// one being closed.
int fb_close_unit(int unit) {
    fb_unit_record* u = fb_unit(unit);
    if (!u) return ERR_BADUNIT;
    if (!u->is_open()) return ERR_NOTOPEN;
    return close_unit(*u, false);
}

void fbclose(int unit, int& status) { status = fb_close_unit(unit); }

// Runs at exit, so results of the closes are dropped; passing true records in each rewritten
// header that the exit closed the file.
void fb_close_all() {
    while (g_blocks) {
        fb_unit_block* b = g_blocks;
        for (auto& u : b->units)
            if (u.is_open()) close_unit(u, true);
        g_blocks = b->next;
        delete b;
    }
    g_cur_unit = 0;
    g_cur = nullptr;
}

// ---- header --------------------------------------------------------------

void fb_write_header(fb_unit_record& u) { write_header_image(u); }

// Expects the position at offset 0. The magic is tested first because the byte order it reveals
// decides how the integers are decoded. Offsets are not checked here; the sequential open does
// that with seq_header_sane.
int fb_read_header(fb_unit_record& u) {
    unsigned char b[FB_HEADER_SIZE];
    if (!fb_read_bytes(u, b, sizeof b)) return ERR_READ;
    fb_file_header& h = u.header;
    if (std::memcmp(b, kMagic, 4) == 0) {
        u.flags &= ~FB_SWAPPED;
    } else if (b[0] == kMagic[3] && b[1] == kMagic[2] && b[2] == kMagic[1] && b[3] == kMagic[0]) {
        u.flags |= FB_SWAPPED;
    } else {
        return ERR_NOTREC;
    }
    const bool sw = u.swapped();
    std::memcpy(h.magic, b, 4);
    h.minus_one = fb_load32(b + 4, sw);
    h.last_or_end = fb_load32(b + 8, sw);
    h.records_start = fb_load32(b + 12, sw);
    h.count = fb_load32(b + 16, sw);
    h.zero = fb_load32(b + 20, sw);
    std::memcpy(h.text, b + 24, 128);
    h.one_a = b[152];
    h.one_b = b[153];
    h.kind = b[154];
    h.typed = b[155];
    h.exit_closed = b[156];
    std::memcpy(h.spare, b + 157, 3);
    return 0;
}

int fb_new_header(fb_unit_record& u) {
    u.flags &= ~FB_SWAPPED;
    u.header = fb_file_header{};
    u.header.kind = 1;
    u.header.typed = 1;
    // Flushed at once so that a failed write is reported by the open and not only at the close.
    return write_header_image(u) && fb_flush_stream(u) ? 0 : ERR_WRITE;
}

// ---- opens ----------------------------------------------------------------

fb_unit_record* fb_claim_unit(int& unit, int& status) {
    // The number found goes back through the caller's variable. If none is found, unit stays 0 and
    // the lookup below reports ERR_BADUNIT.
    if (unit == 0) {
        int f = fb_free_unit();
        if (f > 0) unit = f;
    }
    fb_unit_record* r = fb_unit(unit);  // null below 1 or out of memory
    if (!r) {
        status = ERR_BADUNIT;
        return nullptr;
    }
    // A busy unit keeps its owner's status variable and stays current as it was.
    if (r->is_open()) {
        status = ERR_UNITBUSY;
        return nullptr;
    }
    fb_set_current(unit);
    return r;
}

// ---- sequential open -----------------------------------------------------

void fbopen_seq(int& unit, std::string_view name_arg, int mode, int& status) {
    std::string_view name = trim_arg(name_arg);
    // At most 127 characters fit, as the buffer also holds the NUL.
    if (name.size() >= FB_NAME_SIZE) {
        status = ERR_BADMODE;
        return;
    }
    fb_unit_record* r = fb_claim_unit(unit, status);
    if (!r) return;
    fb_unit_record& u = *r;
    // Registered before the reset, which carries this one field over.
    u.status_ref = &status;
    reset_for_open(u);
    std::memcpy(u.name, name.data(), name.size());
    u.name[name.size()] = 0;
    // Only the low byte counts: 257 acts as mode 1.
    u.mode = static_cast<unsigned char>(mode & 0xFF);

    // release_unit drops the registered status, so the caller's variable is set directly.
    auto fail = [&](int st) {
        if (u.stream) std::fclose(u.stream);
        u.stream = nullptr;
        release_unit(u);
        u.last_status = st;
        u.status_ref = nullptr;
        status = st;
    };
    auto alloc_buffer = [&]() {
        if (!fb_reserve(u, 128)) return false;
        u.capacity = 128;
        return true;
    };

    switch (u.mode) {
        case 1:
        case 3: {
            u.stream = fb_open_existing(u.name, u.mode == 1 ? "rb" : "r+b");
            if (!u.stream) return fail(ERR_NOFILE);
            u.pos_state = 2;
            if (int st = fb_read_header(u)) return fail(st);
            if (u.header.kind == 0) return fail(ERR_BADMODE);
            if (!seq_header_sane(u.header)) return fail(ERR_NOTREC);
            if (!alloc_buffer()) return fail(ERR_NOMEM);
            u.descriptor[0] = 0;
            u.desc_length = 0;
            u.run_letter = 'X';
            u.run_count = 0;
            u.record_length = 0;
            if (u.mode == 1) {
                u.cursor = 0;
                if (!fb_seek(u, u.header.records_start)) return fail(ERR_READ);
                // Reading the first header ahead fills rec_len and rec_prev and proves that a
                // record header is there; a file ending at records_start gives ERR_READ. The seek
                // back lets the first real read start at that header.
                std::int16_t len, prev;
                if (!fb_read_record_header(u, len, prev)) return fail(ERR_READ);
                u.rec_len = len;
                u.rec_prev = prev;
                if (!fb_seek(u, u.header.records_start)) return fail(ERR_READ);
                u.current_record = 0;
            } else {
                u.cursor = u.capacity;
                u.current_record = u.header.count;
                if (u.header.count > 0) {
                    if (!fb_seek(u, u.header.last_or_end)) return fail(ERR_READ);
                    std::int16_t len, prev;
                    if (!fb_read_record_header(u, len, prev)) return fail(ERR_READ);
                    // The last record must lie inside the file.
                    long end = static_cast<long>(u.header.last_or_end) + 4 + len;
                    if (len < 0 || end > file_size(u.stream)) return fail(ERR_READ);
                    u.rec_len = len;
                    u.rec_prev = prev;
                    u.next_len = 0;
                    // The next record to be added has to carry this length as its previous length.
                    u.next_prev = len;
                    u.last_len = len;
                    if (!fb_seek(u, end)) return fail(ERR_READ);
                } else {
                    if (!fb_seek(u, u.header.records_start)) return fail(ERR_READ);
                    u.last_len = 0;
                }
                u.end_pos = u.position;
            }
            // State 0 makes a first write seek to position before it transfers anything.
            u.pos_state = 0;
            break;
        }
        case 2: {
            // This mode empties a file that already exists.
            u.stream = std::fopen(u.name, "w+b");
            if (!u.stream) return fail(ERR_NOFILE);
            u.pos_state = 2;
            u.position = 0;
            u.descriptor[0] = 0;
            u.desc_length = 0;
            if (fb_new_header(u) != 0) return fail(ERR_WRITE);
            if (!alloc_buffer()) return fail(ERR_NOMEM);
            u.cursor = u.capacity;
            u.current_record = 0;
            u.run_letter = 'X';
            u.run_count = 0;
            u.end_pos = FB_HEADER_SIZE;
            u.last_len = 0;
            u.pos_state = 1;
            break;
        }
        default: return fail(ERR_BADMODE);
    }
    u.last_status = 0;
    status = 0;
    u.flags |= FB_OPEN;
}

}  // namespace support
