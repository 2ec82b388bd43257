// Configuration variables: looked up in the process environment, then in
// the environment table loaded once from the environ.cfg files (sections
// "var" and "path"). TMP is never read from the environment: it is
// QRLTMPDIR when set, else the zone's numbered directory under QRLTMP,
// whose number is drawn once from the central counter and kept in the zone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

struct MsgTable;

// Value of a variable, or nullopt when undefined (trailing whitespace cut).
std::optional<std::string> get_variable(std::string_view name);
// Path list of a path variable: <NAME>PATH of the environment, else entry
// NAME of section "path"; nullopt when absent.
std::optional<std::string> get_path_variable(std::string_view name);
// Where a value came from, for the expansion trace: 0, or -1 (empty text).
int variable_origin(std::string& out, std::string_view name);
int path_origin(std::string& out, std::string_view name);

// Loads the environment table (fatal on any failure).
void load_environment();
// The environment table, loading it first when needed.
MsgTable* environment_table();
// Frees the environment table (null afterwards).
void free_environment();

// Blank-padded getters: buffer of len bytes, name in, value out.
// status: 0, -32 (does not fit), -43 (undefined).
void getvar(char* buf, int& status, std::size_t len);
void getpath(char* buf, int& status, std::size_t len);
void fgetvar(std::string_view name, char* buf, std::size_t len, int& status);
void fgetpath(std::string_view name, char* buf, std::size_t len, int& status);

// The temporary directory path (empty until TMP is first resolved).
const std::string& temporary_directory();

// Forgets the environment table and the temporary directory, so that the
// next lookup starts the process-wide state again. For tests.
void config_reset_for_tests();

}  // namespace support
