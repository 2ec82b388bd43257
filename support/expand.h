// Name expansion: $VAR, $(VAR), ${VAR} take the value of a configuration
// variable, ?PATH, ?(PATH), ?{PATH} the value of a path variable; $$ and ??
// stand for one '$' or '?'. Values are expanded again (with a depth limit);
// undefined names get the QRLNULL substitute. The path forms then normalise
// the separators: every run of '/' and '\' becomes one '/', and "/./" is
// dropped. Also the deletion of a file by its expanded name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// Nesting depth of value expansion beyond which ERR_SYNTAX is given.
constexpr int EXPAND_MAX_DEPTH = 32;

// Blank-padded buffer of len bytes: the text is the buffer without trailing
// whitespace; the result (at most len - 1 characters) is written back,
// blank-padded. status: 0, -31, -32, -41, -43.
void expchaine(char* buf, int& status, std::size_t len);
// The same followed by separator normalisation (when the status is 0 or -43).
void exppath(char* buf, int& status, std::size_t len);

// NUL-terminated text in a buffer of size bytes, rewritten in place.
int expchaine_c(char* text, std::size_t size);
// -42 when the text has size - 1 characters or more.
int exppath_c(char* text, std::size_t size);
// The same on a std::string, with size as the buffer size it stands for.
int expchaine_c(std::string& text, std::size_t size);
int exppath_c(std::string& text, std::size_t size);

// Source text and a separate blank-padded result buffer of len bytes.
void fexpchaine(std::string_view text, char* result, std::size_t len, int& status);
void fexppath(std::string_view text, char* result, std::size_t len, int& status);

// Rewrites each run of '/' and '\' as one '/', skipping "/./" within a run.
std::string normalize_path(std::string_view text);

// Deletes the file named by the expanded name. status: 0, -21, or -43 when
// an undefined name was substituted.
void wfbdel(std::string_view name, int& status);

int min_int(int a, int b);

}  // namespace support
