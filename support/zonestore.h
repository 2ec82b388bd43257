// Zone store: the small keyed database of a work zone, the sequential record
// file zone.inf in the zone directory, guarded by the lock file zone.lck.
// Entries are addressed by a two-character key or by a numeric id (101-113
// name a key, any other id names the numbered entry "id mod 100"); a value
// is a text (padded with 0x01 bytes to 80, 160 or 240), an integer, a real
// or a pair of integers.
//
// Every entry takes a record position n first, in and out: on input 0 means
// from the first record (reads, finds), append (writes) or every record of
// the key (deletes); k > 0 after record k (reads, finds) or record k itself
// (writes, deletes); a negative n asks a write to reuse a deleted record
// from record -n on. On return n is the record concerned or a negative
// status.
//
// Each operation opens the store under its lock and closes it again, unless
// the store is held open (zone_open ... zone_close).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

// ---- zone directory ----------------------------------------------------
// The override, else QRLZONE of the process environment, else ".".
int set_zone_dir(std::string_view path);  // returns the length retained
std::string get_zone_dir();
int reset_zone_dir();
int zone_dir_overridden();

// ---- holding the store open -----------------------------------------------
void zone_open(int& status);
void zone_open_c(int& status);
void zone_close(int& status);
void zone_close_c(int& status);

// ---- generic operations by key index (1-13) -------------------------------
void zone_read_str(int index, int& n, char* buffer, int size);
void zone_write_str(int index, int& n, const char* text, int length);
void zone_read_int(int index, int& n, int& value);
void zone_write_int(int index, int& n, int value);
void zone_read_real(int index, int& n, float& value);
void zone_write_real(int index, int& n, float value);
void zone_read_int2(int index, int& n, int& value1, int& value2);
void zone_write_int2(int index, int& n, int value1, int value2);
void zone_delete_key(int index, int& n);

// ---- per-key family --------------------------------------------------------
// Texts: get (terminated, buffer and size), fget (padded, buffer and its
// declared length), fput (padded text and its length), put (terminated).
#define QRL_ZONE_TEXT_KEY(k)                                   \
    void zone_get_##k(int& n, char* buffer, int size);         \
    void zone_fget_##k(int& n, char* text, int length);        \
    void zone_fput_##k(int& n, const char* text, int length);  \
    void zone_put_##k(int& n, const char* string);             \
    void zone_del_##k(int& n);
QRL_ZONE_TEXT_KEY(pj)
QRL_ZONE_TEXT_KEY(pg)
QRL_ZONE_TEXT_KEY(cm)
QRL_ZONE_TEXT_KEY(su)
QRL_ZONE_TEXT_KEY(ge)
#undef QRL_ZONE_TEXT_KEY

#define QRL_ZONE_INT_KEY(k)              \
    void zone_get_##k(int& n, int& value); \
    void zone_put_##k(int& n, int value);  \
    void zone_del_##k(int& n);
QRL_ZONE_INT_KEY(cn)
QRL_ZONE_INT_KEY(tb)
QRL_ZONE_INT_KEY(ds)
QRL_ZONE_INT_KEY(ch)
#undef QRL_ZONE_INT_KEY

void zone_get_ec(int& n, float& value);
void zone_put_ec(int& n, float value);
void zone_del_ec(int& n);

void zone_get_cb(int& n, int& value1, int& value2);
void zone_put_cb(int& n, int value1, int value2);
void zone_del_cb(int& n);
void zone_get_re(int& n, int& value1, int& value2);
void zone_put_re(int& n, int value1, int value2);
void zone_del_re(int& n);

// ---- access by id ------------------------------------------------------------
// Returns the length delivered: a text as a terminated string (its
// characters), an integer or real as 4 bytes, a pair as 8 bytes.
int zone_get_id(int& n, int id, void* buffer, int size);
// Padded form: blanks after the delivered bytes (all blanks when n <= 0).
void zone_fget_id(int& n, int id, char* text, int length);
// A text takes length characters; an integer or real 4 bytes; a pair 8.
void zone_fput_id(int& n, int id, const void* value, int length);
void zone_put_id(int& n, int id, const char* string);
// Id -1 deletes the whole store.
void zone_del_id(int& n, int id);
void zone_find_id(int& n, int id);
void zone_record_size(int& n, int& size);

// Key characters of an id ("31" for 31, 131 and 231; the key for 101-112).
std::string zone_id_key(int id);
// Padded text room P for a text of length L: 80, 160, 240 (above 256 refused).
int zone_text_room(int length);

}  // namespace support

// ---- the store engine shared by the zone store and the journals -------------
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
    int length = 0;          // record length from its header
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
    void set_digits_text(const char* two) { digits_[0] = two[0]; digits_[1] = two[1]; }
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
    virtual int build_paths() = 0;        // sets inf_path_ (and the lock path); status
    virtual int take_lock() = 0;          // 0, or the failure status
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

KeyStore& zone_store();

}  // namespace support::detail
