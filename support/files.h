// File services: resolving names with $VAR and ?PATH references to existing
// files (a ?PATH component makes the rest of the name be searched along the
// path list), existence tests that ignore letter case and take '*' and '?'
// as wildcards, directory listings, directories, moving a file, and opening
// an existing file by its resolved name (the exact name when it exists, else
// the first entry of its directory, in byte order, equal to it ignoring case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "support/toolpath_names.h"

namespace support {

// Longest name (without its NUL) the listing and directory routines handle.
constexpr std::size_t SHORT_NAME_MAX = 127;

// Resolves a name to an existing file, blank-padded into result[0..len).
// status: 0, -21 (no such file; the result still holds the name to create),
// -32, -42 or an expansion status.
void fexpname(std::string_view name, char* result, std::size_t len, int& status);
// The same on a NUL-terminated text in place; -44 for an unresolved '?'.
int expand_file_name(char* text, std::size_t size);
// Searches name (blank-padded, len bytes, in and out) in each directory of
// the path list. status: 0, -21 (name of the first directory), -32, -41, -42.
void search_path_list(std::string_view list, char* name, std::size_t len, int& status);

// 0 when the expanded name exists, -21 when not, -32 for a name of 128
// characters or more (or the expansion's status).
void fexist(std::string_view name, int& status);
// True when a listing of the name (a pattern) holds at least one name.
bool file_exists(std::string_view name);

// Directory listing of a pattern "dir/namepattern" (or a bare pattern in
// the current directory); names are kept in byte order, with the directory
// prefixed when it is not ".".
struct Listing;
Listing* dir_list(std::string_view pattern);
int dir_list_count(const Listing* list);
// Next name, or null at the end; the text stays valid until the listing is freed.
const char* dir_list_next(Listing* list);
int dir_list_free(Listing* list);

// '*' any run, '?' one character; letters of either case match when exact
// is false. The early programs' form ('#' digit runs, no backtracking)
// applies in their revisions.
bool wildcard_match(const char* pattern, const char* name, bool exact);

// Listing handles for blank-padded callers (0 when closed).
using ListHandle = std::intptr_t;
void flistopen(ListHandle& handle, std::string_view pattern, int& status);
void flistcount(ListHandle handle, int& count, int& status);
void flistnext(ListHandle& handle, char* name, std::size_t len, int& status);
void flistclose(ListHandle& handle, int& status);

bool is_directory(std::string_view path);
bool is_directory_raw(std::string_view path);
// Each run of '/' and '\' becomes one '/'.
std::string normalize_separators(std::string_view path);
// 0 when the directory exists afterwards, else -1.
int make_directory(std::string_view path);
int make_directory_raw(std::string_view path);
// Creates the directory and every missing parent: 0, or -1.
int make_path(std::string_view path);
// Last component of the current working directory.
std::string current_dir_name();
// Copies the name without trailing blanks; -32 when it has a directory part.
void fchkname(std::string_view name, int& status);

// Moves source to target in one rename (the target is replaced): 0, or -1.
int jtmove(std::string_view source, std::string_view target);

// Name of an existing file: the exact name when it exists, else the first
// entry of its directory (byte order) equal to it ignoring case.
std::optional<std::string> resolve_existing(std::string_view path);
// fopen of the resolved name of an existing file (modes "r", "rb", "r+", "r+b").
std::FILE* open_existing(std::string_view path, const char* mode);
// open(2) of the resolved name of an existing file; -1 when there is none.
int open_existing_fd(std::string_view path, int flags);

}  // namespace support
