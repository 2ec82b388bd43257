/*
 * Reads, replaces, appends and measures typed records in sequential files, where a record is found
 * only by walking from the first one. The numbered walk follows the length in each record header
 * and leaves the file position at the wanted header, where the reading helper starts. A read takes
 * the whole record into the unit's buffer and passes its values out through the value-level gets.
 * A write builds and checks a separate data image before it changes the buffer and flushes. The
 * calls share the unit's position, buffer, cursor and run state, so a write first flushes any
 * pending record.
 */
#include "support/recseq.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "support/recaccess.h"
#include "support/recunits.h"
#include "support/status.h"

namespace support {

// A null text counts as an empty one. The size leaves out the NUL.
RwIn::RwIn(const char* text) : kind(Text), p(text), size(text ? std::strlen(text) : 0) {}

namespace {

// strchr also finds the terminating NUL of the list, so a zero byte has to be ruled out
// separately.
bool is_letter(char c) { return std::strchr("LCIWRDS", c) != nullptr && c != 0; }

// With no current unit nothing is recorded, and the caller learns of the error only from the
// return value.
void report(int st) {
    if (fb_unit_record* u = fb_current()) fb_fail(*u, st);
}

// Builds a descriptor without reporting.
int make_descriptor(std::string_view layout, std::string& d) {
    // Runs are not merged here: "I,I" gives "001I 001I ", where a direct file would have "002I ".
    // An empty layout gives an empty descriptor and 0. After an error d keeps the runs made before
    // the bad item.
    d.clear();
    std::size_t i = 0;
    while (i < layout.size()) {
        while (i < layout.size() && (layout[i] == ' ' || layout[i] == ',')) ++i;
        if (i >= layout.size()) break;
        std::size_t j = i;
        while (j < layout.size() && layout[j] != ' ' && layout[j] != ',') ++j;
        std::string_view item = layout.substr(i, j - i);
        i = j;
        long count = 0;
        std::size_t k = 0;
        while (k < item.size() && item[k] >= '0' && item[k] <= '9') {
            // The count stops growing once it passes 999, so a long row of digits cannot overflow:
            // "12345I" stops at 1234 and is refused below.
            if (count <= 999) count = count * 10 + (item[k] - '0');
            ++k;
        }
        // A missing count and an explicit 0 both mean one value.
        if (count == 0) count = 1;
        char letter = 0;
        // The first known letter in the item is taken and other characters are passed over, so
        // "2xI" gives "002I ".
        for (char c : item)
            if (is_letter(c)) {
                letter = c;
                break;
            }
        if (!letter) return ERR_SYNTAX;
        if (d.size() >= static_cast<std::size_t>(FB_DESC_MAX)) return ERR_TOOSMALL;
        if (count > 999) return ERR_SYNTAX;
        char run[8];
        std::snprintf(run, sizeof run, "%03ld%c ", count, letter);
        d += run;
    }
    return 0;
}

// Reads the record header and the whole record at the unit's position; the
// descriptor is checked to lie inside the record.
int read_here(fb_unit_record& u, std::int16_t& len, std::int16_t& prev) {
    if (!fb_read_record_header(u, len, prev) || len < 0) return ERR_READ;
    if (!fb_reserve(u, static_cast<std::size_t>(len) + 4)) return ERR_NOMEM;
    // Capacity only grows, so a short record read after a long one keeps the larger room.
    if (len > u.capacity) u.capacity = len;
    if (!fb_read_bytes(u, u.buffer.data(), static_cast<std::size_t>(len))) return ERR_READ;
    u.rec_len = len;
    u.rec_prev = prev;
    u.record_length = len;
    u.data_end = len;
    // On success the cursor is at the first data byte, and the reset below makes the next get
    // begin with the first run.
    if (int st = fb_take_descriptor(u, static_cast<std::size_t>(len))) return st;
    u.desc_cursor = 0;
    u.run_count = 0;
    u.run_letter = 'X';
    return 0;
}

// Length of a written string: trailing bytes of value 1 are not counted,
// but the first character always is.
std::size_t string_length(const char* s, std::size_t n) {
    // "ab" followed by two bytes of value 1 gives 2, a text of nothing but such bytes gives 1, and
    // an empty text gives 0.
    std::size_t k = n;
    while (k > 1 && s[k - 1] == 1) --k;
    return k;
}

}  // namespace

// Unlike the inner function, this one also reports to the current unit. rw_write calls the inner
// one and reports to the unit it was given.
int rw_make_descriptor(std::string_view layout, std::string& descriptor) {
    int st = make_descriptor(layout, descriptor);
    if (st) report(st);
    return st;
}

// Walks from the first record on every call, so the cost grows with n. On success the file
// position is at the header of record n, ready for read_here, and the header's lengths are in the
// unit; the record's data has not been read.
void rw_seek(int unit, int n, int& status) {
    fb_unit_record* up = fb_open_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    auto fail = [&](int st) { fb_fail(u, st); };
    if (n < 1) return fail(ERR_EOF);
    std::int16_t len, prev;
    if (!fb_seek(u, u.header.records_start) || !fb_read_record_header(u, len, prev) || len < 0) return fail(ERR_READ);
    long at = u.header.records_start;
    int cur = 1;
    // A record of length 0 ends the walk early. With lengths 10 and 20 before it, record 3 starts
    // 14 + 24 = 38 bytes after records_start, as each header takes 4 bytes.
    while (cur != n && len != 0) {
        at += 4 + len;
        if (!fb_seek(u, at) || !fb_read_record_header(u, len, prev) || len < 0) return fail(ERR_READ);
        ++cur;
    }
    // Set before the test, so after ERR_EOF it tells how far the walk came.
    u.current_record = cur;
    if (cur != n) return fail(ERR_EOF);
    // Reading the header moved the position past it, so go back to its start.
    if (!fb_seek(u, at)) return fail(ERR_READ);
    if (len > u.capacity) {
        if (!fb_reserve(u, static_cast<std::size_t>(len) + 4)) return fail(ERR_NOMEM);
        u.capacity = len;
    }
    u.rec_len = len;
    u.rec_prev = prev;
    u.record_length = len;
    u.cursor = 0;
}

// Reads record n and spreads its values over refs in descriptor order. There must be a ref of the
// right kind for each value, while surplus refs are left untouched. Refs filled before an error
// keep their new values.
void rw_read(int unit, int n, std::string_view layout, int& status, std::initializer_list<RwOut> refs) {
    status = 0;
    fb_unit_record* up = fb_open_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    auto fail = [&](int st) { fb_fail(u, st); };
    if (u.is_direct()) return fail(ERR_BADMODE);
    rw_seek(unit, n, status);
    if (status) return;
    std::int16_t len, prev;
    if (int st = read_here(u, len, prev)) return fail(st);
    u.pos_state = 0;
    // The layout must be the record's descriptor, character for character.
    if (layout != std::string_view(u.descriptor)) return fail(ERR_SYNTAX);
    // Kept so that the cursor can return here after the values have been taken.
    const std::size_t data_start = u.cursor;
    auto ref = refs.begin();
    for (int pos = 0; pos < u.desc_length; pos += 5) {
        char letter;
        int count;
        if (!fb_parse_run(u.descriptor, u.desc_length, pos, letter, count)) return fail(ERR_SYNTAX);
        for (int k = 0; k < count; ++k) {
            // Counts are expanded, so "003I " takes three refs, not one array.
            if (ref == refs.end()) return fail(ERR_TOOSMALL);
            const RwOut& r = *ref++;
            bool ok = true;
            switch (letter) {
                case 'C':
                    ok = r.kind == RwOut::Char;
                    if (ok) fbgetc(*static_cast<char*>(r.p));
                    break;
                case 'L':
                    // A logical is 1 byte in the record but fills a 4-byte variable, so it shares
                    // the Int32 kind with I.
                    ok = r.kind == RwOut::Int32;
                    if (ok) fbgetl(*static_cast<std::int32_t*>(r.p));
                    break;
                case 'W':
                    ok = r.kind == RwOut::Int16;
                    if (ok) fbgetw(*static_cast<std::int16_t*>(r.p));
                    break;
                case 'I':
                    ok = r.kind == RwOut::Int32;
                    if (ok) fbgeti(*static_cast<std::int32_t*>(r.p));
                    break;
                case 'R':
                    ok = r.kind == RwOut::Float;
                    if (ok) fbgetr(*static_cast<float*>(r.p));
                    break;
                case 'D':
                    ok = r.kind == RwOut::Double;
                    if (ok) fbgetd(*static_cast<double*>(r.p));
                    break;
                case 'S': {
                    if (r.kind != RwOut::Text && r.kind != RwOut::String) {
                        ok = false;
                        break;
                    }
                    if (u.cursor >= static_cast<std::size_t>(u.data_end)) return fail(ERR_PASTEND);
                    // Only looks at the length byte and leaves the cursor alone, because fbgets
                    // has to read that byte itself.
                    std::size_t sl = u.buffer[u.cursor];
                    if (sl >= static_cast<std::size_t>(u.capacity)) return fail(ERR_TOOSMALL);
                    // A Text target also needs room for the NUL: a length byte of 5 takes 6 bytes.
                    if (r.kind == RwOut::Text && sl + 1 > r.size) return fail(ERR_TOOSMALL);
                    // The value goes through a temporary because fbgets pads to a declared length
                    // and adds no NUL; the extra byte holds it.
                    std::vector<char> tmp(sl + 1, 0);
                    fbgets(tmp.data(), sl);
                    tmp[sl] = 0;
                    if (r.kind == RwOut::Text)
                        std::memcpy(r.p, tmp.data(), sl + 1);
                    else
                        static_cast<std::string*>(r.p)->assign(tmp.data(), sl);
                    break;
                }
                default: return fail(ERR_SYNTAX);
            }
            if (!ok) return fail(ERR_TYPE);
        }
    }
    // Back to the first value with no run open, so the record in the buffer can be taken again by
    // value-level gets.
    u.desc_cursor = 0;
    u.cursor = data_start;
    u.run_count = 0;
    u.run_letter = 'X';
    // The file position is now after record n, so the next record is the current one.
    u.current_record = n + 1;
}

// Walks over as many records as the header counts and stops after the last. With two records of 10
// and 20 bytes the end is 38 bytes after records_start; with none it is records_start itself.
void rw_seek_end(int unit, int& status) {
    fb_unit_record* up = fb_open_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    auto fail = [&](int st) { fb_fail(u, st); };
    if (u.is_direct()) return fail(ERR_BADMODE);
    if (!fb_seek(u, u.header.records_start)) return fail(ERR_READ);
    std::int16_t len = 0, prev = 0;
    if (u.header.count > 0) {
        long at = u.header.records_start;
        for (int k = 1; k <= u.header.count; ++k) {
            if (!fb_seek(u, at) || !fb_read_record_header(u, len, prev) || len < 0) return fail(ERR_READ);
            // Only the first record may have length 0; a later one means the file ends before its
            // count is reached.
            if (len <= 0 && k > 1) return fail(ERR_EOF);
            at += 4 + len;
        }
        if (!fb_seek(u, at)) return fail(ERR_READ);
    }
    u.current_record = u.header.count;
    u.rec_len = len;
    u.rec_prev = prev;
    // Prepares the links for an append: the record to come has no length yet, and the one before
    // it has length len, which is 0 in an empty file.
    u.next_len = 0;
    u.next_prev = len;
    u.last_len = len;
    u.end_pos = u.position;
    u.pos_state = 2;
}

// With n of 1 or more, replaces that record within its old length; otherwise appends a record and
// returns its number in n. The values are checked against the layout before the unit's buffer
// takes any of them, so a wrong kind or a missing ref writes nothing of the new record.
void rw_write(int unit, int& n, std::string_view layout, int& status, std::initializer_list<RwIn> refs) {
    status = 0;
    fb_unit_record* up = fb_open_call(unit, status);
    if (!up) return;
    fb_unit_record& u = *up;
    auto fail = [&](int st) { fb_fail(u, st); };
    if (u.mode != 2 && u.mode != 3) return fail(ERR_BADMODE);
    if (u.is_direct()) return fail(ERR_BADMODE);
    // A record still waiting in the buffer must go out first, as the steps below reuse that
    // buffer.
    if (u.flags & FB_PENDING) {
        if (int st = fb_flush_record(u)) return fail(st);
    }
    // Built before any seek, so a bad layout does not move the unit.
    std::string desc;
    if (int st = make_descriptor(layout, desc)) return fail(st);

    const bool replace = n >= 1;
    long old_data = -1;
    std::int16_t old_len = 0, old_prev = 0;
    if (replace) {
        rw_seek(unit, n, status);
        if (status) return;
        long at = u.position;
        if (int st = read_here(u, old_len, old_prev)) return fail(st);
        // Equal descriptor lengths keep the data starting at the same offset in the record.
        if (u.desc_length != static_cast<int>(desc.size())) return fail(ERR_TYPE);
        // Room for data in the old record: with a length of 27 and the descriptor "002I 001D ",
        // that is 27 - 10 - 1 = 16 bytes.
        old_data = old_len - static_cast<long>(desc.size()) - 1;
        // read_here left the position after the record; go back to its header.
        if (!fb_seek(u, at)) return fail(ERR_READ);
    } else {
        rw_seek_end(unit, status);
        if (status) return;
    }

    // Build the data image.
    std::vector<unsigned char> data;
    const bool sw = u.swapped();
    auto ref = refs.begin();
    for (std::size_t pos = 0; pos < desc.size(); pos += 5) {
        char letter;
        int count;
        fb_parse_run(desc.data(), static_cast<int>(desc.size()), static_cast<int>(pos), letter, count);
        for (int k = 0; k < count; ++k) {
            if (ref == refs.end()) return fail(ERR_TOOSMALL);
            const RwIn& r = *ref++;
            unsigned char b[8];
            std::size_t sz = 0;
            bool ok = true;
            switch (letter) {
                case 'C':
                    ok = r.kind == RwIn::Char;
                    if (ok) b[0] = static_cast<unsigned char>(*static_cast<const char*>(r.p));
                    sz = 1;
                    break;
                case 'L':
                    ok = r.kind == RwIn::Int32;
                    if (ok) b[0] = (*static_cast<const std::int32_t*>(r.p) & 1) ? 1 : 0;
                    sz = 1;
                    break;
                case 'W':
                    ok = r.kind == RwIn::Int16;
                    if (ok) fb_store16(b, *static_cast<const std::int16_t*>(r.p), sw);
                    sz = 2;
                    break;
                case 'I':
                    ok = r.kind == RwIn::Int32;
                    if (ok) fb_store32(b, *static_cast<const std::int32_t*>(r.p), sw);
                    sz = 4;
                    break;
                case 'R':
                    ok = r.kind == RwIn::Float;
                    if (ok) {
                        std::int32_t bits;
                        // Copies the bit pattern, because fb_store32 takes an integer and a cast
                        // would convert the value instead.
                        std::memcpy(&bits, r.p, 4);
                        fb_store32(b, bits, sw);
                    }
                    sz = 4;
                    break;
                case 'D':
                    ok = r.kind == RwIn::Double;
                    if (ok) {
                        std::int64_t bits;
                        std::memcpy(&bits, r.p, 8);
                        fb_store64(b, bits, sw);
                    }
                    sz = 8;
                    break;
                case 'S': {
                    if (r.kind != RwIn::Text) return fail(ERR_TYPE);
                    // The length is stored in one byte, which holds at most 255.
                    if (r.size > 255) return fail(ERR_TOOSMALL);
                    const char* s = static_cast<const char*>(r.p);
                    data.push_back(static_cast<unsigned char>(string_length(s, r.size)));
                    data.insert(data.end(), s, s + r.size);
                    break;
                }
                default: return fail(ERR_SYNTAX);
            }
            if (!ok) return fail(ERR_TYPE);
            data.insert(data.end(), b, b + sz);
            if (replace && static_cast<long>(data.size()) > old_data) return fail(ERR_TOOSMALL);
        }
    }

    if (replace) {
        // Same length in place: the new data, a 0 when shorter, the old tail.
        std::size_t at = desc.size() + 1;
        std::memcpy(u.buffer.data(), desc.data(), desc.size());
        u.buffer[desc.size()] = 0;
        std::memcpy(u.buffer.data() + at, data.data(), data.size());
        if (static_cast<long>(data.size()) < old_data) u.buffer[at + data.size()] = 0;
        // The lengths stay those of the old record even when the new data is shorter, so walks
        // over the file still find the records after it.
        u.rec_len = old_len;
        u.rec_prev = old_prev;
        std::memcpy(u.descriptor, desc.data(), desc.size());
        u.descriptor[desc.size()] = 0;
        u.desc_length = static_cast<int>(desc.size());
        u.flags |= FB_PENDING | FB_REPLACE;
    } else {
        // The limit covers the descriptor and its NUL as well as the data.
        if (data.size() + desc.size() + 1 > static_cast<std::size_t>(FB_RECORD_MAX)) return fail(ERR_SYNTAX);
        if (!fb_reserve(u, data.size() + 1)) return fail(ERR_NOMEM);
        if (static_cast<int>(data.size()) + 1 > u.capacity) u.capacity = static_cast<int>(data.size()) + 1;
        // For an append the buffer holds the data alone and the descriptor stays in the unit,
        // whereas a replacement puts the whole record image in the buffer. The cursor marks the
        // end of the data.
        std::memcpy(u.buffer.data(), data.data(), data.size());
        u.cursor = data.size();
        std::memcpy(u.descriptor, desc.data(), desc.size());
        u.descriptor[desc.size()] = 0;
        u.desc_length = static_cast<int>(desc.size());
        // The descriptor is already complete, so no run is left open to be added to it.
        u.run_letter = 'X';
        u.run_count = 0;
        u.current_record += 1;
        n = u.current_record;
        u.flags |= FB_PENDING;
    }
    // Written out at once, so the record does not wait for a later call.
    if (int st = fb_flush_record(u)) return fail(st);
    u.cursor = 0;
    u.desc_cursor = 0;
}

// Gives the length, or a status code in its place when the record cannot be reached or read. The
// record has to be read in full, because the length of its descriptor is not known from the
// header.
void rw_data_length(int unit, int n, int& length) {
    int st = 0;
    rw_seek(unit, n, st);
    fb_unit_record* u = fb_unit(unit);
    if (st) {
        length = st;
    } else {
        long at = u->position;
        std::int16_t len, prev;
        if (read_here(*u, len, prev) != 0) {
            length = ERR_READ;
        } else {
            length = len - u->desc_length - 1 - 3;
        }
        // Puts the position back at the record's header, where rw_seek left it, whether or not the
        // read succeeded.
        fb_seek(*u, at);
    }
    // The local status does not outlive this call.
    if (u && u->status_ref == &st) u->status_ref = nullptr;
}

}  // namespace support
