/*
 * Reads, writes and deletes the fields of numbered zone records, reached by key index, key name or
 * numeric id. The per-key functions funnel into generic read and write routines, which pack values
 * into a StoreValue for the one shared KeyStore, or pass raw bytes to the in-memory table while
 * that is on. The argument n goes in as the record and comes back as the outcome, positive when a
 * store read delivered a value. ZoneStore supplies the file paths and the lock, and its exit
 * handler ends a hold or lock still in place when the process exits.
 */
#include "support/zonestore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/keystore.h"
#include "support/lockfile.h"
#include "support/process.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/zonemem.h"

namespace support {

namespace detail {

// ---- the zone store -----------------------------------------------------------------

namespace {

constexpr const char* D_TEXT = "001C 002C 001S ";
constexpr const char* D_INT = "001C 002C 001I ";
constexpr const char* D_REAL = "001C 002C 001R ";
constexpr const char* D_INT2 = "001C 002C 002I ";

// The position in this table is the key index, and ids 101 to 113 are that index plus 100. The
// literal indexes in the per-key functions below rely on this order, so PJ must stay at 1 and CH
// at 12. The last entry is the numbered slot, whose two digits are set at run time.
const StoreKey kZoneKeys[] = {
    {"??", D_TEXT, ValueKind::Text}, {"PJ", D_TEXT, ValueKind::Text}, {"PG", D_TEXT, ValueKind::Text},
    {"CM", D_TEXT, ValueKind::Text}, {"SU", D_TEXT, ValueKind::Text}, {"CN", D_INT, ValueKind::Int},
    {"EC", D_REAL, ValueKind::Real}, {"TB", D_INT, ValueKind::Int},   {"GE", D_TEXT, ValueKind::Text},
    {"CB", D_INT2, ValueKind::Int2}, {"RE", D_INT2, ValueKind::Int2}, {"DS", D_INT, ValueKind::Int},
    {"CH", D_INT, ValueKind::Int},   {"00", D_TEXT, ValueKind::Text},
};

// While set, the buffer decides the directory even if it is empty, and the environment is not
// consulted.
bool g_dir_override = false;
std::string g_dir_buffer;

// Keeps at most 129 characters; a shorter path is kept whole.
std::string retained(std::string_view s) { return std::string(s.substr(0, 129)); }

// The paths of the early programs that do not expand names.
bool unexpanded_paths() {
    Revision r = revision();
    return r == Revision::drapeline || r == Revision::passlink30 || r == Revision::steepscan;
}

void zone_exit_handler();

class ZoneStore : public KeyStore {
public:
    // The 14 entries and the numbered slot 13 must be kept in step with kZoneKeys.
    ZoneStore() : KeyStore(kZoneKeys, 14, 13) {}
    // Time value returned when the lock was taken, which identifies it in later checks; 0 means no
    // lock is held.
    long lock_time = 0;
    std::string lock_path;
    // Keeps the exit handler from being registered again each time the paths are rebuilt.
    bool handler = false;

protected:
    int build_paths() override {
        std::string dir = get_zone_dir();
        std::string inf, lck;
        // Both paths are built in locals and stored only once both succeed, so a failure leaves
        // the previous members unchanged.
        int st = store_paths(dir, "zone.inf", inf);
        if (st == OK) st = store_paths(dir, "zone.lck", lck);
        if (!handler) {
            handler = true;
            std::atexit(zone_exit_handler);
        }
        if (st != OK) return st;
        inf_path_ = inf;
        lock_path = lck;
        return OK;
    }
    int take_lock() override {
        // A lock still held under the remembered time is kept, which avoids waiting on the store's
        // own lock.
        if (lock_held(lock_path, lock_time)) return OK;
        int ls = 0;
        long t = lock_wait(lock_path, ls);
        // Results below 2 count as having the lock. On failure lock_time goes back to 0 so that
        // the exit handler does not release a lock this process never got.
        if (ls >= 2) {
            lock_time = 0;
            return lock_failure_status(lock_path);
        }
        lock_time = t;
        return OK;
    }
    void release_lock() override {
        int ls;
        lock_release(lock_path, ls);
        lock_time = 0;
    }
    bool lock_lost() override { return lock_held(lock_path, lock_time) == 0; }
    bool early_open() const override { return early_program(); }
    void closed() override { inf_path_.clear(); }

public:
    static int store_paths(const std::string& dir, const char* name, std::string& out) {
        return store_file_path(dir, name, unexpanded_paths(), out);
    }
};

ZoneStore& zs() {
    static ZoneStore* s = new ZoneStore();  // lives until the exit handlers ran
    return *s;
}

// Ends the hold first, while the lock still protects the file, then releases the lock. The
// lock_time test skips the second step when the lock was already released along the way.
void zone_exit_handler() {
    ZoneStore& s = zs();
    if (s.is_open()) s.end_hold();
    if (s.lock_time != 0) {
        int ls;
        lock_release(s.lock_path, ls);
        s.lock_time = 0;
    }
}

}  // namespace

KeyStore& zone_store() { return zs(); }

}  // namespace detail

using detail::fill_blanks;
using detail::StoreValue;
using detail::ValueKind;

namespace {

detail::KeyStore& store() { return detail::zone_store(); }

// Index of an id: 101-113 a key, any other the numbered slot (digits set).
int id_index(int id) {
    if (id >= 101 && id <= 113) return id - 100;
    // The digits are shared state in the store: index 13 stands for this id only until another
    // numbered id is set.
    store().set_digits(id);
    return 13;
}

// The id a per-key operation passes to the table.
int index_id(int index) {
    // Reverses id_index: index 5 gives 105, while index 13 gives the number spelled by the current
    // digits, so "42" gives 42. The digits must therefore be set before a call with 13.
    if (index != 13) return index + 100;
    const char* d = store().digits();
    return (d[0] - '0') * 10 + (d[1] - '0');
}

// The per-key functions and the writes and deletes by id test this flag; zone_get_id, zone_find_id
// and zone_record_size test loaded instead.
bool mem_on() { return detail::zone_mem().on; }
bool mem_loaded() { return detail::zone_mem().loaded; }

// The text, cut to size - 1 characters, and its terminator (the early
// programs fill the buffer with blanks, not zero bytes, first).
void copy_text_out(const std::string& text, char* buffer, int size) {
    if (size <= 0) return;
    // Leaves room for the terminator: with size 5, "ABCD" is copied whole and "ABCDE" is cut to
    // "ABCD".
    size_t n = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Fixed-size per-key reads in memory mode.
bool mem_read_fixed(int index, int& n, void* out, int bytes) {
    // False tells the caller that the table is off and the store has to be read; true means n
    // already holds the outcome.
    if (!mem_on()) return false;
    // Eight bytes cover the widest fixed kind, the integer pair. Reading into this scratch buffer
    // keeps the caller's value untouched when n comes back negative.
    unsigned char buf[8];
    detail::zone_mem().get(n, index_id(index), buf, bytes);
    if (n >= 0) std::memcpy(out, buf, static_cast<size_t>(bytes));
    return true;
}

}  // namespace

// ---- zone directory ----------------------------------------------------------------

int set_zone_dir(std::string_view path) {
    detail::g_dir_buffer = detail::retained(path);
    detail::g_dir_override = true;
    return static_cast<int>(detail::g_dir_buffer.size());
}

// The override wins, then the environment variable, then the current directory. The environment is
// read anew on each call without an override, so a change to it shows up here.
std::string get_zone_dir() {
    if (detail::g_dir_override) return detail::g_dir_buffer;
    if (auto v = process::env("QRLZONE")) return *v;
    return ".";
}

int reset_zone_dir() {
    detail::g_dir_override = false;
    auto v = process::env("QRLZONE");
    // With the override off get_zone_dir does not use this buffer; it is filled to give the length
    // returned below, after the cut to 129 characters.
    detail::g_dir_buffer = detail::retained(v ? *v : std::string("."));
    return static_cast<int>(detail::g_dir_buffer.size());
}

int zone_dir_overridden() { return detail::g_dir_override ? 1 : 0; }

// ---- holding open --------------------------------------------------------------------

void zone_open(int& status) { status = store().hold_open(); }
void zone_open_c(int& status) { zone_open(status); }
void zone_close(int& status) { status = store().end_hold(); }
void zone_close_c(int& status) { zone_close(status); }

// ---- generic operations ----------------------------------------------------------------

void zone_read_str(int index, int& n, char* buffer, int size) {
    // Filled before the read, so a failed read leaves blanks or zero bytes and not the caller's
    // old content.
    if (size > 0) {
        if (early_program())
            std::memset(buffer, ' ', static_cast<size_t>(size));
        else
            std::memset(buffer, 0, static_cast<size_t>(size));
    }
    if (mem_on()) {
        // The table delivers a text exactly as long as the buffer whole.
        std::string tmp(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
        detail::zone_mem().get(n, index_id(index), tmp.data(), size);
        // Copies all size bytes with no forced terminator, unlike copy_text_out on the file path.
        // When n is not positive the fill from above stays.
        if (n > 0 && size > 0) std::memcpy(buffer, tmp.data(), static_cast<size_t>(size));
        return;
    }
    StoreValue v;
    store().read_value(index, n, v);
    if (n > 0) copy_text_out(v.text, buffer, size);
}

void zone_write_str(int index, int& n, const char* text, int length) {
    // A negative length counts as an empty text, since the cast to size_t below would otherwise
    // turn it into a huge one.
    if (length < 0) length = 0;
    if (mem_on()) {
        detail::zone_mem().put(n, index_id(index), text, length);
        return;
    }
    StoreValue v;
    // A null text is stored as an empty one, whatever length came with it.
    v.text.assign(text ? text : "", text ? static_cast<size_t>(length) : 0);
    store().write_value(index, n, v);
}

void zone_read_int(int index, int& n, int& value) {
    if (mem_read_fixed(index, n, &value, 4)) return;
    StoreValue v;
    store().read_value(index, n, v);
    // The caller's value is left as it was when the read fails, so a default set beforehand
    // survives.
    if (n > 0) value = v.i[0];
}

void zone_write_int(int index, int& n, int value) {
    if (mem_on()) {
        detail::zone_mem().put(n, index_id(index), &value, 4);
        return;
    }
    StoreValue v;
    v.i[0] = value;
    store().write_value(index, n, v);
}

void zone_read_real(int index, int& n, float& value) {
    if (mem_read_fixed(index, n, &value, 4)) return;
    StoreValue v;
    store().read_value(index, n, v);
    if (n > 0) value = v.r[0];
}

void zone_write_real(int index, int& n, float value) {
    if (mem_on()) {
        detail::zone_mem().put(n, index_id(index), &value, 4);
        return;
    }
    StoreValue v;
    v.r[0] = value;
    store().write_value(index, n, v);
}

void zone_read_int2(int index, int& n, int& value1, int& value2) {
    // The table delivers the pair as 8 adjacent bytes, while the caller's two integers may lie
    // anywhere.
    int pair[2];
    if (mem_read_fixed(index, n, pair, 8)) {
        // Same test as in mem_read_fixed, so pair is used only when it was filled.
        if (n >= 0) {
            value1 = pair[0];
            value2 = pair[1];
        }
        return;
    }
    StoreValue v;
    store().read_value(index, n, v);
    if (n > 0) {
        value1 = v.i[0];
        value2 = v.i[1];
    }
}

void zone_write_int2(int index, int& n, int value1, int value2) {
    if (mem_on()) {
        // Joined into one array because the table takes the pair as a single 8-byte value.
        int pair[2] = {value1, value2};
        detail::zone_mem().put(n, index_id(index), pair, 8);
        return;
    }
    StoreValue v;
    v.i[0] = value1;
    v.i[1] = value2;
    store().write_value(index, n, v);
}

void zone_delete_key(int index, int& n) {
    if (mem_on()) {
        detail::zone_mem().del(n, index_id(index));
        return;
    }
    store().delete_key(index, n);
}

// ---- per-key family ------------------------------------------------------------------------

#define QRL_ZONE_TEXT_KEY_IMPL(k, idx)                                                                 \
    void zone_get_##k(int& n, char* buffer, int size) { zone_read_str(idx, n, buffer, size); }         \
    void zone_fget_##k(int& n, char* text, int length) {                                               \
        zone_read_str(idx, n, text, length);                                                           \
        if (n <= 0) {                                                                                  \
            fill_blanks(text, length, 0);                                                              \
        } else {                                                                                       \
            int l = 0;                                                                                 \
            while (l < length && text[l] != '\0') ++l;                                                 \
            fill_blanks(text, length, l);                                                              \
        }                                                                                              \
    }                                                                                                  \
    void zone_fput_##k(int& n, const char* text, int length) { zone_write_str(idx, n, text, length); } \
    void zone_put_##k(int& n, const char* string) {                                                    \
        zone_write_str(idx, n, string, string ? static_cast<int>(std::strlen(string)) : 0);            \
    }                                                                                                  \
    void zone_del_##k(int& n) { zone_delete_key(idx, n); }

// The second argument is the key's position in kZoneKeys. The generated fget functions turn the
// zero-terminated result into a blank-padded one: for "ABC" in a 10-character field the scan stops
// at 3 and blanks go in from there. When n is not positive the whole field becomes blank.
QRL_ZONE_TEXT_KEY_IMPL(pj, 1)
QRL_ZONE_TEXT_KEY_IMPL(pg, 2)
QRL_ZONE_TEXT_KEY_IMPL(cm, 3)
QRL_ZONE_TEXT_KEY_IMPL(su, 4)
QRL_ZONE_TEXT_KEY_IMPL(ge, 8)
#undef QRL_ZONE_TEXT_KEY_IMPL

#define QRL_ZONE_INT_KEY_IMPL(k, idx)                                       \
    void zone_get_##k(int& n, int& value) { zone_read_int(idx, n, value); } \
    void zone_put_##k(int& n, int value) { zone_write_int(idx, n, value); } \
    void zone_del_##k(int& n) { zone_delete_key(idx, n); }

QRL_ZONE_INT_KEY_IMPL(cn, 5)
QRL_ZONE_INT_KEY_IMPL(tb, 7)
QRL_ZONE_INT_KEY_IMPL(ds, 11)
QRL_ZONE_INT_KEY_IMPL(ch, 12)
#undef QRL_ZONE_INT_KEY_IMPL

void zone_get_ec(int& n, float& value) { zone_read_real(6, n, value); }
void zone_put_ec(int& n, float value) { zone_write_real(6, n, value); }
void zone_del_ec(int& n) { zone_delete_key(6, n); }

void zone_get_cb(int& n, int& value1, int& value2) { zone_read_int2(9, n, value1, value2); }
void zone_put_cb(int& n, int value1, int value2) { zone_write_int2(9, n, value1, value2); }
void zone_del_cb(int& n) { zone_delete_key(9, n); }
void zone_get_re(int& n, int& value1, int& value2) { zone_read_int2(10, n, value1, value2); }
void zone_put_re(int& n, int value1, int value2) { zone_write_int2(10, n, value1, value2); }
void zone_del_re(int& n) { zone_delete_key(10, n); }

// ---- access by id ------------------------------------------------------------------------------

int zone_get_id(int& n, int id, void* buffer, int size) {
    // Once the table is loaded it answers for all ids, before id_index can change the store's
    // digits.
    if (mem_loaded()) return detail::zone_mem().get(n, id, buffer, size);
    const int index = id_index(id);
    char* out = static_cast<char*>(buffer);
    switch (store().key(index).kind) {
        case ValueKind::Text: {
            // Zero bytes here in all programs, whereas zone_read_str uses blanks for the early
            // ones.
            if (size > 0) std::memset(out, 0, static_cast<size_t>(size));
            StoreValue v;
            store().read_value(index, n, v);
            if (n <= 0) return 0;
            copy_text_out(v.text, out, size);
            // Length delivered without the terminator: a 10-character text in a 5-byte buffer
            // returns 4, and a size of 0 returns 0.
            return static_cast<int>(std::min(v.text.size(), static_cast<size_t>(std::max(size - 1, 0))));
        }
        case ValueKind::Int:
        case ValueKind::Real:
        case ValueKind::Int2:
        case ValueKind::PP: {
            const ValueKind kind = store().key(index).kind;
            const int bytes = kind == ValueKind::Int2 ? 8 : 4;
            // Nothing is read into a buffer that is too small; n carries the error and the return
            // value tells how many bytes are needed.
            if (size < bytes) {
                n = ERR_TOOSMALL;
                return bytes;
            }
            StoreValue v;
            store().read_value(index, n, v);
            if (n > 0) {
                if (kind == ValueKind::Real)
                    std::memcpy(out, &v.r[0], 4);
                else
                    std::memcpy(out, v.i, static_cast<size_t>(bytes));
            }
            return bytes;
        }
    }
    return 0;
}

void zone_fget_id(int& n, int id, char* text, int length) {
    int l = zone_get_id(n, id, text, length);
    // l is the text length or the byte width of a number, so those bytes stay and blanks follow. A
    // failed read blanks the whole field.
    fill_blanks(text, length, n <= 0 ? 0 : l);
}

void zone_fput_id(int& n, int id, const void* value, int length) {
    if (mem_on()) {
        detail::zone_mem().put(n, id, value, length);
        return;
    }
    const int index = id_index(id);
    const char* in = static_cast<const char*>(value);
    StoreValue v;
    switch (store().key(index).kind) {
        case ValueKind::Text:
            if (length < 0) length = 0;
            v.text.assign(in ? in : "", in ? static_cast<size_t>(length) : 0);
            break;
        case ValueKind::Int:
        // Numbers are taken at their fixed width and length is not consulted, so value must point
        // to at least 4 readable bytes, or 8 for a pair.
        case ValueKind::PP: std::memcpy(&v.i[0], in, 4); break;
        case ValueKind::Real: std::memcpy(&v.r[0], in, 4); break;
        case ValueKind::Int2: std::memcpy(v.i, in, 8); break;
    }
    store().write_value(index, n, v);
}

void zone_put_id(int& n, int id, const char* string) {
    // The length is measured up to the terminator; a null string is passed on with length 0.
    zone_fput_id(n, id, string, string ? static_cast<int>(std::strlen(string)) : 0);
}

void zone_del_id(int& n, int id) {
    if (mem_on()) {
        detail::zone_mem().del(n, id);
        return;
    }
    // On the file path -1 removes the whole file and not one key. It has to be tested before
    // id_index, which would treat it as a numbered id.
    if (id == -1) {
        store().remove_file(n);
        return;
    }
    store().delete_key(id_index(id), n);
}

void zone_find_id(int& n, int id) {
    if (mem_loaded()) {
        detail::zone_mem().find(n, id);
        return;
    }
    store().find_key(id_index(id), n);
}

void zone_record_size(int& n, int& size) {
    if (mem_loaded()) {
        detail::zone_mem().size(n, size);
        return;
    }
    store().record_size(n, size);
}

// Gives the two-character key name without touching the store's digits, unlike id_index. Ids
// outside 101 to 113 use their last two decimal digits: 7 gives "07" and 342 gives "42".
std::string zone_id_key(int id) {
    if (id >= 101 && id <= 112) return store().key(id - 100).key;
    // Id 113 names whichever numbered key was set last, so the answer changes with the store's
    // digits.
    if (id == 113) return std::string(store().digits(), 2);
    char d[3] = {static_cast<char>('0' + (id % 100) / 10), static_cast<char>('0' + id % 10), 0};
    return d;
}

int zone_text_room(int length) { return detail::text_room(length); }

}  // namespace support
