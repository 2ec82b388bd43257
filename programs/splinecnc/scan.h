// Field conversions over a bounded text with the semantics of the scanf
// conversions %c, %d, %lf and %s: each skips leading white space (but %c),
// advances p past what it converted and leaves p alone on failure.
#pragma once

#include <string>
#include <string_view>

namespace splinecnc {

bool scanChar(const char*& p, const char* end, char& c);
bool scanInt(const char*& p, const char* end, int& v);
bool scanDouble(const char*& p, const char* end, double& v);
bool scanWord(const char*& p, const char* end, std::string& word);

// Whole-text forms, as sscanf(text, "%d") and sscanf(text, "%lf").
bool scanInt(std::string_view text, int& v);
bool scanDouble(std::string_view text, double& v);

inline bool isScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace splinecnc
