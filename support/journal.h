// Tool-path journals: for each tool path N a keyed record store of its own,
// outil<N>.inf in the zone directory, guarded by outil<N>.lck. Built like the
// zone store (same records, status characters, 0x01 text padding, reuse of
// deleted records, hold-open and in-memory modes) with its own keys.
//
// Every entry takes the tool-path number N first and the record position n
// second (see zonestore.h for n).
#pragma once

#include <string>

namespace support {

// Hold the journal of N open under its lock.
void journal_open(int N, int& status);
void journal_open_c(int N, int& status);
void journal_close(int& status);
void journal_close_c(int& status);

// "PP": the type and four reals.
void journal_get_pp(int N, int& n, float& x, float& y, float& zmax, float& zmin, int& type);
void journal_put_pp(int N, int& n, float x, float y, float zmax, float zmin, int type);
void journal_del_pp(int N, int& n);

// "IP" and "ER": texts (terminated get with buffer size, padded fget and
// fput with the declared length, terminated put).
void journal_get_ip(int N, int& n, char* buffer, int size);
void journal_fget_ip(int N, int& n, char* text, int length);
void journal_put_ip(int N, int& n, const char* string);
void journal_fput_ip(int N, int& n, const char* text, int length);
void journal_del_ip(int N, int& n);
void journal_get_er(int N, int& n, char* buffer, int size);
void journal_fget_er(int N, int& n, char* text, int length);
void journal_put_er(int N, int& n, const char* string);
void journal_fput_er(int N, int& n, const char* text, int length);
void journal_del_er(int N, int& n);

// "CO", "CS", "CR": pairs of integers.
void journal_get_co(int N, int& n, int& value1, int& value2);
void journal_put_co(int N, int& n, int value1, int value2);
void journal_del_co(int N, int& n);
void journal_get_cs(int N, int& n, int& value1, int& value2);
void journal_put_cs(int N, int& n, int value1, int value2);
void journal_del_cs(int N, int& n);
void journal_get_cr(int N, int& n, int& value1, int& value2);
void journal_put_cr(int N, int& n, int value1, int value2);
void journal_del_cr(int N, int& n);

// By id: 101-106 the keys, 107 refused (finds: the numbered slot), any
// other id the numbered entry of its two digits. The "PP" id view is
// X, Y, Zmax, Zmin, type (20 bytes).
int journal_get_id(int N, int& n, int id, void* buffer, int size);
void journal_fget_id(int N, int& n, int id, char* text, int length);
void journal_fput_id(int N, int& n, int id, const void* value, int length);
void journal_put_id(int N, int& n, int id, const char* string);
void journal_del_id(int N, int& n, int id);
void journal_find_id(int N, int& n, int id);
void journal_record_size(int N, int& n, int& size);

// Marks every record after record n deleted.
void journal_clear(int N, int& n);
// Deletes the journal file.
void journal_remove(int N);

// In-memory mode.
void journal_mem_begin(int N, int& status);
void journal_mem_end(int& status);
void journal_mem_free(int& status);
void journal_mem_dump();
void journal_mem_put(int N, int& n, int id, const void* value, int length);
void journal_mem_del(int N, int& n, int id);
int journal_mem_get(int& n, int id, void* buffer, int size);
void journal_mem_fget(int& n, int id, char* text, int length);

// Journal file and lock paths of N in the zone directory (unexpanded).
std::string journal_file_name(int N);
std::string journal_lock_name(int N);

}  // namespace support
