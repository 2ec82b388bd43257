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
//
// Kept on purpose: in the early programs' revisions a text read fills the
// caller's buffer with blanks before the text (later ones with zero bytes),
// and a text is stored padded with 0x01 bytes, not blanks; the callers of
// each revision and the stored zone.inf files depend on it.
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
#define QRL_ZONE_TEXT_KEY(k)                                  \
    void zone_get_##k(int& n, char* buffer, int size);        \
    void zone_fget_##k(int& n, char* text, int length);       \
    void zone_fput_##k(int& n, const char* text, int length); \
    void zone_put_##k(int& n, const char* string);            \
    void zone_del_##k(int& n);
QRL_ZONE_TEXT_KEY(pj)
QRL_ZONE_TEXT_KEY(pg)
QRL_ZONE_TEXT_KEY(cm)
QRL_ZONE_TEXT_KEY(su)
QRL_ZONE_TEXT_KEY(ge)
#undef QRL_ZONE_TEXT_KEY

#define QRL_ZONE_INT_KEY(k)                \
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

namespace support::detail {
class KeyStore;
// The zone store's engine (keystore.h).
KeyStore& zone_store();
}  // namespace support::detail
