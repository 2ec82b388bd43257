// Keyed message tables: text entries in named sections, loaded from message
// files (KEY = value lines, [section] lines, /if /else /endif conditions,
// '#' comments). A file loaded over a table replaces the values of its keys
// and keeps the old ones as history; a '+' in a replacing value refers to
// the value it replaces. Tables live in offset arenas, so they can grow.
// The process's own two tables are in msgtables.h, which comes with this
// header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/alloc.h"
#include "support/msgtables.h"

namespace support {

constexpr int MSG_SECTION_NAME_MAX = 31;
// Room for an expanded message file name or directory list, NUL included.
constexpr std::size_t MSG_PATH_LEN = 384;
constexpr int MSG_MAX_NESTING = 8;
// Bound on the '+' references resolved in one value.
constexpr int MSG_MAX_REFERENCES = 64;

struct MsgSection {
    char name[MSG_SECTION_NAME_MAX + 1];
    std::vector<std::int32_t> slots;  // text-arena offsets of the current entries
};

struct MsgTable {
    Arena* text = nullptr;              // file paths and entries
    std::vector<MsgSection> sections;   // in creation order
    std::vector<std::int32_t> entries;  // offsets of every entry text, ascending
};

// Entry header in front of each entry text.
struct MsgEntryHeader {
    std::int32_t file;      // offset of the file path; -1 when set by the program
    std::int32_t previous;  // offset of the replaced entry's text; -1 when none
    std::int32_t line;      // line in that file; 0 when set by the program
    std::uint8_t flags;     // MSG_STORE, MSG_REMOVED
    std::uint8_t pad[2];
    std::uint8_t zero;  // always 0, just before the text
};
constexpr std::uint8_t MSG_STORE = 1;
constexpr std::uint8_t MSG_REMOVED = 2;

// Loads a file into the table (a new one when null). A missing file gives
// the table back unchanged; load errors are fatal.
MsgTable* load_messages(MsgTable* table, std::string_view path);
// The table being built by a first load in progress (null otherwise).
MsgTable* msg_table_in_load();

int msg_section_index(const MsgTable* table, std::string_view name);
const char* msg_section_name(const MsgTable* table, int index);
// Text of slot i; "" when removed; null beyond the count or for a bad section.
const char* msg_text_at(const MsgTable* table, int section, int i);
// Value of the key with '+' references resolved, or null. The pointer is
// valid until the next change of the table or the next msg_value.
const char* msg_value(const MsgTable* table, int section, std::string_view key);
// Origin of the entry holding ptr: 0 and "from '%s' line %d" / "set by
// program"; -1 and an empty text when no entry holds it.
int msg_entry_origin(std::string& out, const MsgTable* table, const char* ptr);
// Origin of the live entry of the key.
int msg_key_origin(std::string& out, const MsgTable* table, int section, std::string_view key);

int set_parameter(MsgTable* table, int section, std::string_view text);
int remove_parameter(MsgTable* table, int section, std::string_view key);
int msg_set_text_at(MsgTable* table, int section, int i, std::string_view text);
int set_store_mark(int flag);
int store_messages(MsgTable* table, std::string_view path);
int store_all_messages(MsgTable* table, std::string_view path);
int msg_table_free(MsgTable* table);

void unescape_newlines(char* text);
void msg_unescape_table(MsgTable* table);

// Loads file_name from every directory of the list, last first.
MsgTable* load_path_list(MsgTable* table, std::string_view list, std::string_view file_name);

}  // namespace support
