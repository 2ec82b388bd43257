/*
 * Moves values between callers and the record buffer of a unit, and moves whole records between
 * that buffer and the file. A write call only prepares the buffer and marks it pending; the put
 * calls then fill it, and the next record call flushes it through fb_flush_record. A read call
 * loads a record, which the get calls consume from the cursor on. Value calls act on the unit
 * fb_current returns and report through fb_fail, while record calls also copy the unit's last
 * status out. In typed records a descriptor of counted letters, such as "003I ", steers which
 * values may follow.
 */
#include "support/recaccess.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "support/revision.h"
#include "support/status.h"

namespace support {

namespace {

// Record 0 of a direct unit has a fixed size and is exempt from the descriptor checks in put_slot
// and get_slot.
bool record0(const fb_unit_record& u) { return u.is_direct() && u.current_record == 0; }

// Valid for n of 1 and up; record 0 sits at records_start itself. With 40-byte records, record 3
// starts 128 + 2 * 40 = 208 bytes after records_start.
long direct_pos(const fb_unit_record& u, long n) {
    return static_cast<long>(u.header.records_start) + FB_RECORD0_SIZE + (n - 1) * static_cast<long>(u.record_length);
}

fb_unit_record* open_current() {
    fb_unit_record* u = fb_current();
    if (!u) return nullptr;
    if (!u->is_open()) {
        fb_fail(*u, ERR_NOTOPEN);
        return nullptr;
    }
    return u;
}

// Twelve values of R become "012R ", five characters. Callers first check that the descriptor
// stays within 63 characters and keep counts to three digits.
void append_run(fb_unit_record& u) {
    std::snprintf(u.descriptor + u.desc_length, FB_DESC_SIZE - u.desc_length, "%03d%c ", u.run_count, u.run_letter);
    u.desc_length += 5;
}

// The descriptor run the next value of a direct or typed record falls in:
// what is left of the current run, or the next run once it is used up.
struct DescRun {
    char letter;
    int count;
    int cursor;  // descriptor offset after the run
};

// False when the descriptor has no run left (ERR_PASTEND reported).
bool peek_run(fb_unit_record& u, DescRun& run) {
    // Works on a copy, so a check that fails later leaves the unit's run as it was; take_run
    // commits the copy.
    run = {u.run_letter, u.run_count, u.desc_cursor};
    // A count of 0 means the run is used up, or that reset_runs has just been called and the first
    // run is still to be parsed.
    if (run.count == 0) {
        if (!fb_parse_run(u.descriptor, u.desc_length, run.cursor, run.letter, run.count)) {
            fb_fail(u, ERR_PASTEND);
            return false;
        }
        // Skips three digits, the letter and the blank.
        run.cursor += 5;
    }
    return true;
}

// Uses n values of the run.
void take_run(fb_unit_record& u, const DescRun& run, int n) {
    u.run_letter = run.letter;
    u.run_count = run.count - n;
    u.desc_cursor = run.cursor;
}

// Checks a put of n values of letter t taking bytes bytes, makes room, and
// returns where to store them (null after a failure is reported).
unsigned char* put_slot(char t, int n, std::size_t bytes) {
    // Sequential records and record 0 take values freely, the former building their descriptor as
    // they go. Other direct records must match the layout already in the descriptor.
    fb_unit_record* up = open_current();
    if (!up) return nullptr;
    fb_unit_record& u = *up;
    if (!u.is_direct() || record0(u)) {
        if (!u.is_direct()) {
            if (u.run_letter == t) {
                // Values of one letter join the open run, whose count has three digits: after 990
                // values, 9 more fit but 10 do not.
                if (u.run_count + n > 999) {
                    fb_fail(u, ERR_SYNTAX);
                    return nullptr;
                }
            } else if (u.run_letter != 'X' && u.desc_length + 5 > 63) {
                // A new letter closes the open run, which costs five characters. Twelve closed
                // runs take 60 of the 63, so a thirteenth cannot be closed.
                fb_fail(u, ERR_SYNTAX);
                return nullptr;
            } else if (n > 999) {
                fb_fail(u, ERR_SYNTAX);
                return nullptr;
            }
        }
        if (record0(u)) {
            // Record 0 is 128 bytes; its buffer is never shrunk or grown.
            if (u.cursor + bytes > FB_RECORD0_SIZE) {
                fb_fail(u, ERR_PASTEND);
                return nullptr;
            }
        } else if (u.cursor + bytes > static_cast<std::size_t>(u.capacity)) {
            std::size_t cap = static_cast<std::size_t>(u.capacity) + bytes;
            // Covers a cursor that already stands beyond the capacity, where adding bytes to the
            // capacity alone would not reach far enough.
            if (cap < u.cursor + bytes) cap = u.cursor + bytes;
            if (!fb_reserve(u, cap)) {
                fb_fail(u, ERR_NOMEM);
                return nullptr;
            }
            u.capacity = static_cast<int>(cap);
        }
        // The run changes only after the room is secured, so a failed put does not count values
        // that were not stored.
        if (!u.is_direct()) {
            if (u.run_letter == t) {
                u.run_count += n;
            } else {
                // The letter X means that no run is open, so there is nothing to close.
                if (u.run_letter != 'X') append_run(u);
                u.run_letter = t;
                u.run_count = n;
            }
        }
    } else {
        DescRun run;
        if (!peek_run(u, run)) return nullptr;
        if (run.letter != t) {
            fb_fail(u, ERR_TYPE);
            return nullptr;
        }
        // One put cannot span two runs: a run of 3 accepts 2 and then 1, but not 4, even if the
        // next run has the same letter.
        if (run.count < n) {
            fb_fail(u, ERR_TOOSMALL);
            return nullptr;
        }
        if (u.cursor + bytes > static_cast<std::size_t>(u.record_length) || !fb_reserve(u, u.cursor + bytes)) {
            fb_fail(u, ERR_PASTEND);
            return nullptr;
        }
        // Taken last, so a put refused for lack of room uses up no values of the layout.
        take_run(u, run, n);
    }
    // The address is computed after any growth, because growing the buffer may move its storage.
    unsigned char* p = u.buffer.data() + u.cursor;
    u.cursor += bytes;
    return p;
}

// Checks a get of n values of letter t taking bytes bytes (for S: the length
// byte only; the caller checks the characters) and returns where they are.
const unsigned char* get_slot(char t, int n, std::size_t bytes, fb_unit_record** unit) {
    // Typed records must match the next run in letter and count, and both mismatches give
    // ERR_TYPE. Untyped records and record 0 are checked for bounds only, so there the caller must
    // know the layout.
    fb_unit_record* up = open_current();
    if (!up) return nullptr;
    fb_unit_record& u = *up;
    if (unit) *unit = up;
    std::size_t limit;
    if (record0(u)) {
        limit = FB_RECORD0_SIZE;
    } else if (u.header.typed) {
        DescRun run;
        if (!peek_run(u, run)) return nullptr;
        if (run.letter != t || run.count < n) {
            fb_fail(u, ERR_TYPE);
            return nullptr;
        }
        limit = static_cast<std::size_t>(u.data_end);
        // Checked before take_run, so a get past the end leaves the run count unchanged.
        if (u.cursor + bytes > limit) {
            fb_fail(u, ERR_PASTEND);
            return nullptr;
        }
        take_run(u, run, n);
    } else {
        limit = static_cast<std::size_t>(u.data_end);
    }
    // The buffer size is tested as well, since data_end alone does not prove that the bytes are in
    // memory.
    if (u.cursor + bytes > limit || u.cursor + bytes > u.buffer.size()) {
        fb_fail(u, ERR_PASTEND);
        return nullptr;
    }
    const unsigned char* p = u.buffer.data() + u.cursor;
    u.cursor += bytes;
    return p;
}

bool swapped_current() {
    fb_unit_record* u = fb_current();
    return u && u->swapped();
}

void finish(fb_unit_record& u, int& status) { status = u.last_status; }

// The one state serves both directions: a count of 0 makes peek_run parse from the descriptor's
// start, and X tells put_slot that no run is open.
void reset_runs(fb_unit_record& u) {
    u.desc_cursor = 0;
    u.run_count = 0;
    u.run_letter = 'X';
}

// Values the caller does not put keep the blank record's contents. The buffer must already be at
// least as long as the template.
void start_blank(fb_unit_record& u) {
    std::size_t n = u.templ.size();
    if (n) std::memcpy(u.buffer.data(), u.templ.data(), n);  // a layout of 0 items has none
    u.cursor = 0;
    u.data_end = u.record_length;
}

}  // namespace

// Splits a typed record already in the buffer into descriptor and data. For "003I 001D " the
// terminator is at offset 10, so the data starts at 11. Errors are returned, not reported, so the
// caller must pass them to fb_fail.
int fb_take_descriptor(fb_unit_record& u, std::size_t len) {
    // The search stops at the record's length, so leftovers of a longer record in the buffer
    // cannot supply the terminator.
    const void* nul = std::memchr(u.buffer.data(), 0, len);
    if (!nul) return ERR_SYNTAX;
    std::size_t dl = static_cast<const unsigned char*>(nul) - u.buffer.data();
    if (dl > 63) return ERR_SYNTAX;
    std::memcpy(u.descriptor, u.buffer.data(), dl);
    u.descriptor[dl] = 0;
    u.desc_length = static_cast<int>(dl);
    u.cursor = dl + 1;
    return 0;
}

namespace {

// Moves a sequential unit after its last record.
int seq_to_end(fb_unit_record& u) {
    std::int16_t len = 0, prev = 0;
    // With no records yet, the end is the start of the record area and the previous length stays
    // 0.
    if (u.header.count <= 0) {
        if (!fb_seek(u, u.header.records_start)) return ERR_READ;
    } else {
        if (!fb_seek(u, u.header.last_or_end) || !fb_read_record_header(u, len, prev) || len < 0) return ERR_READ;
        // Skips the 4-byte header and the data: a last record at offset 200 with length 50 ends at
        // 254.
        if (!fb_seek(u, static_cast<long>(u.header.last_or_end) + 4 + len)) return ERR_READ;
    }
    u.next_len = 0;
    // The next record's header will carry this length as its link back.
    u.next_prev = len;
    u.last_len = len;
    // Remembered so that fbwrite_next can skip this search while the stream is still at the end.
    u.end_pos = u.position;
    return 0;
}

// Reads the record at the unit's position into the buffer.
int read_record(fb_unit_record& u) {
    // The caller must have placed the stream at the record and set current_record to one less than
    // its number, since success adds one.
    if (!u.is_direct()) {
        std::int16_t len, prev;
        if (!fb_read_record_header(u, len, prev) || len < 0) return ERR_READ;
        if (len > u.capacity) {
            try {
                // The old contents are not needed, so a new buffer is swapped in. Allocating it
                // first leaves the old one in place if memory runs out.
                std::vector<unsigned char> b(static_cast<std::size_t>(len) + 4);
                u.buffer.swap(b);
            } catch (const std::bad_alloc&) {
                return ERR_NOMEM;
            }
            u.capacity = len;
        }
        if (!fb_read_bytes(u, u.buffer.data(), static_cast<std::size_t>(len))) return ERR_READ;
        u.rec_len = len;
        u.rec_prev = prev;
        u.record_length = len;
        u.next_len = 0;
        u.next_prev = len;
        u.data_end = len;
        if (u.header.typed) {
            if (int st = fb_take_descriptor(u, static_cast<std::size_t>(len))) return st;
        } else {
            u.cursor = 0;
        }
    } else {
        // A current_record of -1 announces record 0, which has its own size.
        std::size_t n = u.current_record == -1 ? FB_RECORD0_SIZE : static_cast<std::size_t>(u.record_length);
        if (!fb_read_bytes(u, u.buffer.data(), n)) return ERR_READ;
        u.cursor = 0;
        u.data_end = static_cast<int>(n);
    }
    u.desc_cursor = 0;
    u.run_count = 0;
    u.run_letter = 'X';
    // Reached only on success, so a failed read does not advance the record number.
    u.current_record += 1;
    u.pos_state = 0;
    return 0;
}

// Gate for the write calls: the unit must be open in mode 2 or 3.
bool begin_checks(fb_unit_record& u) {
    if (!u.is_open()) {
        fb_fail(u, ERR_NOTOPEN);
        return false;
    }
    if (u.mode != 2 && u.mode != 3) {
        fb_fail(u, ERR_BADMODE);
        return false;
    }
    return true;
}

// Writes the record prepared by an earlier call. A failure here therefore concerns that earlier
// record, although it shows up in the status of the current call.
bool flush_pending(fb_unit_record& u) {
    if (!(u.flags & FB_PENDING)) return true;
    int st = fb_flush_record(u);
    if (st) {
        fb_fail(u, st);
        return false;
    }
    return true;
}

// One slot is requested for all n values, so either all are stored or none. A count of 0 or less
// does nothing and reports nothing.
template <typename T, typename Enc>
void put_array(char t, int n, const T* v, std::size_t size, Enc enc) {
    if (n <= 0) return;
    unsigned char* p = put_slot(t, n, size * static_cast<std::size_t>(n));
    if (!p) return;
    const bool sw = swapped_current();
    for (int i = 0; i < n; ++i) enc(p + i * size, v[i], sw);
}

// If the slot is refused, the caller's variables keep their previous contents.
template <typename T, typename Dec>
void get_array(char t, int n, T* v, std::size_t size, Dec dec) {
    if (n <= 0) return;
    const unsigned char* p = get_slot(t, n, size * static_cast<std::size_t>(n), nullptr);
    if (!p) return;
    const bool sw = swapped_current();
    for (int i = 0; i < n; ++i) v[i] = dec(p + i * size, sw);
}

// Only the lowest bit counts: 3 is stored as 1, but 2 is stored as 0. Reading back turns any
// nonzero byte into 1.
void enc_l(unsigned char* p, std::int32_t v, bool) { *p = (v & 1) ? 1 : 0; }
void enc_w(unsigned char* p, std::int16_t v, bool sw) { fb_store16(p, v, sw); }
void enc_i(unsigned char* p, std::int32_t v, bool sw) { fb_store32(p, v, sw); }
// Reals travel as their bit pattern, so byte swapping acts on an integer and the value is not
// converted.
void enc_r(unsigned char* p, float v, bool sw) { fb_store32(p, std::bit_cast<std::int32_t>(v), sw); }
void enc_d(unsigned char* p, double v, bool sw) { fb_store64(p, std::bit_cast<std::int64_t>(v), sw); }
std::int32_t dec_l(const unsigned char* p, bool) { return *p ? 1 : 0; }
std::int16_t dec_w(const unsigned char* p, bool sw) { return fb_load16(p, sw); }
std::int32_t dec_i(const unsigned char* p, bool sw) { return fb_load32(p, sw); }
float dec_r(const unsigned char* p, bool sw) { return std::bit_cast<float>(fb_load32(p, sw)); }
double dec_d(const unsigned char* p, bool sw) { return std::bit_cast<double>(fb_load64(p, sw)); }

}  // namespace

// S gives 0 along with unknown letters, as its size depends on the text.
int fb_letter_size(char letter) {
    switch (letter) {
        case 'L':
        case 'C': return 1;
        case 'W': return 2;
        case 'I':
        case 'R': return 4;
        case 'D': return 8;
        default: return 0;
    }
}

// Needs three digits and a letter within length; the blank after them is not checked. "012R" gives
// letter R and count 12. On failure, letter and count are left alone.
bool fb_parse_run(const char* d, int length, int pos, char& letter, int& count) {
    if (pos < 0 || pos + 4 > length) return false;
    int c = 0;
    for (int i = 0; i < 3; ++i) {
        char ch = d[pos + i];
        if (ch < '0' || ch > '9') return false;
        c = c * 10 + (ch - '0');
    }
    letter = d[pos + 3];
    count = c;
    return true;
}

// ---- record-level calls ----------------------------------------------------

int fb_flush_record(fb_unit_record& u) {
    // Cleared before writing, so a record whose write fails is not tried again by the next record
    // call.
    u.flags &= ~FB_PENDING;
    if (!u.is_direct()) {
        if (u.flags & FB_REPLACE) {
            // In place: same length, same neighbours; count and last offset stay.
            u.flags &= ~FB_REPLACE;
            unsigned char h[4];
            fb_store16(h, u.rec_len, u.swapped());
            fb_store16(h + 2, u.rec_prev, u.swapped());
            if (!fb_write_bytes(u, h, 4) || !fb_write_bytes(u, u.buffer.data(), static_cast<std::size_t>(u.rec_len)) ||
                !fb_flush_stream(u))
                return ERR_WRITE;
            return 0;
        }
        long data_len = static_cast<long>(u.cursor);
        long rec_len = data_len;
        if (u.header.typed) {
            // The last run is still open at this point and must join the descriptor before the
            // length is computed.
            if (u.run_letter != 'X') {
                if (u.desc_length + 5 > 63) return ERR_SYNTAX;
                append_run(u);
                u.run_letter = 'X';
                u.run_count = 0;
            }
            // Counts the descriptor and its terminator: 12 data bytes with "003I " make 12 + 5 + 1
            // = 18.
            rec_len = data_len + u.desc_length + 1;
        }
        // The header holds the length in 16 bits, so the limit is checked before the narrowing
        // cast.
        if (rec_len > FB_RECORD_MAX) return ERR_SYNTAX;
        // Saved now because the writes below move the position, and the header needs the record's
        // start.
        std::int32_t offset = u.position;
        unsigned char h[4];
        fb_store16(h, static_cast<std::int16_t>(rec_len), u.swapped());
        fb_store16(h + 2, u.next_prev, u.swapped());
        if (!fb_write_bytes(u, h, 4)) return ERR_WRITE;
        if (u.header.typed && !fb_write_bytes(u, u.descriptor, static_cast<std::size_t>(u.desc_length) + 1))
            return ERR_WRITE;
        // A record counts only once it is in the file.
        if (!fb_write_bytes(u, u.buffer.data(), static_cast<std::size_t>(data_len)) || !fb_flush_stream(u))
            return ERR_WRITE;
        u.header.last_or_end = offset;
        u.header.count += 1;
        u.rec_len = static_cast<std::int16_t>(rec_len);
        u.rec_prev = u.next_prev;
        u.next_len = 0;
        // The record just written becomes the predecessor named in the next header.
        u.next_prev = static_cast<std::int16_t>(rec_len);
        u.last_len = static_cast<std::int16_t>(rec_len);
        u.end_pos = u.position;
        return 0;
    }
    if (u.current_record == 0) {
        if (!fb_write_bytes(u, u.buffer.data(), FB_RECORD0_SIZE)) return ERR_WRITE;
    } else {
        if (!fb_write_bytes(u, u.buffer.data(), static_cast<std::size_t>(u.record_length))) return ERR_WRITE;
        // Only a record directly after the last one extends the unit. Rewriting an existing record
        // or record 0 leaves the count and end offset alone.
        if (u.current_record == u.header.count + 1) {
            u.header.count += 1;
            u.header.last_or_end += u.record_length;
        }
    }
    return 0;
}

void fbwrite_next(int unit, int& status) {
    fb_unit_record* up = fb_record_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    // The flush comes first because it moves the stream and may raise the count, and both are used
    // below.
    if (!begin_checks(u) || !flush_pending(u)) return finish(u, status);
    if (!u.is_direct()) {
        // Sequential records are only ever added after the last one.
        if (u.end_pos < 0 || u.position != u.end_pos) {
            if (int st = seq_to_end(u)) {
                fb_fail(u, st);
                return finish(u, status);
            }
        }
        u.current_record = u.header.count + 1;
        u.cursor = 0;
        u.desc_length = 0;
        u.descriptor[0] = 0;
        u.data_end = 0;
    } else {
        // A failed transfer may have left the stream inside a record.
        const long n = u.current_record + 1;
        // The seek is skipped when the stream already stands at the record, as after writing or
        // reading the one before it.
        if (n >= 1 && u.position != direct_pos(u, n) && !fb_seek(u, direct_pos(u, n))) {
            fb_fail(u, ERR_WRITE);
            return finish(u, status);
        }
        u.current_record += 1;
        start_blank(u);
    }
    reset_runs(u);
    // Nothing of the new record is in the file yet; the put calls fill the buffer until the next
    // flush.
    u.flags |= FB_PENDING;
    finish(u, status);
}

void fbwrite_direct(int unit, int n, int& status) {
    fb_unit_record* up = fb_record_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    if (!begin_checks(u)) return finish(u, status);
    if (!u.is_direct()) {
        fb_fail(u, ERR_BADMODE);
        return finish(u, status);
    }
    if (!flush_pending(u)) return finish(u, status);
    // Refuses negative numbers and records that would end beyond the largest signed 32-bit offset.
    if (n < 0 || direct_pos(u, n) + u.record_length > std::numeric_limits<std::int32_t>::max()) {
        fb_fail(u, ERR_EOF);
        return finish(u, status);
    }
    start_blank(u);
    if (n == 0) {
        // Bytes of record 0 past the blank record are written as zeros.
        if (u.templ.size() < FB_RECORD0_SIZE)
            std::memset(u.buffer.data() + u.templ.size(), 0, FB_RECORD0_SIZE - u.templ.size());
        u.data_end = FB_RECORD0_SIZE;
        if (!fb_seek(u, u.header.records_start)) {
            fb_fail(u, ERR_WRITE);
            return finish(u, status);
        }
        u.current_record = 0;
    } else {
        // Fills the gap with blank records: with 3 records and n = 6, records 4 and 5 are written
        // before record 6 is prepared. This relies on the template being exactly one record long,
        // since count and offsets step by record_length.
        if (n > u.header.count + 1) {
            if (!fb_seek(u, direct_pos(u, u.header.count + 1))) {
                fb_fail(u, ERR_WRITE);
                return finish(u, status);
            }
            while (u.header.count + 1 < n) {
                if (!fb_write_bytes(u, u.templ.data(), u.templ.size())) {
                    fb_fail(u, ERR_WRITE);
                    return finish(u, status);
                }
                // Counted one at a time, so a failure midway leaves the count matching the blanks
                // that were written.
                u.header.count += 1;
                u.header.last_or_end += u.record_length;
            }
        } else if (u.position != direct_pos(u, n)) {
            if (!fb_seek(u, direct_pos(u, n))) {
                fb_fail(u, ERR_WRITE);
                return finish(u, status);
            }
        }
        u.current_record = n;
    }
    reset_runs(u);
    u.flags |= FB_PENDING;
    finish(u, status);
}

void fbread_next(int unit, int& status) {
    fb_unit_record* up = fb_open_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    // Tested before the flush, so a pending record just added at the end gives ERR_EOF here and
    // stays pending.
    if (u.current_record >= u.header.count) {
        fb_fail(u, ERR_EOF);
        return finish(u, status);
    }
    if (!flush_pending(u)) return finish(u, status);
    if (int st = read_record(u)) fb_fail(u, st);
    finish(u, status);
}

void fbread_direct(int unit, int n, int& status) {
    fb_unit_record* up = fb_open_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    if (!u.is_direct()) {
        fb_fail(u, ERR_BADMODE);
        return finish(u, status);
    }
    // Flushing before the range check lets a record that was just added be read back, because the
    // flush raises the count.
    if (!flush_pending(u)) return finish(u, status);
    if (n == 0) {
        if (!fb_seek(u, u.header.records_start)) {
            fb_fail(u, ERR_READ);
            return finish(u, status);
        }
        // read_record takes -1 as record 0 and adds one, ending at 0.
        u.current_record = -1;
    } else if (n >= 1 && n <= u.header.count) {
        if (u.position != direct_pos(u, n) && !fb_seek(u, direct_pos(u, n))) {
            fb_fail(u, ERR_READ);
            return finish(u, status);
        }
        u.current_record = n - 1;
    } else {
        fb_fail(u, ERR_EOF);
        return finish(u, status);
    }
    if (int st = read_record(u)) fb_fail(u, st);
    finish(u, status);
}

// ---- value-level calls -----------------------------------------------------

void fbputl(std::int32_t v) { put_array('L', 1, &v, 1, enc_l); }
void fbputc(char v) {
    if (unsigned char* p = put_slot('C', 1, 1)) *p = static_cast<unsigned char>(v);
}
void fbputw(std::int16_t v) { put_array('W', 1, &v, 2, enc_w); }
void fbputi(std::int32_t v) { put_array('I', 1, &v, 4, enc_i); }
void fbputr(float v) { put_array('R', 1, &v, 4, enc_r); }
void fbputd(double v) { put_array('D', 1, &v, 8, enc_d); }
void fbputnl(int n, const std::int32_t* v) { put_array('L', n, v, 1, enc_l); }
void fbputnw(int n, const std::int16_t* v) { put_array('W', n, v, 2, enc_w); }
void fbputni(int n, const std::int32_t* v) { put_array('I', n, v, 4, enc_i); }
void fbputnr(int n, const float* v) { put_array('R', n, v, 4, enc_r); }
void fbputnd(int n, const double* v) { put_array('D', n, v, 8, enc_d); }

// The text counts as one C value per character, with no length stored, so the reader must ask for
// a matching number.
void fbputnc(std::string_view text) {
    if (text.empty()) return;
    if (unsigned char* p = put_slot('C', static_cast<int>(text.size()), text.size()))
        std::memcpy(p, text.data(), text.size());
}

void fbputs(std::string_view text) {
    // The limit applies before trimming, so 256 blanks are refused although nothing would remain
    // of them.
    if (text.size() >= 256) {
        if (fb_unit_record* u = open_current()) fb_fail(*u, ERR_TOOSMALL);
        return;
    }
    const bool high = record_text_cuts_high();
    std::size_t n = text.size();
    // Drops trailing blanks and control characters, plus bytes from 0x80 up when
    // record_text_cuts_high() says so.
    while (n > 0) {
        unsigned char c = static_cast<unsigned char>(text[n - 1]);
        if (c <= 0x20 || (high && c >= 0x80))
            --n;
        else
            break;
    }
    // Stored as a length byte and the characters: "AB  " takes three bytes, 2, A and B. It counts
    // as one S value whatever its length.
    if (unsigned char* p = put_slot('S', 1, n + 1)) {
        p[0] = static_cast<unsigned char>(n);
        std::memcpy(p + 1, text.data(), n);
    }
}

void fbgetl(std::int32_t& v) { get_array('L', 1, &v, 1, dec_l); }
void fbgetc(char& v) {
    if (const unsigned char* p = get_slot('C', 1, 1, nullptr)) v = static_cast<char>(*p);
}
void fbgetw(std::int16_t& v) { get_array('W', 1, &v, 2, dec_w); }
void fbgeti(std::int32_t& v) { get_array('I', 1, &v, 4, dec_i); }
void fbgetr(float& v) { get_array('R', 1, &v, 4, dec_r); }
void fbgetd(double& v) { get_array('D', 1, &v, 8, dec_d); }
void fbgetnl(int n, std::int32_t* v) { get_array('L', n, v, 1, dec_l); }
void fbgetnw(int n, std::int16_t* v) { get_array('W', n, v, 2, dec_w); }
void fbgetni(int n, std::int32_t* v) { get_array('I', n, v, 4, dec_i); }
void fbgetnr(int n, float* v) { get_array('R', n, v, 4, dec_r); }
void fbgetnd(int n, double* v) { get_array('D', n, v, 8, dec_d); }

// Copies exactly len characters, without padding or a terminator.
void fbgetnc(char* text, std::size_t len) {
    if (len == 0) return;
    if (const unsigned char* p = get_slot('C', static_cast<int>(len), len, nullptr)) std::memcpy(text, p, len);
}

void fbgets(char* text, std::size_t len) {
    fb_unit_record* u = nullptr;
    // Asks for the length byte alone, because the size of the text is unknown until that byte is
    // read.
    const unsigned char* p = get_slot('S', 1, 1, &u);
    if (!p) return;
    std::size_t n = *p;
    // The characters must lie inside the record.
    std::size_t limit = record0(*u) ? FB_RECORD0_SIZE : static_cast<std::size_t>(u->data_end);
    if (u->cursor + n > limit || u->cursor + n > u->buffer.size()) {
        // Steps back over the length byte, and the next line returns the S value taken from a
        // typed record's run, so the failed get consumes nothing.
        u->cursor -= 1;
        u->run_count += 1;
        fb_fail(*u, ERR_PASTEND);
        return;
    }
    // Five characters read into a field of 8 are followed by three blanks; no terminator is
    // written.
    std::size_t k = n < len ? n : len;
    std::memcpy(text, p + 1, k);
    if (k < len) std::memset(text + k, ' ', len - k);
    // Moves past the whole stored text even when it was cut, so the next get starts at the right
    // value.
    u->cursor += n;
    // Reported after the copy, so the caller still has the first len characters.
    if (n > len) fb_fail(*u, ERR_TOOSMALL);
}

}  // namespace support
