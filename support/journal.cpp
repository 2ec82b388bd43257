/*
 * Stores and fetches the keyed entries of a tool path's journal file, either directly in the file
 * or through a table in memory. One JournalStore and one JournalMem serve the whole process, so a
 * call for another tool path first has to switch them. The per-key and by-id functions ask route()
 * whether the table takes the request; if not, they go through j_read, j_write or j_delete, which
 * select the tool path and then call the store. When a table is written back, its hooks use those
 * same file operations. Callers learn the outcome from n or status.
 */
#include "support/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/keystore.h"
#include "support/keystore_mem.h"
#include "support/lockfile.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/toolpath_names.h"
#include "support/zonestore.h"

namespace support {

namespace {

using detail::fill_blanks;
using detail::KeyStore;
using detail::MemEntry;
using detail::MemTable;
using detail::StoreKey;
using detail::StoreValue;
using detail::ValueKind;

constexpr const char* D_PP = "003C 001I 004R ";
constexpr const char* D_TEXT = "001C 002C 001S ";
constexpr const char* D_INT2 = "001C 002C 002I ";

// The position in this array is the index used throughout, and the public id is that index plus
// 100: "PP" is index 1 and id 101, "CR" is index 6 and id 106. Reordering the entries would break
// the literal indexes passed by the per-key functions.
const StoreKey kJournalKeys[] = {
    {"??", D_TEXT, ValueKind::Text}, {"PP", D_PP, ValueKind::PP},     {"IP", D_TEXT, ValueKind::Text},
    {"ER", D_TEXT, ValueKind::Text}, {"CO", D_INT2, ValueKind::Int2}, {"CS", D_INT2, ValueKind::Int2},
    {"CR", D_INT2, ValueKind::Int2}, {"00", D_TEXT, ValueKind::Text},
};
// Index of the last entry, "00", which stands for the numbered keys; its two digits are set at run
// time through set_digits().
constexpr int NUMBERED = 7;
constexpr int LOCK_SLOTS = 999;

bool unexpanded_paths() {
    Revision r = revision();
    return r == Revision::passlink30 || r == Revision::steepscan;
}

// "<zone dir>/<name>", expanded (or with uniform separators only where the
// revision does not expand); refused rather than cut when too long.
int zone_file_path(const std::string& name, std::string& out) {
    return detail::store_file_path(get_zone_dir(), name, unexpanded_paths(), out);
}

// One lock taken by this process. A slot with n equal to -1 is free; time is what lock_wait
// returned and is handed to lock_held later to check that the lock is still ours.
struct LockSlot {
    int n = -1;
    int status = 0;
    long time = 0;
    std::string path;
};

void journal_exit_handler();

// Adapts the generic key store to journals: it supplies the paths, the lock and the open and close
// bookkeeping. target is the request and open_n the fact, and they differ between choosing a tool
// path and opening its journal.
class JournalStore : public KeyStore {
public:
    JournalStore() : KeyStore(kJournalKeys, 8, NUMBERED) {}
    int target = 0;  // the tool path the next open is for
    int open_n = 0;  // the tool path whose journal is open
    int open_count = 0;
    bool handler = false;
    std::vector<LockSlot> slots;

    int lock(int N) {
        // The slots are allocated at the first lock, so unlock() and slot_of() must cope with an
        // empty vector before that.
        if (slots.empty()) slots.resize(LOCK_SLOTS);
        std::string path;
        int st = zone_file_path(journal_lock_name(N), path);
        if (st != OK) return st;
        LockSlot* s = nullptr;
        for (LockSlot& x : slots) {
            if (x.n == -1) {
                s = &x;
                break;
            }
        }
        if (!s) return ERR_NOMEM;
        s->n = N;
        s->path = path;
        // A lock that is already held is not waited for again.
        if (!lock_held(s->path, s->time)) {
            int ls = 0;
            s->time = lock_wait(s->path, ls);
            s->status = ls;
            // A wait status of 2 or more counts as failure. The slot is given back first, so that
            // a failed attempt does not use up one of the 999.
            if (ls >= 2) {
                // Never go on without the lock.
                *s = LockSlot();
                return detail::lock_failure_status(path);
            }
        }
        return OK;
    }

    void unlock(int N) {
        for (LockSlot& s : slots) {
            if (s.n == N) {
                int ls;
                // The release needs the slot's path, so the slot is reset only afterwards.
                lock_release(s.path, ls);
                s = LockSlot();
                return;
            }
        }
    }

    LockSlot* slot_of(int N) {
        if (slots.empty()) return nullptr;
        for (LockSlot& s : slots)
            if (s.n == N) return &s;
        return &slots[0];
    }

    // Switches a held journal to tool path N.
    int select(int N) {
        // The old hold ends while open_n still names the old journal, and only then does target
        // change. With 3 held open, select(5) closes 3 and opens 5 under a new hold; with nothing
        // held it only records 5 for the next open.
        if (held() && is_open() && open_n != N) {
            end_hold();
            target = N;
            return hold_open();
        }
        target = N;
        return OK;
    }

protected:
    int build_paths() override {
        // The exit handler is registered once, when a path is first built, so a program that
        // touches no journal file never gets one.
        if (!handler) {
            handler = true;
            std::atexit(journal_exit_handler);
        }
        return zone_file_path(journal_file_name(target), inf_path_);
    }
    int take_lock() override { return lock(target); }
    // open_n is 0 until opened() has run, so a lock whose journal did not get as far as being open
    // is released under target instead.
    void release_lock() override { unlock(open_n != 0 ? open_n : target); }
    bool lock_lost() override {
        LockSlot* s = slot_of(open_n);
        return !s || lock_held(s->path, s->time) == 0;
    }
    // Names the same three revisions as journal_file_name does for its fixed "outil" names;
    // unexpanded_paths() lists only two of them.
    bool early_open() const override {
        Revision r = revision();
        return r == Revision::passlink31 || r == Revision::passlink30 || r == Revision::steepscan;
    }
    void opened() override {
        open_n = target;
        ++open_count;
    }
    // The path belongs to the tool path just closed, so it is emptied together with open_n.
    void closed() override {
        --open_count;
        open_n = 0;
        inf_path_.clear();
    }
};

JournalStore& js() {
    static JournalStore* s = new JournalStore();  // lives until the exit handlers ran
    return *s;
}

// Ends a hold that the program left open when it exits.
void journal_exit_handler() {
    JournalStore& s = js();
    if (s.is_open()) s.end_hold();
}

// ---- the journal's table -------------------------------------------------------------------

class JournalMem : public MemTable {
public:
    // Calling js() here makes sure that the store exists before the table that works on it.
    JournalMem() : MemTable(js()) {}
    // The tool path whose entries the table holds. The write-back hooks take their destination
    // from it, so it must change only after the old table has been ended.
    int table_n = 0;

protected:
    // Sizes in bytes of the binary records: 20 is one 4-byte integer and four 4-byte reals, 8 is
    // two integers. The result 0 marks an entry without a fixed size, such as a text.
    int fixed_size(int id) const override {
        if (id == 101) return 20;
        if (id >= 104 && id <= 106) return 8;
        return 0;
    }
    // Table bytes of "PP" are in record order (type first); the id view has
    // the type last.
    std::string to_id_view(int id, const std::string& data) const override {
        // Record bytes 0 to 3 hold the type and 4 to 19 the four reals; the view moves the reals
        // to 0 to 15 and the type to 16 to 19. Other ids and data shorter than 20 bytes pass
        // through unchanged, and from_id_view() undoes the move.
        if (id != 101 || data.size() < 20) return data;
        return data.substr(4, 16) + data.substr(0, 4);
    }
    std::string from_id_view(int id, const std::string& view) const override {
        if (id != 101 || view.size() < 20) return view;
        return view.substr(16, 4) + view.substr(0, 16);
    }
    void write_back_put(int& n, int id, const std::string& view) override;
    void write_back_del(int& n, int id) override;
    void dump_entry(int number, const MemEntry& e) const override {
        // Numbered entries and the id -1 have no name in kJournalKeys, so the base class prints
        // them; subtracting 100 from such an id would give a negative index.
        if (e.id == -1 || e.id < 100) {
            MemTable::dump_entry(number, e);
            return;
        }
        std::int32_t iv[2] = {0, 0};
        switch (e.id) {
            case 102:
            case 103: std::printf("[%3d] '%s' : %s\n", number, kJournalKeys[e.id - 100].key, e.data.c_str()); break;
            case 101: {
                std::int32_t type = 0;
                float f[4] = {0, 0, 0, 0};
                // The data is read in record order here, type first, and not in the order of the
                // id view. An entry that is too short prints as zeros.
                if (e.data.size() >= 20) {
                    std::memcpy(&type, e.data.data(), 4);
                    std::memcpy(f, e.data.data() + 4, 16);
                }
                std::printf("[%3d] '%s' : type %d, X = %.4f, Y = %.4f, Zmax = %.4f, Zmin = %.4f\n", number, "PP", type,
                            static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2]),
                            static_cast<double>(f[3]));
                break;
            }
            case 104:
            case 105:
            case 106:
                // The copy is limited to the bytes present, so a short entry leaves the remaining
                // integers at 0.
                std::memcpy(iv, e.data.data(), std::min<size_t>(e.data.size(), 8));
                std::printf("[%3d] '%s' : %d %d\n", number, kJournalKeys[e.id - 100].key, iv[0], iv[1]);
                break;
            default: std::printf("[%3d] '%s' (%d)\n", number, "??", e.id); break;
        }
    }
};

JournalMem& jm() {
    static JournalMem* t = new JournalMem();
    return *t;
}

// The table in front of the journal of N: another tool path's table is
// ended (written back when the mode is on, else freed) and N's is loaded.
int mem_switch(int N) {
    JournalMem& t = jm();
    if (!t.loaded || t.table_n == N) return OK;
    // The mode is noted before the old table is ended, because it decides below how the new one is
    // loaded.
    const bool was_on = t.on;
    int st = was_on ? t.end() : t.free_table();
    // ERR_BADMODE from ending the old table does not stop the switch; other failures do, and
    // table_n then still names the old tool path.
    if (st != OK && st != ERR_BADMODE) return st;
    int ss = js().select(N);
    if (ss != OK) return ss;
    t.table_n = N;
    if (was_on) return t.begin();
    // A table that was loaded with the mode off is replaced by one of the same sort: the journal
    // is held open and loaded, without begin().
    st = js().hold_open();
    if (st == OK) st = t.load();
    return st;
}

// Routing to the table: 0 not routed, 1 routed, 2 failed (n holds the status).
// Reads go to a loaded table, writes and deletes while the mode is on.
int route(int N, int& n, bool write) {
    if (write ? !jm().on : !jm().loaded) return 0;
    int st = mem_switch(N);
    if (st != OK) {
        n = st;
        return 2;
    }
    // The state is tested again because mem_switch() may have replaced the table; if it no longer
    // serves this kind of access, the caller falls back to the file.
    return (write ? jm().on : jm().loaded) ? 1 : 0;
}

// ---- file operations by key index ----------------------------------------------------------

void j_read(int N, int index, int& n, StoreValue& v) {
    // The store works on whichever tool path was selected last, so selection comes before each
    // operation; if it fails, its status goes to n and the store is not called.
    int st = js().select(N);
    if (st != OK) {
        n = st;
        return;
    }
    js().read_value(index, n, v);
}

void j_write(int N, int index, int& n, const StoreValue& v, bool trusted = false) {
    int st = js().select(N);
    if (st != OK) {
        n = st;
        return;
    }
    js().write_value(index, n, v, trusted);
}

void j_delete(int N, int index, int& n) {
    int st = js().select(N);
    if (st != OK) {
        n = st;
        return;
    }
    js().delete_key(index, n);
}

// Turns an index into a table id: 3 gives 103, while index 7 takes the store's current digits, so
// "42" gives 42. For index 7 the digits must therefore be set beforehand.
int index_id(int index) {
    if (index != NUMBERED) return index + 100;
    const char* d = js().digits();
    return (d[0] - '0') * 10 + (d[1] - '0');
}

void read_text(int N, int index, int& n, char* buffer, int size) {
    // The buffer is filled before anything can fail, so the caller gets blanks or zero bytes,
    // depending on the program's generation, even when nothing is read.
    if (size > 0) std::memset(buffer, early_program() ? ' ' : 0, static_cast<size_t>(size));
    if (int rt = route(N, n, false)) {
        if (rt == 2) return;
        // The table writes into a scratch buffer, so the filler above survives unless n reports
        // data.
        std::string tmp(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
        jm().get(n, index_id(index), tmp.data(), size);
        if (n > 0 && size > 0) std::memcpy(buffer, tmp.data(), static_cast<size_t>(size));
        return;
    }
    StoreValue v;
    j_read(N, index, n, v);
    if (n > 0 && size > 0) {
        // One byte is kept for the terminator: with size 8, a text of 10 characters gives 7
        // characters and a zero byte. The zero has to be written explicitly only where the filler
        // was blanks.
        size_t c = std::min(v.text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, v.text.data(), c);
        if (early_program() && c < static_cast<size_t>(size)) buffer[c] = '\0';
    }
}

// The variant for fixed-length text: it measures up to the first zero byte and hands that length
// to fill_blanks(), so zero bytes from read_text() do not count as text. With n not positive the
// length is 0.
void fread_text(int N, int index, int& n, char* text, int length) {
    read_text(N, index, n, text, length);
    int l = 0;
    if (n > 0)
        while (l < length && text[l] != '\0') ++l;
    fill_blanks(text, length, l);
}

void write_text(int N, int index, int& n, const char* text, int length) {
    // A negative length is treated as 0, which also keeps the cast to size_t below from becoming
    // huge.
    if (length < 0) length = 0;
    if (int rt = route(N, n, true)) {
        if (rt == 1) jm().put(n, index_id(index), text, length);
        return;
    }
    StoreValue v;
    v.text.assign(text ? text : "", text ? static_cast<size_t>(length) : 0);
    j_write(N, index, n, v);
}

// Serves "CO", "CS" and "CR", whose values are two integers. On a negative n the caller's a and b
// are left as they were.
void read_pair(int N, int index, int& n, int& a, int& b) {
    if (int rt = route(N, n, false)) {
        if (rt == 2) return;
        int pair[2];
        jm().get(n, index + 100, pair, 8);
        if (n >= 0) {
            a = pair[0];
            b = pair[1];
        }
        return;
    }
    StoreValue v;
    j_read(N, index, n, v);
    if (n > 0) {
        a = v.i[0];
        b = v.i[1];
    }
}

void write_pair(int N, int index, int& n, int a, int b) {
    if (int rt = route(N, n, true)) {
        if (rt == 2) return;
        // The table takes the pair as 8 contiguous bytes, first a and then b, the same layout that
        // write_back_put() copies into the value.
        int pair[2] = {a, b};
        jm().put(n, index + 100, pair, 8);
        return;
    }
    StoreValue v;
    v.i[0] = a;
    v.i[1] = b;
    j_write(N, index, n, v);
}

void delete_index(int N, int index, int& n) {
    if (int rt = route(N, n, true)) {
        if (rt == 1) jm().del(n, index_id(index));
        return;
    }
    j_delete(N, index, n);
}

// "PP" id view <-> value.
void pp_from_view(const void* view, StoreValue& v) {
    std::memcpy(v.r, view, 16);
    std::memcpy(&v.i[0], static_cast<const char*>(view) + 16, 4);
}

// Writes one table entry to the file. It calls j_write directly, since going through route() would
// put the entry back into the table while the mode is on. Ids outside 101 to 106 are numbered
// keys, so the digits are set first; the kind then decides how the bytes are unpacked.
void JournalMem::write_back_put(int& n, int id, const std::string& view) {
    StoreValue v;
    int index;
    if (id >= 101 && id <= 106) {
        index = id - 100;
    } else {
        index = NUMBERED;
        js().set_digits(id);
    }
    switch (kJournalKeys[index].kind) {
        case ValueKind::PP: pp_from_view(view.data(), v); break;
        case ValueKind::Int2: std::memcpy(v.i, view.data(), 8); break;
        default: v.text = view; break;
    }
    j_write(table_n, index, n, v, true);
}

void JournalMem::write_back_del(int& n, int id) {
    // Same mapping as for writing: 104 becomes index 4, while 42 becomes the numbered slot with
    // its digits set to 42.
    int index = id >= 101 && id <= 106 ? id - 100 : NUMBERED;
    if (index == NUMBERED) js().set_digits(id);
    j_delete(table_n, index, n);
}

}  // namespace

// ---- names -------------------------------------------------------------------------------

std::string journal_file_name(int N) {
    // Three revisions use a fixed pattern, so N = 12 gives "outil12.inf"; the others leave the
    // name to crenom_file().
    const Revision r = revision();
    if (r == Revision::passlink31 || r == Revision::passlink30 || r == Revision::steepscan)
        return "outil" + std::to_string(N) + ".inf";
    return crenom_file(N, ".inf");
}

// Unlike the journal's own name, this one does not depend on the revision.
std::string journal_lock_name(int N) { return "outil" + std::to_string(N) + ".lck"; }

// ---- holding open ----------------------------------------------------------------------------

void journal_open(int N, int& status) {
    status = js().select(N);
    if (status == OK) status = js().hold_open();
}
void journal_open_c(int N, int& status) { journal_open(N, status); }

void journal_close(int& status) {
    if (!js().is_open()) {
        status = ERR_NOTOPEN;
        return;
    }
    status = js().end_hold();
}
void journal_close_c(int& status) { journal_close(status); }

// ---- per-key family -------------------------------------------------------------------------

void journal_get_pp(int N, int& n, float& x, float& y, float& zmax, float& zmin, int& type) {
    // A status of 2 from route() means that n already holds the error, so the outputs stay
    // untouched. This applies to the other routed functions too.
    if (int rt = route(N, n, false)) {
        if (rt == 2) return;
        unsigned char view[20];
        // The offsets follow the id view, reals first and type last, and not the record order.
        jm().get(n, 101, view, 20);
        if (n >= 0) {
            std::memcpy(&x, view, 4);
            std::memcpy(&y, view + 4, 4);
            std::memcpy(&zmax, view + 8, 4);
            std::memcpy(&zmin, view + 12, 4);
            std::memcpy(&type, view + 16, 4);
        }
        return;
    }
    StoreValue v;
    j_read(N, 1, n, v);
    if (n > 0) {
        type = v.i[0];
        x = v.r[0];
        y = v.r[1];
        zmax = v.r[2];
        zmin = v.r[3];
    }
}

void journal_put_pp(int N, int& n, float x, float y, float zmax, float zmin, int type) {
    if (int rt = route(N, n, true)) {
        if (rt == 2) return;
        // Builds the view that journal_get_pp() takes apart; the two must keep the same offsets.
        unsigned char view[20];
        std::memcpy(view, &x, 4);
        std::memcpy(view + 4, &y, 4);
        std::memcpy(view + 8, &zmax, 4);
        std::memcpy(view + 12, &zmin, 4);
        std::memcpy(view + 16, &type, 4);
        jm().put(n, 101, view, 20);
        return;
    }
    StoreValue v;
    v.i[0] = type;
    v.r[0] = x;
    v.r[1] = y;
    v.r[2] = zmax;
    v.r[3] = zmin;
    j_write(N, 1, n, v);
}

void journal_del_pp(int N, int& n) { delete_index(N, 1, n); }

// The text keys come in two forms: get and put use zero-terminated strings, fget and fput take an
// explicit length, and fget pads with blanks. A null string is stored with length 0.
void journal_get_ip(int N, int& n, char* buffer, int size) { read_text(N, 2, n, buffer, size); }
void journal_fget_ip(int N, int& n, char* text, int length) { fread_text(N, 2, n, text, length); }
void journal_put_ip(int N, int& n, const char* string) {
    write_text(N, 2, n, string, string ? static_cast<int>(std::strlen(string)) : 0);
}
void journal_fput_ip(int N, int& n, const char* text, int length) { write_text(N, 2, n, text, length); }
void journal_del_ip(int N, int& n) { delete_index(N, 2, n); }

void journal_get_er(int N, int& n, char* buffer, int size) { read_text(N, 3, n, buffer, size); }
void journal_fget_er(int N, int& n, char* text, int length) { fread_text(N, 3, n, text, length); }
void journal_put_er(int N, int& n, const char* string) {
    write_text(N, 3, n, string, string ? static_cast<int>(std::strlen(string)) : 0);
}
void journal_fput_er(int N, int& n, const char* text, int length) { write_text(N, 3, n, text, length); }
void journal_del_er(int N, int& n) { delete_index(N, 3, n); }

// The literals 4, 5 and 6 are positions in kJournalKeys for "CO", "CS" and "CR".
void journal_get_co(int N, int& n, int& a, int& b) { read_pair(N, 4, n, a, b); }
void journal_put_co(int N, int& n, int a, int b) { write_pair(N, 4, n, a, b); }
void journal_del_co(int N, int& n) { delete_index(N, 4, n); }
void journal_get_cs(int N, int& n, int& a, int& b) { read_pair(N, 5, n, a, b); }
void journal_put_cs(int N, int& n, int a, int b) { write_pair(N, 5, n, a, b); }
void journal_del_cs(int N, int& n) { delete_index(N, 5, n); }
void journal_get_cr(int N, int& n, int& a, int& b) { read_pair(N, 6, n, a, b); }
void journal_put_cr(int N, int& n, int a, int b) { write_pair(N, 6, n, a, b); }
void journal_del_cr(int N, int& n) { delete_index(N, 6, n); }

// ---- access by id -----------------------------------------------------------------------------

int journal_get_id(int N, int& n, int id, void* buffer, int size) {
    char* out = static_cast<char*>(buffer);
    if (size > 0) std::memset(out, 0, static_cast<size_t>(size));
    // Id 107 would be the numbered slot itself, which is not a key of its own, so it is refused;
    // numbered keys are addressed by their number.
    if (id == 107) {
        n = ERR_SYNTAX;
        return 0;
    }
    if (int rt = route(N, n, false)) {
        if (rt == 2) return 0;
        return jm().get(n, id, buffer, size);
    }
    if (id == 101 || (id >= 104 && id <= 106)) {
        const int bytes = id == 101 ? 20 : 8;
        // A buffer that is too small gets no partial record; the return value tells the caller how
        // many bytes are needed.
        if (size < bytes) {
            n = ERR_TOOSMALL;
            return bytes;
        }
        StoreValue v;
        j_read(N, id - 100, n, v);
        if (n > 0) {
            if (id == 101) {
                std::memcpy(out, v.r, 16);
                std::memcpy(out + 16, &v.i[0], 4);
            } else {
                std::memcpy(out, v.i, 8);
            }
        }
        return bytes;
    }
    int index = 2;
    if (id == 103) {
        index = 3;
    } else if (id != 102) {
        index = NUMBERED;
        js().set_digits(id);
    }
    StoreValue v;
    j_read(N, index, n, v);
    if (n <= 0 || size <= 0) return 0;
    // At most size - 1 characters are copied, so the zero fill above leaves a terminator behind
    // them.
    size_t c = std::min(v.text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, v.text.data(), c);
    return static_cast<int>(c);
}

void journal_fget_id(int N, int& n, int id, char* text, int length) {
    int l = journal_get_id(N, n, id, text, length);
    // With n not positive the byte count is ignored, since it may be 20 or 8 without any data, and
    // the text is padded from its start.
    fill_blanks(text, length, n <= 0 ? 0 : l);
}

void journal_fput_id(int N, int& n, int id, const void* value, int length) {
    if (id == 107) {
        n = ERR_SYNTAX;
        return;
    }
    if (length < 0) length = 0;
    if (int rt = route(N, n, true)) {
        if (rt == 1) jm().put(n, id, value, length);
        return;
    }
    const char* in = static_cast<const char*>(value);
    StoreValue v;
    // For the file, 101 takes 20 bytes from value and 104 to 106 take 8, without looking at
    // length, so the caller must supply that many. Only texts use length.
    if (id == 101) {
        pp_from_view(in, v);
        j_write(N, 1, n, v);
    } else if (id >= 104 && id <= 106) {
        std::memcpy(v.i, in, 8);
        j_write(N, id - 100, n, v);
    } else if (id == 102 || id == 103) {
        v.text.assign(in ? in : "", in ? static_cast<size_t>(length) : 0);
        j_write(N, id - 100, n, v);
    } else {
        // A numbered entry is written with the id's digits; the slot keeps its own.
        v.text.assign(in ? in : "", in ? static_cast<size_t>(length) : 0);
        char saved[2] = {js().digits()[0], js().digits()[1]};
        js().set_digits(id);
        j_write(N, NUMBERED, n, v);
        js().set_digits_text(saved);
    }
}

void journal_put_id(int N, int& n, int id, const char* string) {
    journal_fput_id(N, n, id, string, string ? static_cast<int>(std::strlen(string)) : 0);
}

void journal_del_id(int N, int& n, int id) {
    // Id -1 means the whole journal: the table gets the -1 while the mode is on, otherwise the
    // file is removed.
    if (id == -1) {
        if (int rt = route(N, n, true)) {
            if (rt == 1) jm().del(n, -1);
            return;
        }
        journal_remove(N);
        return;
    }
    if (id == 107) {
        n = ERR_SYNTAX;
        return;
    }
    if (int rt = route(N, n, true)) {
        if (rt == 1) jm().del(n, id);
        return;
    }
    if (id >= 101 && id <= 106) {
        j_delete(N, id - 100, n);
        return;
    }
    js().set_digits(id);
    j_delete(N, NUMBERED, n);
}

void journal_find_id(int N, int& n, int id) {
    int index;
    // Here 107 is accepted and looks for the numbered key with the digits as they stand, whereas
    // another number such as 42 sets the digits itself.
    if (id >= 101 && id <= 107) {
        index = id - 100;
    } else {
        index = NUMBERED;
        js().set_digits(id);
    }
    if (int rt = route(N, n, false)) {
        if (rt == 2) return;
        jm().find(n, index == NUMBERED ? index_id(index) : id);
        return;
    }
    int st = js().select(N);
    if (st != OK) {
        n = st;
        return;
    }
    js().find_key(index, n);
}

// A loaded table answers for its own contents; otherwise the store is asked.
void journal_record_size(int N, int& n, int& size) {
    if (int rt = route(N, n, false)) {
        if (rt == 2) return;
        jm().size(n, size);
        return;
    }
    int st = js().select(N);
    if (st != OK) {
        n = st;
        return;
    }
    js().record_size(n, size);
}

// ---- whole journal ---------------------------------------------------------------------------

void journal_clear(int N, int& n) {
    // Works on the store directly and does not consult route(), so a loaded table is not changed
    // by this call.
    int st = js().select(N);
    if (st != OK) {
        n = st;
        return;
    }
    js().clear_after(n);
}

// Has no status parameter: a failed selection returns quietly and the result of the removal stays
// in the local n.
void journal_remove(int N) {
    JournalStore& s = js();
    if (s.select(N) != OK) return;
    // A journal held open for N ends its hold first.
    if (s.held() && s.open_n == N) s.end_hold();
    s.target = N;
    int n = 0;
    s.remove_file(n);
}

// ---- in-memory mode ----------------------------------------------------------------------------

void journal_mem_begin(int N, int& status) {
    JournalMem& t = jm();
    // A table of another tool path has to be ended before table_n changes, or its entries would be
    // written back to the wrong journal.
    if (t.loaded && t.table_n != N) {
        status = mem_switch(N);
        if (status != OK) return;
    }
    status = js().select(N);
    if (status != OK) return;
    // Set before begin(), because the hooks and the dump identify the journal by it.
    t.table_n = N;
    status = t.begin();
}

void journal_mem_end(int& status) { status = jm().end(); }
void journal_mem_free(int& status) { status = jm().free_table(); }
void journal_mem_dump() { jm().dump(crenom_file(jm().table_n, ".inf")); }

// Goes to the table without asking route(), so there is no fallback to the file here; a loaded
// table of another tool path is switched to N first.
void journal_mem_put(int N, int& n, int id, const void* value, int length) {
    int st = mem_switch(N);
    if (st != OK) {
        n = st;
        return;
    }
    jm().put(n, id, value, length);
}

void journal_mem_del(int N, int& n, int id) {
    int st = mem_switch(N);
    if (st != OK) {
        n = st;
        return;
    }
    jm().del(n, id);
}

// Takes no tool path: the answer comes from the table as it is, whichever journal it was loaded
// from.
int journal_mem_get(int& n, int id, void* buffer, int size) { return jm().get(n, id, buffer, size); }
void journal_mem_fget(int& n, int id, char* text, int length) { jm().fget(n, id, text, length); }

}  // namespace support
