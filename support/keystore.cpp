/*
 * Carries out keyed operations on a sequential record file by walking its records and comparing
 * their status character and key. An operation calls open_unit, works with record numbers and byte
 * offsets, then calls close_unit, which leaves a held store open. The argument n usually carries a
 * position in and a record number or failure status out. Deletion overwrites one status byte in
 * place, so record numbers do not shift, and find_free later hands such a record to write_value.
 * Searches for the numbered slot use digits_, so the digits must be set before the operation
 * starts.
 */
#include "support/keystore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "support/expand.h"
#include "support/files.h"
#include "support/recseq.h"
#include "support/recunits.h"
#include "support/status.h"

namespace support::detail {

int lock_failure_status(const std::string& lock_path) {
    // A bare file name is looked up in ".", and for a lock directly under the root, such as
    // "/a.lck", the one-character prefix "/" is kept instead of an empty string.
    size_t slash = lock_path.rfind('/');
    std::string d = slash == std::string::npos ? "." : lock_path.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    if (::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERR_FAIL;
    return ERR_NOFILE;
}

// ---- key table helpers --------------------------------------------------------

void KeyStore::set_digits(int id) {
    // The last two decimal digits of id count, so 7 gives "07" and 142 gives "42".
    digits_[0] = static_cast<char>('0' + (id % 100) / 10);
    digits_[1] = static_cast<char>('0' + id % 10);
}

// Starts at 1 so that 0 can mean "no match". The numbered slot is compared with digits_, not with
// its table text, so the same key characters can give a different index after set_digits.
int KeyStore::key_index(const char* k) const {
    for (int i = 1; i < nkeys_; ++i) {
        const char* kk = i == numbered_ ? digits_ : keys_[i].key;
        if (kk[0] == k[0] && kk[1] == k[1]) return i;
    }
    return 0;
}

int KeyStore::value_room(int index, int text_length) const {
    switch (keys_[index].kind) {
        // The extra byte holds the text length. A text of 79 characters needs 80 + 1 = 81 bytes,
        // while one of 80 already needs 160 + 1 = 161, because text_room leaves at least one fill
        // byte.
        case ValueKind::Text: return text_room(text_length) + 1;
        case ValueKind::Int:
        case ValueKind::Real: return 4;
        case ValueKind::Int2: return 8;
        case ValueKind::PP: return 20;
    }
    return 0;
}

// ---- opening and closing --------------------------------------------------------

int KeyStore::open_unit() {
    // While held, the file is not opened again: the unit is made current and its status reference
    // restored. If the lock was lost, the old unit may no longer match the file, so the hold is
    // ended and started afresh, and the new hold's status is returned.
    if (hold_ && open_) {
        if (lock_lost()) {
            end_hold();
            return hold_open();
        }
        fb_unit_record* u = fb_set_current(unit_);
        if (!u) return ERR_BADUNIT;
        u->status_ref = &unit_status_;
        return OK;
    }
    int u = fb_free_unit();
    if (u < 1) return ERR_BADUNIT;
    int st = build_paths();
    if (st != OK) return st;
    st = take_lock();
    if (st != OK) return st;  // never go on without the lock
    const bool exists = fb_exists(inf_path_.c_str());
    int unit = u;
    unit_status_ = 0;
    // Mode 3 opens the existing file for update and mode 2 creates a new one. Even a read
    // therefore creates a missing store, and close_unit removes it again if it stays empty.
    fbopen_seq(unit, inf_path_, exists ? 3 : 2, unit_status_);
    st = unit_status_;
    if (st != OK && exists && !early_open()) {
        // An existing store that cannot be updated may still be read; it is
        // never created anew over its data.
        unit = u;
        unit_status_ = 0;
        fbopen_seq(unit, inf_path_, 1, unit_status_);
        st = unit_status_;
    }
    if (st != OK) {
        // A store this open created but could not start (its header did
        // not reach the disk) would block every later open: it goes again.
        if (!exists) {
            if (auto name = resolve_existing(inf_path_)) std::remove(name->c_str());
        }
        // A failed open gives the lock back here, because open_ is still false and close_unit
        // would return before reaching its own release.
        release_lock();
        return st;
    }
    unit_ = unit;
    open_ = true;
    // Another program may have changed the file while it was closed, so a remembered record offset
    // cannot be carried over into this open.
    walk_rec_ = 0;
    fb_unit_record* r = fb_set_current(unit_);
    if (!r) return ERR_BADUNIT;
    r->status_ref = &unit_status_;
    opened();
    return OK;
}

int KeyStore::close_unit() {
    // Lets every operation call close_unit unconditionally. A held store stays open and locked
    // until end_hold clears the flag.
    if (hold_) return OK;
    if (!open_) {
        written_ = false;  // a failed open ends the operation too
        return OK;
    }
    // The record count is known only while the unit is still open; a unit
    // the record files' exit handler closed first may hold records.
    int count = -1;
    if (fb_unit_record* u = fb_unit(unit_))
        if (u->is_open()) count = u->header.count;
    int st = 0;
    fbclose(unit_, st);
    if (st == ERR_NOTOPEN) st = OK;  // already closed by the record files' exit handler
    // Removes a store that holds no records unless this operation meant to write. A count of -1
    // means unknown and keeps the file.
    if (count == 0 && !written_) {
        if (auto name = resolve_existing(inf_path_)) std::remove(name->c_str());
    }
    open_ = false;
    written_ = false;
    // The lock is released after the file has been closed and possibly removed, so no other holder
    // of the lock meets it halfway.
    release_lock();
    closed();
    return st;
}

int KeyStore::hold_open() {
    if (hold_ && open_) return open_unit();
    // hold_ is set after a successful open, so a failed attempt leaves the store in its
    // one-operation mode.
    hold_ = false;
    int st = open_unit();
    if (st == OK) hold_ = true;
    return st;
}

int KeyStore::end_hold() {
    // Must be cleared before the call, since close_unit does nothing while hold_ is set.
    hold_ = false;
    return close_unit();
}

// ---- record access on the open unit -------------------------------------------------

bool KeyStore::swapped() {
    fb_unit_record* u = fb_unit(unit_);
    return u && u->swapped();
}

int KeyStore::record_count() {
    fb_unit_record* u = fb_unit(unit_);
    return u ? u->header.count : 0;
}

// An upper bound from the file size, independent of the count in the header: 100 data bytes allow
// at most 100 / 8 = 12 records. It returns 0 when the size cannot be found.
long KeyStore::record_capacity() {
    fb_unit_record* u = fb_unit(unit_);
    if (!u || !u->stream) return 0;
    if (u->mode != 1) std::fflush(u->stream);  // records written through this unit count
    struct stat st;
    if (::fstat(::fileno(u->stream), &st) != 0) return 0;
    const long data = static_cast<long>(st.st_size) - u->header.records_start;
    return data > 0 ? data / 8 : 0;
}

// Records vary in length, so an offset is found by stepping over headers. The walk resumes from
// the last located record when r is at or after it, which makes a forward scan cheap; a backward
// request starts again at record 1. On failure the remembered position is left as it was.
bool KeyStore::record_offset(int r, long& off) {
    fb_unit_record* u = fb_unit(unit_);
    if (!u || !u->is_open() || r < 1 || r > u->header.count) return false;
    long o;
    int k;
    if (walk_rec_ > 0 && walk_rec_ <= r) {
        o = walk_off_;
        k = walk_rec_;
    } else {
        o = u->header.records_start;
        k = 1;
    }
    while (k < r) {
        std::int16_t len = 0, prev = 0;
        if (!fb_seek(*u, o) || !fb_read_record_header(*u, len, prev) || len <= 0) return false;
        // Four header bytes precede the record. A text record with room for 80 characters has
        // length 15 + 1 + 3 + 81 = 100, so the next one begins 104 bytes later.
        o += 4 + len;
        ++k;
    }
    walk_rec_ = r;
    walk_off_ = o;
    off = o;
    return true;
}

bool KeyStore::read_prefix(long off, RecordPrefix& p) {
    fb_unit_record* u = fb_unit(unit_);
    if (!u) return false;
    // The 23 bytes are the 4-byte header, the 15-character descriptor with its NUL, the status and
    // two key characters. This puts the status at offset 20, where write_status changes it.
    unsigned char b[23];
    if (!fb_seek(*u, off) || !fb_read_bytes(*u, b, sizeof b)) return false;
    p.length = fb_load16(b, u->swapped());
    std::memcpy(p.descriptor, b + 4, 16);
    p.status = static_cast<char>(b[20]);
    p.key[0] = static_cast<char>(b[21]);
    p.key[1] = static_cast<char>(b[22]);
    // Every store record has a 15-character descriptor and the three
    // characters after it.
    return p.length >= 19 && p.length <= FB_RECORD_MAX && p.descriptor[15] == '\0';
}

bool KeyStore::write_status(long off, char c) {
    fb_unit_record* u = fb_unit(unit_);
    if (!u || u->mode == 1) return false;
    if (!fb_seek(*u, off + 20) || !fb_write_bytes(*u, &c, 1)) return false;
    // Flushed at once, so a failed write is reported here and not at some later close.
    return std::fflush(u->stream) == 0;
}

bool KeyStore::read_record(int r, std::string& bytes, int& status) {
    long off;
    fb_unit_record* u = fb_unit(unit_);
    if (!u || !record_offset(r, off)) {
        status = ERR_READ;
        return false;
    }
    std::int16_t len = 0, prev = 0;
    if (!fb_seek(*u, off) || !fb_read_record_header(*u, len, prev) || len <= 0) {
        status = ERR_READ;
        return false;
    }
    // The buffer is sized from the record's own length, and the 4-byte header is not part of it.
    bytes.assign(static_cast<size_t>(len), '\0');
    if (!fb_read_bytes(*u, bytes.data(), bytes.size())) {
        status = ERR_READ;
        return false;
    }
    return true;
}

// Looks strictly after record n, so passing the last result back continues the search and 0 starts
// at record 1. Deleted and reserved records are passed over. A result of 0 comes with ERR_EOF for
// "no more" or ERR_READ for damage, and delete_key relies on that difference.
int KeyStore::find_next(int index, int n, int& status) {
    status = OK;
    if (n < 0) {
        status = ERR_EOF;
        return 0;
    }
    const int count = record_count();
    for (int r = n + 1; r <= count; ++r) {
        long off;
        RecordPrefix p;
        // A record that cannot be read is a read error, not "not found".
        if (!record_offset(r, off) || !read_prefix(off, p)) {
            status = ERR_READ;
            return 0;
        }
        if (p.status != 'X' && p.status != 'x' && key_index(p.key) == index) return r;
    }
    status = ERR_EOF;
    return 0;
}

// Decides whether record n may be overwritten: a live record needs the same key, and a reserved
// one must be the record that find_free marked for this store object.
int KeyStore::check_replace(int index, int n) {
    long off;
    RecordPrefix p;
    if (!record_offset(n, off)) return ERR_READ;
    if (!read_prefix(off, p)) return ERR_READ;
    if (p.status == 'X') return OK;                              // deleted: nothing to lose
    if (p.status == 'x') return n == reserved_ ? OK : ERR_TYPE;  // reserved by someone else
    return key_index(p.key) == index ? OK : ERR_TYPE;
}

// ---- operations ------------------------------------------------------------------

namespace {

// Reads one value in the layout of its kind. The status and key characters come first in each
// record and must be read to reach the value, but are then dropped. PP stores the integer type
// before its four reals.
void read_refs(KeyStore& s, int index, int r, StoreValue& v, int& st, int unit) {
    const StoreKey& k = s.key(index);
    char c0, c1, c2;
    st = OK;
    switch (k.kind) {
        case ValueKind::Text: rw_read(unit, r, k.descriptor, st, {c0, c1, c2, RwOut(v.text)}); break;
        case ValueKind::Int: rw_read(unit, r, k.descriptor, st, {c0, c1, c2, v.i[0]}); break;
        case ValueKind::Real: rw_read(unit, r, k.descriptor, st, {c0, c1, c2, v.r[0]}); break;
        case ValueKind::Int2: rw_read(unit, r, k.descriptor, st, {c0, c1, c2, v.i[0], v.i[1]}); break;
        case ValueKind::PP:
            rw_read(unit, r, k.descriptor, st, {c0, c1, c2, v.i[0], v.r[0], v.r[1], v.r[2], v.r[3]});
            break;
    }
}

}  // namespace

// Finds the first live record with this key after position n and reads it. On success n becomes
// that record's number, ready for the next call; on failure n becomes the status and out is not
// touched.
void KeyStore::read_value(int index, int& n, StoreValue& out) {
    StoreValue v;
    int r = 0;
    int st = open_unit();
    if (st == OK) {
        if (n > record_count()) {
            st = ERR_READ;  // a position beyond the last record
        } else {
            r = find_next(index, n, st);
            if (r > 0) {
                read_refs(*this, index, r, v, unit_status_, unit_);
                st = unit_status_;
                // Cleared once copied, so that a read error is not taken for the result of a later
                // step on the same unit.
                unit_status_ = 0;
            }
        }
    }
    int cst = close_unit();
    if (st == OK && cst != OK) st = cst;
    if (st != OK) {
        n = st;
        return;
    }
    if (key(index).kind == ValueKind::Text) {
        // Fill bytes are cut from the end, so "AB" padded to 80 characters comes back with length
        // 2.
        size_t len = v.text.size();
        while (len > 0 && v.text[len - 1] == '\x01') --len;
        v.text.resize(len);
    }
    out = v;
    n = r;
}

// Writes a live record: n > 0 replaces that record, 0 skips the replacement check, and a negative
// n asks for a deleted record at or after -n. On return n is the record written or the failure
// status.
void KeyStore::write_value(int index, int& n, const StoreValue& v, bool trusted) {
    written_ = true;
    const StoreKey& k = key(index);
    int P = 0;
    if (k.kind == ValueKind::Text) {
        P = text_room(static_cast<int>(v.text.size()));
        // The longest accepted text has 239 characters, padded to 240. At 240 the room becomes
        // 320, which exceeds STORE_TEXT_MAX.
        if (P > STORE_TEXT_MAX) {
            // Refused before a free record is reserved for it.
            n = ERR_TOOLONG;
            return;
        }
    }
    // find_free returns 0 when nothing fits, and the value is then written as record 0 asks, not
    // over an existing one.
    if (n < 0) n = find_free(index, value_room(index, static_cast<int>(v.text.size())), -n);
    // Set again because find_free closes the unit, and that close resets written_ when the store
    // is not held.
    written_ = true;
    int st = open_unit();
    int r = n;
    if (st == OK && r > 0 && !trusted) st = check_replace(index, r);
    if (st == OK) {
        // The numbered slot is stored under its current digits, for example "07", not under the
        // key text in the table.
        const char* kc = index == numbered_ ? digits_ : k.key;
        const char blank = ' ', k0 = kc[0], k1 = kc[1];
        unit_status_ = 0;
        switch (k.kind) {
            case ValueKind::Text: {
                std::string padded = v.text;
                padded.append(static_cast<size_t>(P) - v.text.size(), '\x01');
                rw_write(unit_, r, k.descriptor, unit_status_, {blank, k0, k1, RwIn(padded)});
                break;
            }
            case ValueKind::Int: rw_write(unit_, r, k.descriptor, unit_status_, {blank, k0, k1, v.i[0]}); break;
            case ValueKind::Real: rw_write(unit_, r, k.descriptor, unit_status_, {blank, k0, k1, v.r[0]}); break;
            case ValueKind::Int2:
                rw_write(unit_, r, k.descriptor, unit_status_, {blank, k0, k1, v.i[0], v.i[1]});
                break;
            case ValueKind::PP:
                rw_write(unit_, r, k.descriptor, unit_status_, {blank, k0, k1, v.i[0], v.r[0], v.r[1], v.r[2], v.r[3]});
                break;
        }
        st = unit_status_;
        unit_status_ = 0;
    }
    // The reservation belongs to this one write and ends with it, whatever the outcome, so a later
    // write cannot claim the record.
    reserved_ = 0;
    int cst = close_unit();
    if (st == OK && cst != OK) st = cst;
    n = st != OK ? st : r;
}

// Takes the first deleted record from position from onward with the same descriptor and enough
// room, and marks it 'x'. The mark matters because an unheld store gives up its lock before
// write_value opens it again; reserved_ then identifies the record as its own.
int KeyStore::find_free(int index, int room, int from) {
    int n = 0;
    int st = open_unit();
    if (st == OK) {
        const int count = record_count();
        const char* want = key(index).descriptor;
        for (int r = std::max(from, 1); r <= count; ++r) {
            long off;
            RecordPrefix p;
            if (!record_offset(r, off) || !read_prefix(off, p)) break;
            if (std::strcmp(p.descriptor, want) != 0 || p.status != 'X') continue;
            // The bytes left after the 15-character descriptor, its NUL and the three characters
            // are the value room: length 100 gives 81, enough for a text of up to 79 characters.
            if (p.length - 15 - 4 < room) continue;
            if (write_status(off, 'x')) n = r;
            break;
        }
    }
    close_unit();
    reserved_ = n;
    return n;
}

// With n = 0 it deletes every live record of the key; otherwise it deletes record n, which must
// hold that key. On success n keeps its value.
void KeyStore::delete_key(int index, int& n) {
    int st = open_unit();
    if (st == OK) {
        const int count = record_count();
        if (n != 0) {
            long off;
            RecordPrefix p;
            if (n < 0 || n > count || !record_offset(n, off)) {
                st = ERR_READ;
            } else {
                StoreValue v;
                // The value is read first and discarded, so a record that cannot be read is
                // reported before its status byte is changed.
                read_refs(*this, index, n, v, unit_status_, unit_);
                st = unit_status_;
                unit_status_ = 0;
                if (st == OK && !read_prefix(off, p)) st = ERR_READ;
                // A record already deleted or reserved is left alone and counts as success.
                if (st == OK && p.status != 'X' && p.status != 'x') {
                    if (key_index(p.key) != index)
                        st = ERR_TYPE;
                    else if (!write_status(off, 'X'))
                        st = ERR_WRITE;
                }
            }
        } else if (count == 0) {
            st = ERR_READ;
        } else {
            int r = 0;
            for (;;) {
                int fs;
                r = find_next(index, r, fs);
                if (r == 0) {
                    // Running out of matches is the normal end of the loop, even when none was
                    // found; other search errors are passed on.
                    if (fs != ERR_EOF) st = fs;
                    break;
                }
                long off;
                if (!record_offset(r, off) || !write_status(off, 'X')) {
                    st = ERR_WRITE;
                    break;
                }
            }
        }
    }
    int cst = close_unit();
    if (st == OK && cst != OK) st = cst;
    if (st != OK) n = st;
}

void KeyStore::find_key(int index, int& n) {
    int st = open_unit();
    int r = 0;
    // A position past the last record ends in ERR_EOF here, whereas read_value answers ERR_READ.
    if (st == OK) r = find_next(index, n, st);
    int cst = close_unit();
    if (st == OK && cst != OK) st = cst;
    n = st != OK ? st : r;
}

void KeyStore::record_size(int& n, int& size) {
    int st = open_unit();
    int len = 0;
    if (st == OK) {
        rw_data_length(unit_, n <= 0 ? 1 : n, len);
        if (len < 0) st = len;
        // Makes the store's unit current again and restores its status reference after the length
        // query.
        if (fb_unit_record* u = fb_set_current(unit_)) u->status_ref = &unit_status_;
    }
    int cst = close_unit();
    if (st == OK && cst != OK) st = cst;
    if (st != OK)
        n = st;
    else
        size = len;
}

void KeyStore::remove_file(int& n) {
    const bool was_held = hold_;
    // Dropping the hold makes open_unit go through a full open and take the lock, so the removal
    // happens under it.
    hold_ = false;
    if (open_) close_unit();  // a held store is closed first; it reopens at its next operation
    int st = open_unit();
    if (st == OK) {
        int cst = 0;
        // Closed directly instead of through close_unit, which would give up the lock before the
        // file could be removed.
        fbclose(unit_, cst);
        if (cst == ERR_NOTOPEN) cst = OK;
        open_ = false;
        if (auto name = resolve_existing(inf_path_)) std::remove(name->c_str());
        written_ = false;
        release_lock();
        closed();
        st = cst;
    }
    // hold_ may now be true while open_ is false. The next open_unit then does a full open, and
    // close_unit leaves that unit open.
    hold_ = was_held;
    n = st;
}

void KeyStore::clear_after(int& n) {
    int st = open_unit();
    if (st == OK) {
        const int count = record_count();
        // Records after a negative position do not exist: nothing is marked.
        for (int r = n + 1; r >= 1 && r <= count; ++r) {
            long off;
            if (!record_offset(r, off)) break;
            if (!write_status(off, 'X')) {
                st = ERR_WRITE;
                break;
            }
        }
    }
    int cst = close_unit();
    if (st == OK && cst != OK) st = cst;
    // Unlike delete_key, this replaces n with the status on success too, so the position is lost.
    n = st;
}

int store_file_path(const std::string& dir, const std::string& name, bool unexpanded, std::string& out) {
    if (unexpanded) {
        std::string d = dir;
        // One trailing separator is dropped before joining, so "data\zone\" and "a.inf" give
        // "data/zone/a.inf".
        if (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
        out = d + "/" + name;
        std::replace(out.begin(), out.end(), '\\', '/');
        return out.size() >= static_cast<size_t>(STORE_PATH_SIZE) ? ERR_TOOLONG : OK;
    }
    out = dir + "/" + name;
    if (out.size() >= static_cast<size_t>(STORE_PATH_SIZE) - 1) return ERR_TOOLONG;
    int st = exppath_c(out, STORE_PATH_SIZE);
    if (st == ERR_UNDEF) st = OK;  // completed with the substitute text
    return st;
}

void fill_blanks(char* text, int length, int from) {
    if (length <= 0) return;
    // A negative start blanks the whole text, and a start at or past length changes nothing.
    if (from < 0) from = 0;
    if (from < length) std::memset(text + from, ' ', static_cast<size_t>(length - from));
}

}  // namespace support::detail
