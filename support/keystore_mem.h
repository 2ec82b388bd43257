// Keyed record store in memory: the table that the in-memory modes of the
// zone store and the journals load from a store's file, work on in place of
// the file, and write back. Entry i stands for record i of the file; the
// concrete table supplies its fixed-size values, its id view and the write-
// back of one entry.
//
// Kept on purpose: a text longer than the caller's buffer is refused with
// the console line "(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d",
// which the programs' logs have always carried.
#pragma once

#include <string>
#include <vector>

#include "support/keystore.h"

namespace support::detail {

// Entry i (from 1) stands for record i of the file; entries added in memory
// follow. origin: -1 unchanged since the load, -2 added in memory, else the
// id with which the record at the entry's place is rewritten or deleted.
struct MemEntry {
    int id = -1;
    int room = 0;
    int origin = -1;
    bool has = false;
    std::string data;  // a text without fill bytes, or the value's bytes
    int file_id = -1;  // id of the live record loaded here (-1: none)
};

// The table of one store, and the in-memory operations on it.
class MemTable {
public:
    explicit MemTable(KeyStore& store) : store_(store) {}
    virtual ~MemTable() = default;

    bool on = false;      // operations are routed to the table
    bool loaded = false;  // a table is present
    bool changed = false;
    bool remove_file = false;
    bool emptied = false;  // emptied as a whole (id -1)
    std::vector<MemEntry> entries;

    int count() const { return static_cast<int>(entries.size()); }
    // Loads the records of the store, which is held open.
    int load();
    int get(int& n, int id, void* buffer, int size);
    void fget(int& n, int id, char* text, int length);
    void put(int& n, int id, const void* value, int length);
    void del(int& n, int id);
    void find(int& n, int id);
    void size(int& n, int& size);
    int begin();
    int end();
    int free_table();
    // Writes the changed entries back to the file.
    int flush();
    void dump(const std::string& title);

protected:
    // Bytes of a fixed-size value of the id (0 for a text).
    virtual int fixed_size(int id) const = 0;
    // Id of the record's key characters (-1 leaves the entry free).
    virtual int id_of_key(const char* key) const;
    // Conversions between the table's bytes and the id view.
    virtual std::string to_id_view(int /*id*/, const std::string& data) const { return data; }
    virtual std::string from_id_view(int /*id*/, const std::string& view) const { return view; }
    std::string fixed_view(int id, const std::string& data) const;
    // Writes back one entry by id at record n (0 appends), or deletes it.
    virtual void write_back_put(int& n, int id, const std::string& view) = 0;
    virtual void write_back_del(int& n, int id) = 0;
    virtual const char* key_name(int id) const;
    virtual void dump_entry(int number, const MemEntry& e) const;

    KeyStore& store_;
};

}  // namespace support::detail
