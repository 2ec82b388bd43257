/*
 * Keeps a whole record store as a table in memory and writes the changes back when the mode ends.
 * begin holds the store open and loads one entry per record, deleted ones included, so entry i - 1
 * stands for record i. get, put, del and find then work on the entries alone, and end passes
 * changes to flush. In an entry, id is the present key (-1 when free), file_id the key loaded from
 * the file, and origin what flush must do: -1 nothing, -2 append, otherwise replace or delete in
 * place.
 */
#include "support/keystore_mem.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

#include "support/recunits.h"
#include "support/status.h"

namespace support::detail {

// ---- loading -------------------------------------------------------------------------

int MemTable::id_of_key(const char* key) const {
    // Keys found in the table become 100 plus their index, and numbered keys become their own
    // value, so the two ranges cannot meet.
    if (key[0] == '?' && key[1] == '?') return -1;
    int k = store_.key_index(key);
    if (k > 0 && k != store_.numbered()) return 100 + k;
    // The numbered slot ("00") and keys outside the table: their leading digits.
    int v = 0;
    // Stops at the first character that is not a digit: "07" gives 7, "5A" gives 5 and "AB" gives
    // 0.
    for (int i = 0; i < 2 && key[i] >= '0' && key[i] <= '9'; ++i) v = v * 10 + (key[i] - '0');
    return v;
}

// Replaces the table with the file's contents. It is all or nothing: on an error the entries are
// dropped, the hold is ended and the mode is switched off, so begin has nothing to undo.
int MemTable::load() {
    changed = false;
    int st = store_.open_unit();  // held open by the caller
    entries.clear();
    loaded = false;
    emptied = false;
    if (st == OK) {
        const int n = store_.record_count();
        store_.set_digits_text("00");
        const bool sw = store_.swapped();
        // A count the file cannot hold is damage, found before the table
        // is sized from it.
        if (n < 0 || n > store_.record_capacity()) st = ERR_READ;
        try {
            // Sized once for every record, so that skipped records still occupy their position and
            // record numbers stay valid as table positions.
            if (st == OK) entries.resize(static_cast<size_t>(n));
        } catch (...) {
            st = ERR_NOMEM;
        }
        for (int r = 1; st == OK && r <= n; ++r) {
            std::string rec;
            if (!store_.read_record(r, rec, st)) break;
            MemEntry& e = entries[static_cast<size_t>(r - 1)];
            size_t dlen = std::strlen(rec.c_str());
            // Descriptor, its NUL and the three characters must be there.
            if (dlen + 1 + 3 > rec.size()) {
                st = ERR_READ;
                break;
            }
            // Value bytes of the record: a length of 100 with a 15-character descriptor leaves 100
            // - 15 - 1 - 3 = 81. It is set before deleted records are skipped, because put needs
            // it to reuse them.
            e.room = static_cast<int>(rec.size()) - static_cast<int>(dlen) - 1 - 3;
            const char* p = rec.data() + dlen + 1;
            if (p[0] == 'X' || p[0] == 'x') continue;
            int id = id_of_key(p + 1);
            if (id < 0 || id == 100) continue;
            const char* val = p + 3;
            const size_t avail = rec.size() - dlen - 1 - 3;
            // An 'S' in the descriptor marks a text; other values are treated as 4-byte words.
            const bool text = std::strchr(rec.c_str(), 'S') != nullptr;
            if (text) {
                if (avail < 1) {
                    st = ERR_READ;
                    break;
                }
                // The first byte is the text length, read as unsigned so that lengths above 127 do
                // not turn negative. It must fit in the bytes that follow it.
                size_t len = static_cast<unsigned char>(val[0]);
                if (len > avail - 1) {
                    st = ERR_READ;
                    break;
                }
                std::string t(val + 1, len);
                // A text that begins with a fill byte counts as empty. Otherwise the padding is
                // cut from the end, leaving "AB" from "AB" and 78 fill bytes.
                if (!t.empty() && t[0] == '\x01') t.clear();
                while (!t.empty() && t.back() == '\x01') t.pop_back();
                e.data = t;
            } else {
                // Bytes beyond the last whole word are dropped, and each word is brought into the
                // machine's byte order. The words stay in record order; fixed_view turns them into
                // the id view.
                std::string b(val, avail - avail % 4);
                for (size_t i = 0; i + 4 <= b.size(); i += 4) {
                    std::int32_t v = fb_load32(reinterpret_cast<const unsigned char*>(b.data() + i), sw);
                    std::memcpy(b.data() + i, &v, 4);
                }
                e.data = b;
            }
            e.id = id;
            // Remembers the key the record has on disk. put may change id later, but del still
            // needs this one to tell flush which key to delete.
            e.file_id = id;
            e.has = true;
        }
    }
    if (st != OK) {
        entries.clear();
        store_.end_hold();
        loaded = false;
        on = false;
        return st;
    }
    loaded = true;
    return OK;
}

// ---- table operations -----------------------------------------------------------------------

// The id view of a fixed-size value, zero-filled to its size when the record
// it was loaded from held fewer bytes.
std::string MemTable::fixed_view(int id, const std::string& data) const {
    std::string d = data;
    // Filled up before the conversion, so that to_id_view receives a value of full size even from
    // a short record.
    d.resize(static_cast<size_t>(fixed_size(id)), '\0');
    std::string view = to_id_view(id, d);
    view.resize(d.size(), '\0');
    return view;
}

// Finds the first entry with this id after position n and copies its value. It returns the number
// of bytes and sets n to the position found; on failure it returns 0 and n holds the status.
int MemTable::get(int& n, int id, void* buffer, int size) {
    if (n < 0) n = 0;
    if (n >= count()) {
        n = ERR_EOF;
        return 0;
    }
    int i = n + 1;
    for (; i <= count(); ++i)
        if (entries[static_cast<size_t>(i - 1)].id == id) break;
    if (i > count()) {
        n = ERR_EOF;
        return 0;
    }
    const MemEntry& e = entries[static_cast<size_t>(i - 1)];
    char* out = static_cast<char*>(buffer);
    const int fs = fixed_size(id);
    if (fs > 0) {
        // A fixed-size value is copied whole or not at all, and no terminator is added.
        if (size < fs) {
            n = ERR_TOOLONG;
            return 0;
        }
        std::string view = fixed_view(id, e.data);
        std::memcpy(out, view.data(), static_cast<size_t>(fs));
        n = i;
        return fs;
    }
    const int len = static_cast<int>(e.data.size());
    if (len > size) {
        std::printf("(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d\n", len, size);
        n = ERR_TOOLONG;
        return 0;
    }
    std::memcpy(out, e.data.data(), static_cast<size_t>(len));
    // A text that exactly fills the buffer gets no terminator, so the caller must go by the
    // returned length.
    if (len < size) out[len] = '\0';
    n = i;
    return len;
}

void MemTable::fget(int& n, int id, char* text, int length) {
    int l = get(n, id, text, length);
    if (length <= 0) return;
    // After a failure the whole text is blanked. After success the blanks start at the value's end
    // and overwrite the NUL that get may have put there.
    int from = n <= 0 ? 0 : l;
    if (from < length) std::memset(text + from, ' ', static_cast<size_t>(length - from));
}

// Replaces entry n whatever key it holds, or appends when n is 0 or past the end. A negative n =
// -k asks for the k-th free entry with enough room, and falls back to appending. On success n is
// the position used.
void MemTable::put(int& n, int id, const void* value, int length) {
    if (length < 0) length = 0;
    // Refused before any entry is touched.
    if (id == 100) {
        n = ERR_TYPE;
        return;
    }
    const int fs = fixed_size(id);
    // Text room is the padded length plus the length byte: 100 characters need 160 + 1 = 161. A
    // length of 240 gives 321, and as 320 exceeds STORE_TEXT_MAX it is refused.
    const int room = fs > 0 ? fs : (length / 80) * 80 + 81;
    if (fs == 0 && room - 1 > STORE_TEXT_MAX) {
        n = ERR_TOOLONG;
        return;
    }
    if (n < 0) {
        int k = -n, seen = 0, found = 0;
        for (int i = 1; i <= count(); ++i) {
            const MemEntry& e = entries[static_cast<size_t>(i - 1)];
            // Entries that are too small are not counted, so n = -2 means the second one that
            // fits. The increment comes last in the condition for this reason.
            if (e.id == -1 && e.room >= room && ++seen == k) {
                found = i;
                break;
            }
        }
        n = found;
    }
    if (n > count()) n = 0;
    // The record keeps its size on disk, so a larger value cannot replace it in place.
    if (n > 0 && entries[static_cast<size_t>(n - 1)].room < room) {
        n = ERR_TOOSMALL;
        return;
    }
    std::string data;
    // For a fixed-size id, length is ignored and value must point to at least fs readable bytes.
    // For a text, a null value stores an empty one.
    if (fs > 0)
        data = from_id_view(id, std::string(static_cast<const char*>(value), static_cast<size_t>(fs)));
    else if (value)
        data.assign(static_cast<const char*>(value), static_cast<size_t>(length));
    if (fs == 0) {
        // The stored text ends at a NUL, as a terminated text does.
        size_t z = data.find('\0');
        if (z != std::string::npos) data.resize(z);
    }
    if (n > 0) {
        MemEntry& e = entries[static_cast<size_t>(n - 1)];
        // An entry added in memory stays one to append at write-back.
        if (e.origin != -2) e.origin = id;
        e.id = id;
        e.has = true;
        e.data = data;
    } else {
        MemEntry e;
        e.id = id;
        e.room = room;
        // -2 makes flush write the entry as a new record instead of over the record with the same
        // number.
        e.origin = -2;
        e.has = true;
        e.data = data;
        entries.push_back(e);
        n = count();
    }
    loaded = true;
    changed = true;
}

// Frees entry n, or with n = 0 every entry of the id; id -1 empties the whole table. Freed entries
// keep their place and room, so other positions do not move and put can reuse them.
void MemTable::del(int& n, int id) {
    if (id == -1) {
        entries.clear();
        loaded = true;
        changed = true;
        remove_file = true;
        emptied = true;
        n = 0;
        return;
    }
    if (n == 0) {
        for (MemEntry& e : entries) {
            if (e.id == id) {
                e.data.clear();
                e.has = false;
                e.id = -1;
                // An entry loaded as id 12 gets origin 12 here, and flush deletes the record under
                // that key even if put had changed the id in between.
                e.origin = e.file_id;
            }
        }
        changed = true;
    } else if (n > count() || n < 0) {
        n = ERR_READ;
    } else {
        MemEntry& e = entries[static_cast<size_t>(n - 1)];
        if (e.id == id) {
            if (e.has) {
                e.data.clear();
                e.has = false;
                e.id = -1;
                // The record is deleted with the key it holds; an entry added
                // in memory, or one reusing a deleted record, has none.
                e.origin = e.file_id;
                changed = true;
            }
        } else if (e.id == -1) {
            // Deleting an entry that is already free is not an error; n = 0 tells the caller that
            // nothing was there.
            n = 0;
        } else {
            n = ERR_TYPE;
        }
    }
    bool live = false;
    for (const MemEntry& e : entries) live = live || e.id != -1;
    // With no live entry left, the file is to be removed. A later put does not clear this flag, so
    // flush then builds a new file from the live entries.
    if (entries.empty() || !live) remove_file = true;
}

void MemTable::find(int& n, int id) {
    if (n < 0) n = 0;
    for (int i = n + 1; i <= count(); ++i) {
        if (entries[static_cast<size_t>(i - 1)].id == id) {
            n = i;
            return;
        }
    }
    n = ERR_EOF;
}

void MemTable::size(int& n, int& size) {
    // A position of 0 or less means the first entry. The size given is the room for the value,
    // which for a text includes its length byte.
    int i = n <= 0 ? 1 : n;
    if (i > count()) {
        n = ERR_READ;
        return;
    }
    size = entries[static_cast<size_t>(i - 1)].room;
}

// ---- mode ---------------------------------------------------------------------------------

int MemTable::begin() {
    int st = store_.hold_open();
    if (st != OK) {
        on = false;
        return st;
    }
    st = load();
    // load has already ended the hold and switched the mode off on failure.
    if (st != OK) return st;
    on = true;
    return OK;
}

// Writes the table back to the file, either into a new file or record by record. The loop stops at
// the first failed write or delete and returns its status.
int MemTable::flush() {
    int status = OK;
    // The hold is released first so that remove_file can run on a closed store; a new hold then
    // spans the whole write-back.
    store_.end_hold();
    loaded = false;
    const bool was_on = on;
    on = false;
    // Copied before the flag is reset, because the loop still has to know that the old record
    // numbers no longer exist.
    const bool fresh = remove_file;
    if (remove_file) {
        int n = 0;
        store_.remove_file(n);
        remove_file = false;
    }
    int st = store_.hold_open();
    if (st != OK) status = st;
    for (int i = 1; status == OK && i <= count(); ++i) {
        const MemEntry& e = entries[static_cast<size_t>(i - 1)];
        if (fresh) {
            // The file was removed: the live entries are written anew, in order.
            if (!e.has || e.id == -1) continue;
            // Position 0 adds a record. Free entries are skipped, so if entries 1 and 2 are free,
            // entry 3 becomes record 1 of the new file.
            int n = 0;
            write_back_put(n, e.id, fixed_size(e.id) > 0 ? fixed_view(e.id, e.data) : e.data);
            if (n < 0) status = n;
            continue;
        }
        // Entries with origin -1 need no write, so untouched records are left as they are on disk.
        if (e.origin == -1) continue;
        // An added entry is written at position 0, as a new record; a changed one goes back to the
        // record it was loaded from, since entry and record numbers agree.
        int n = e.origin == -2 ? 0 : i;
        if (e.has && e.id != -1) {
            write_back_put(n, e.id, fixed_size(e.id) > 0 ? fixed_view(e.id, e.data) : e.data);
        } else {
            if (e.origin == -2) continue;
            // The deletion uses the key kept in origin, because id is already -1 by now.
            write_back_del(n, e.origin);
        }
        if (n < 0 && status == OK) status = n;
    }
    int cst = store_.end_hold();
    if (status == OK) status = cst;
    loaded = true;
    on = was_on;
    return status;
}

int MemTable::end() {
    int status = store_.end_hold();
    if (status == OK && changed) {
        // An emptied table to which nothing was added needs no write-back: removing the file is
        // enough. If entries were put afterwards, flush removes the file and writes them to a new
        // one.
        if (emptied && entries.empty()) {
            int n = 0;
            store_.remove_file(n);
        } else {
            status = flush();
        }
    }
    int fs = 0;
    // The table is released whatever the write-back returned, and status still carries that result
    // to the caller.
    if (loaded || on) fs = free_table();
    (void)fs;
    on = false;
    changed = false;
    remove_file = false;
    emptied = false;
    return status;
}

// Drops the entries without writing them back and leaves the store's hold alone. ERR_BADMODE tells
// that there was no table to free.
int MemTable::free_table() {
    if (!loaded && !on) return ERR_BADMODE;
    entries.clear();
    loaded = false;
    remove_file = false;
    on = false;
    return OK;
}

// ---- dump ---------------------------------------------------------------------------------

const char* MemTable::key_name(int id) const {
    if (id > 100 && id - 100 < store_.nkeys() && id - 100 != store_.numbered()) return store_.key(id - 100).key;
    return "??";
}

void MemTable::dump_entry(int number, const MemEntry& e) const {
    if (e.id == -1) {
        if (e.room < 1)
            std::printf("[%3d]  --  : -\n", number);
        else
            std::printf("[%3d]  --  : (%d bytes)\n", number, e.room);
        return;
    }
    if (e.id < 100) {
        // Numbered entries are printed as text with two digits, so id 7 appears as '07'.
        std::printf("[%3d] '%.2d' : %s\n", number, e.id, e.data.c_str());
        return;
    }
    if (e.id == 100 || e.id > 112) {
        std::printf("[%3d] '%s' (%d)\n", number, "??", e.id);
        return;
    }
    std::int32_t iv[2] = {0, 0};
    float fv = 0;
    // Copied through memcpy with a limit, so a value shorter than the variable leaves zeros in the
    // rest and nothing is read past the data.
    std::memcpy(iv, e.data.data(), std::min<size_t>(e.data.size(), 8));
    std::memcpy(&fv, e.data.data(), std::min<size_t>(e.data.size(), 4));
    switch (e.id) {
        case 105:
        case 107:
        case 111:
        case 112: std::printf("[%3d] '%s' : %d\n", number, key_name(e.id), iv[0]); break;
        case 106: std::printf("[%3d] '%s' : %.4f\n", number, "EC", static_cast<double>(fv)); break;
        case 109:
        case 110: std::printf("[%3d] '%s' : %d %d\n", number, key_name(e.id), iv[0], iv[1]); break;
        default: std::printf("[%3d] '%s' : %s\n", number, key_name(e.id), e.data.c_str()); break;
    }
}

void MemTable::dump(const std::string& title) {
    std::printf("\n%s : %d records\n\n", title.c_str(), count());
    // Numbers run from 1 and include free entries, so they match the positions that get, put and
    // del take as n.
    for (int i = 1; i <= count(); ++i) dump_entry(i, entries[static_cast<size_t>(i - 1)]);
    // Flushed so that the listing appears before whatever the program does next.
    std::fflush(stdout);
}

}  // namespace support::detail
