// The process's message tables: the path table (one message file loaded
// from every directory of a list, the last first) and the single-file
// table, their lookups, and the blank-padded entries on them.
#pragma once

#include <cstddef>
#include <string_view>

namespace support {

int load_message_path(std::string_view file_name, std::string_view list);
int load_message_file(std::string_view file_name, std::string_view directory);
const char* message_lookup(std::string_view section, std::string_view key);
const char* file_message_at(std::string_view section, int i);
const char* file_message_lookup(std::string_view section, std::string_view key);
void free_path_messages();
void free_file_messages();

// Blank-padded entries.
void getmsg(std::string_view section, char* buf, std::size_t len, int& status);
void getmsgi(std::string_view section, int i, char* buf, std::size_t len, int& status);
void fgetmsg(std::string_view section, std::string_view key, char* buf, std::size_t len, int& status);
void fgetmsgi(std::string_view section, int i, char* buf, std::size_t len, int& status);
void floadmsgpath(std::string_view file_name, std::string_view list, int& status);
void floadmsgfile(std::string_view file_name, std::string_view directory, int& status);

}  // namespace support
