/*
 * Opens fixed-length typed record files and prepares a unit for access by record number. The
 * layout text becomes a descriptor and a record length before a unit is claimed; the mode then
 * decides whether the file is opened, replaced or created. A typed old file must carry the same
 * descriptor, and a new file is given it. The blank record is built only after that, because its
 * byte order follows the file's. Once the unit is claimed, failures go through one clean-up that
 * closes the file and removes it if this call made it.
 */
#include "support/recdirect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "support/expand.h"
#include "support/files.h"
#include "support/recaccess.h"
#include "support/revision.h"
#include "support/status.h"

namespace support {

namespace {

// The byte must be unsigned: as a negative char, a byte from 0x80 up would pass the first test
// whatever high says.
bool is_cut(unsigned char c, bool high) { return c <= 0x20 || (high && c >= 0x80); }

// Cuts only the tail, so blanks inside a name or layout stay. The result is a view into s and
// lives no longer than the caller's text.
std::string_view trim_direct(std::string_view s) {
    const bool high = record_text_cuts_high();
    std::size_t n = s.size();
    while (n > 0 && is_cut(static_cast<unsigned char>(s[n - 1]), high)) --n;
    return s.substr(0, n);
}

// Stores count blank values of a letter in the file's byte order.
unsigned char* put_blanks(unsigned char* p, char letter, int count, bool sw) {
    for (int i = 0; i < count; ++i) {
        // A numeric blank is the largest finite value of its type. An unknown letter stores
        // nothing and leaves p where it was.
        switch (letter) {
            case 'L': *p++ = 1; break;
            case 'C': *p++ = '*'; break;
            case 'W':
                fb_store16(p, 32767, sw);
                p += 2;
                break;
            case 'I':
                fb_store32(p, 2147483647, sw);
                p += 4;
                break;
            case 'R':
                fb_store32(p, 0x7F7FFFFF, sw);
                p += 4;
                break;
            case 'D':
                fb_store64(p, 0x7FEFFFFFFFFFFFFFLL, sw);
                p += 8;
                break;
            default: break;
        }
    }
    return p;
}

}  // namespace

// Holds the current run back until a different letter ends it. "2I,I,7R" gives "003I 007R " and
// the length 3 * 4 + 7 * 4 = 40. Separators are optional, so "2I7R" is two items. After an error
// both results may be partly filled.
int fbd_make_descriptor(std::string_view layout_arg, std::string& descriptor, int& record_length) {
    const bool high = record_text_cuts_high();
    std::string_view layout = trim_direct(layout_arg);
    descriptor.clear();
    record_length = 0;
    // X is not a value letter, so the first item starts a new run, and the count of 0 keeps this
    // placeholder out of the descriptor.
    char run_letter = 'X';
    int run_count = 0;
    // Descriptor length including the run now being opened, at 5 characters a run.
    int counted = 5;
    bool any = false;
    auto append = [&]() {
        char run[8];
        std::snprintf(run, sizeof run, "%03d%c ", run_count, run_letter);
        descriptor += run;
    };
    std::size_t i = 0;
    while (true) {
        while (i < layout.size() && (is_cut(static_cast<unsigned char>(layout[i]), high) || layout[i] == ',')) ++i;
        if (i >= layout.size()) break;
        int digits = 0, count = 0;
        while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9') {
            // Digits are counted, not the value, so "0002I" fails although it means 2.
            if (++digits > 3) return ERR_SYNTAX;
            count = count * 10 + (layout[i] - '0');
            ++i;
        }
        if (digits == 0) count = 1;
        if (i >= layout.size()) return ERR_SYNTAX;
        // The letter must follow its count directly: in "2 I" the blank is taken as the letter and
        // refused for its size of 0.
        char letter = layout[i++];
        int size = fb_letter_size(letter);
        if (size == 0) return ERR_SYNTAX;
        any = true;
        record_length += count * size;
        if (letter == run_letter) {
            run_count += count;
        } else {
            if (run_count != 0) {
                append();
                counted += 5;
            }
            // Twelve runs make 60 characters and pass; a thirteenth would make 65 and is refused.
            if (counted >= 63) return ERR_SYNTAX;
            run_letter = letter;
            run_count = count;
        }
        // Checking after each item keeps the sums from overflowing, as one item adds at most 999
        // values of 8 bytes. Merged runs are limited too: "600I,500I" makes 1100, which needs a
        // fourth digit.
        if (run_count > 999 || record_length > FB_RECORD_MAX) return ERR_SYNTAX;
    }
    if (!any) return ERR_SYNTAX;
    append();
    return 0;
}

// Needs the wanted descriptor in the unit beforehand. An untyped file is accepted without
// comparing layouts.
int fbd_read_header(fb_unit_record& u) {
    if (int st = fb_read_header(u)) return st;
    if (u.header.kind != 0) return ERR_BADMODE;
    if (u.header.count < 0 || u.header.records_start < FB_HEADER_SIZE) return ERR_NOTREC;
    if (u.header.typed) {
        unsigned char stored[FB_DESC_SIZE];
        if (!fb_seek(u, FB_HEADER_SIZE) || !fb_read_bytes(u, stored, sizeof stored)) return ERR_READ;
        // The whole stored descriptor must be the one asked for.
        if (std::memcmp(stored, u.descriptor, static_cast<std::size_t>(u.desc_length)) != 0 ||
            stored[u.desc_length] != 0 || u.header.records_start != FB_HEADER_SIZE + u.desc_length + 1)
            return ERR_TYPE;
    }
    return 0;
}

// Writes the header, the descriptor with its NUL and a zeroed record 0. records_start is the place
// of record 0, not of record 1: with a 10-character descriptor it is FB_HEADER_SIZE + 11.
int fbd_new_header(fb_unit_record& u) {
    u.flags &= ~FB_SWAPPED;
    u.header = fb_file_header{};
    u.header.kind = 0;
    u.header.typed = 1;
    u.header.records_start = FB_HEADER_SIZE + u.desc_length + 1;
    u.header.last_or_end = u.header.records_start + FB_RECORD0_SIZE;
    if (!fb_seek(u, 0)) return ERR_WRITE;
    fb_write_header(u);
    // No result is taken from the header write, so the position it leaves shows whether it went
    // out whole.
    if (u.position != FB_HEADER_SIZE) return ERR_WRITE;
    unsigned char zeros[FB_RECORD0_SIZE] = {};
    if (!fb_write_bytes(u, u.descriptor, static_cast<std::size_t>(u.desc_length) + 1) ||
        !fb_write_bytes(u, zeros, sizeof zeros) || !fb_flush_stream(u))
        return ERR_WRITE;
    return 0;
}

void fbopen_direct(int& unit, std::string_view name_arg, int mode, std::string_view layout, int& status) {
    std::string_view name = trim_direct(name_arg);
    // The NUL needs a place too, so a name of exactly FB_NAME_SIZE characters is already too long.
    if (name.size() >= FB_NAME_SIZE) {
        status = ERR_BADMODE;
        return;
    }
    std::string desc;
    int reclen = 0;
    if (int st = fbd_make_descriptor(layout, desc, reclen)) {
        status = st;
        return;
    }
    fb_unit_record* r = fb_claim_unit(unit, status);
    if (!r) return;
    fb_unit_record& u = *r;
    // Wipes what an earlier use left, so the status variable has to be registered after this.
    u = fb_unit_record{};
    u.status_ref = &status;
    std::memcpy(u.name, name.data(), name.size());
    u.name[name.size()] = 0;
    u.mode = static_cast<unsigned char>(mode & 0xFF);
    std::memcpy(u.descriptor, desc.data(), desc.size());
    u.descriptor[desc.size()] = 0;
    u.desc_length = static_cast<int>(desc.size());
    u.record_length = reclen;

    bool created = false;
    // The file is closed before it is removed, and created limits removal to a file made by this
    // call, so a failed open in mode 1 or 3 leaves an old file in place. Swapping with an empty
    // vector gives the memory back, which clear() would not.
    auto fail = [&](int st) {
        if (u.stream) std::fclose(u.stream);
        u.stream = nullptr;
        if (created) std::remove(u.name);
        u.flags = 0;
        std::vector<unsigned char>().swap(u.buffer);
        std::vector<unsigned char>().swap(u.templ);
        u.last_status = st;
        u.status_ref = nullptr;
        status = st;
    };
    auto create = [&]() -> int {
        u.stream = fb_create_new(u.name);
        if (!u.stream) return ERR_NOFILE;
        created = true;
        u.pos_state = 2;
        if (int st = fbd_new_header(u)) return st;
        if (!fb_seek(u, u.header.records_start + FB_RECORD0_SIZE)) return ERR_WRITE;
        u.current_record = 0;
        u.pos_state = 1;
        return 0;
    };
    auto open_old = [&](const char* how) -> int {
        u.stream = fb_open_existing(u.name, how);
        if (!u.stream) return ERR_NOFILE;
        u.pos_state = 2;
        if (!fb_seek(u, 0)) return ERR_READ;
        return fbd_read_header(u);
    };
    // Start of record n + 1, so the record count gives the place just after the last record. With
    // 10 records of 36 bytes that is 360 bytes past the end of record 0.
    auto record_pos = [&](long n) {
        return static_cast<long>(u.header.records_start) + FB_RECORD0_SIZE + n * static_cast<long>(u.record_length);
    };

    switch (u.mode) {
        case 1: {
            if (int st = open_old("rb")) return fail(st);
            if (!fb_seek(u, record_pos(0))) return fail(ERR_READ);
            u.current_record = 0;
            break;
        }
        case 2: {
            // An old file that cannot be deleted is not written over.
            if (std::remove(u.name) != 0 && errno != ENOENT) return fail(ERR_NOFILE);
            if (int st = create()) return fail(st);
            break;
        }
        case 3: {
            if (fb_exists(u.name)) {
                // An existing file that cannot be opened is never re-created.
                if (int st = open_old("r+b")) return fail(st);
                if (record_pos(u.header.count) > std::numeric_limits<std::int32_t>::max() ||
                    !fb_seek(u, record_pos(u.header.count)))
                    return fail(ERR_READ);
                u.current_record = u.header.count;
                u.pos_state = 2;
            } else if (int st = create()) {
                return fail(st);
            }
            break;
        }
        default: return fail(ERR_BADMODE);
    }

    // Large enough for record 0 as well, even when the typed records are shorter.
    std::size_t bufsize = static_cast<std::size_t>(reclen > FB_RECORD0_SIZE ? reclen : FB_RECORD0_SIZE);
    try {
        u.buffer.assign(bufsize, 0);
        u.templ.assign(static_cast<std::size_t>(reclen), 0);
    } catch (const std::bad_alloc&) {
        return fail(ERR_NOMEM);
    }
    u.cursor = 0;
    u.desc_cursor = 0;
    u.capacity = reclen;
    u.run_letter = 'X';
    u.run_count = 0;
    u.last_status = 0;
    u.data_end = reclen;
    unsigned char* p = u.templ.data();
    // Each run takes 5 characters of the descriptor. For "002I 007R " the runs fill 8 and then 28
    // bytes, which is exactly the record length.
    for (int pos = 0;; pos += 5) {
        char letter;
        int count;
        if (!fb_parse_run(u.descriptor, u.desc_length, pos, letter, count)) break;
        p = put_blanks(p, letter, count, u.swapped());
    }
    if (!u.templ.empty()) std::memcpy(u.buffer.data(), u.templ.data(), u.templ.size());
    status = 0;
    // Set last, so the unit is marked open only when all the steps before have succeeded.
    u.flags |= FB_OPEN;
}

// Tries the path expansion first and ignores its status. A comma left in the result means the list
// was not resolved, so the name expansion is tried instead; there ERR_UNDEF is tolerated as long
// as the new result has no comma.
void wfbopend(int& unit, std::string_view name, int mode, std::string_view layout, int& status) {
    constexpr std::size_t LEN = 384;
    char buf[LEN];
    std::memset(buf, ' ', LEN);
    int st = 0;
    fexppath(name, buf, LEN, st);
    std::string expanded(trim_direct(std::string_view(buf, LEN)));
    if (expanded.find(',') != std::string::npos) {
        std::memset(buf, ' ', LEN);
        st = 0;
        fexpname(name, buf, LEN, st);
        expanded.assign(trim_direct(std::string_view(buf, LEN)));
        if (st != 0 && !(st == ERR_UNDEF && expanded.find(',') == std::string::npos)) {
            status = st;
            return;
        }
    }
    if (expanded.size() > LEN - 1) expanded.resize(LEN - 1);
    fbopen_direct(unit, expanded, mode, layout, status);
}

}  // namespace support
