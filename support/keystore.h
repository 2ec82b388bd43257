// Keyed record store: the engine shared by the zone store and the tool-path
// journals. A store is a sequential record file of typed records, each a
// status character (' ' live, 'X' deleted, 'x' reserved for a write), two
// key characters and a value; texts are padded with 0x01 bytes to 80, 160
// or 240. The engine opens the file under the store's lock for one
// operation or holds it open, finds, reads, writes and deletes records by
// key, and reuses deleted records. A concrete store supplies its key table,
// its paths and its lock through the hooks of KeyStore.
#pragma once

#include <cstdint>
#include <string>

namespace support::detail {

enum class ValueKind : char { Text, Int, Real, Int2, PP };

struct StoreKey {
    const char* key;         // two characters
    const char* descriptor;  // 15 characters
    ValueKind kind;
};

// A value moved in or out of a record. Text: the text without fill bytes;
// Int: i[0]; Real: r[0]; Int2: i[0], i[1]; PP: i[0] the type, r[0..3].
struct StoreValue {
    std::string text;
    std::int32_t i[2] = {0, 0};
    float r[4] = {0, 0, 0, 0};
};

// Status character and key of a record, read at its fixed place.
struct RecordPrefix {
    int length = 0;  // record length from its header
    char descriptor[16] = {};
    char status = 0;
    char key[2] = {0, 0};
};

constexpr int STORE_PATH_SIZE = 128;
constexpr int STORE_TEXT_MAX = 256;

// Status of an operation whose lock could not be taken: ERR_NOFILE when the
// lock's directory does not exist (no store can be there), else ERR_FAIL.
int lock_failure_status(const std::string& lock_path);

// Padded text room P for a text of length L; above STORE_TEXT_MAX is refused.
inline int text_room(int length) { return (length / 80) * 80 + 80; }

// "<dir>/<name>", expanded; with unexpanded (the early programs) only its
// separators made uniform. Refused with ERR_TOOLONG rather than cut when it
// would not fit STORE_PATH_SIZE.
int store_file_path(const std::string& dir, const std::string& name, bool unexpanded, std::string& out);

// Blanks text[from..length) (a padded text's tail).
void fill_blanks(char* text, int length, int from);

class KeyStore {
public:
    KeyStore(const StoreKey* keys, int nkeys, int numbered) : keys_(keys), nkeys_(nkeys), numbered_(numbered) {}
    virtual ~KeyStore() = default;

    // Key table; index 0 is "??", index numbered() the numbered slot.
    int nkeys() const { return nkeys_; }
    int numbered() const { return numbered_; }
    const StoreKey& key(int index) const { return keys_[index]; }
    const char* digits() const { return digits_; }
    void set_digits(int id);
    void set_digits_text(const char* two) {
        digits_[0] = two[0];
        digits_[1] = two[1];
    }
    // Index of the key characters (the numbered slot with its current digits); 0 when none.
    int key_index(const char* k) const;
    int value_room(int index, int text_length) const;

    // One operation: open (under the lock unless held), work, close.
    int open_unit();
    int close_unit();
    // Holding open.
    int hold_open();
    int end_hold();
    bool held() const { return hold_; }
    bool is_open() const { return open_; }
    int unit() const { return unit_; }
    void set_written() { written_ = true; }

    // Operations (each opens and closes).
    void read_value(int index, int& n, StoreValue& out);
    // trusted: replace record n whatever key it holds (write-back of a table).
    void write_value(int index, int& n, const StoreValue& v, bool trusted = false);
    int find_free(int index, int room, int from);
    void delete_key(int index, int& n);
    void find_key(int index, int& n);
    void record_size(int& n, int& size);
    // Removes the file under the lock; n is the status of the open and close.
    void remove_file(int& n);
    // Marks every record after record n deleted.
    void clear_after(int& n);

    // Record access on the open unit.
    int record_count();
    // The most records the open file can hold (each at least its 4-byte
    // header and the 4 bytes of an empty descriptor, status and key).
    long record_capacity();
    bool record_offset(int r, long& off);
    bool read_prefix(long off, RecordPrefix& p);
    bool write_status(long off, char c);
    int find_next(int index, int n, int& status);
    // Reads whole record r (header excluded) into bytes; false on a short read.
    bool read_record(int r, std::string& bytes, int& status);
    bool swapped();

    const std::string& path() const { return inf_path_; }

protected:
    // Hooks of the concrete store.
    virtual int build_paths() = 0;  // sets inf_path_ (and the lock path); status
    virtual int take_lock() = 0;    // 0, or the failure status
    virtual void release_lock() = 0;
    virtual bool lock_lost() = 0;         // the held store's lock is no longer ours
    virtual bool early_open() const = 0;  // no read-only fallback
    virtual void opened() {}
    virtual void closed() {}

    std::string inf_path_;
    bool hold_ = false;

private:
    const StoreKey* keys_;
    int nkeys_;
    int numbered_;
    char digits_[2] = {'0', '0'};
    int unit_ = 0;
    bool open_ = false;
    bool written_ = false;
    int unit_status_ = 0;  // the status variable the unit reports into
    int reserved_ = 0;     // record reserved by the last free-record search
    int walk_rec_ = 0;     // last record located, and its offset
    long walk_off_ = 0;
    int check_replace(int index, int n);
};

}  // namespace support::detail
