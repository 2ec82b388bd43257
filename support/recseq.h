// Typed sequential records: reads and writes one whole typed record of a
// sequential record file by its number, from a layout text and a list of the
// caller's variables. The layout ("001C 002C 001S ") is turned into one run
// per item, never merged; the callers pass it already in descriptor form.
//
// A string written here is stored as its length byte and all of its
// characters; the length does not count trailing bytes of value 1 (padding
// that reserves room for a later, longer text replaced in place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace support {

// A value to write: its letter in the layout must match what it refers to
// (C a char; L or I a 32-bit integer; W a 16-bit integer; R float; D double;
// S a NUL-terminated text or a std::string).
struct RwIn {
    enum Kind : char { Char, Int32, Int16, Float, Double, Text } kind;
    const void* p;
    std::size_t size = 0;  // Text: length
    RwIn(const char& v) : kind(Char), p(&v) {}
    RwIn(const std::int32_t& v) : kind(Int32), p(&v) {}
    RwIn(const std::int16_t& v) : kind(Int16), p(&v) {}
    RwIn(const float& v) : kind(Float), p(&v) {}
    RwIn(const double& v) : kind(Double), p(&v) {}
    RwIn(const char* text);
    RwIn(const std::string& text) : kind(Text), p(text.data()), size(text.size()) {}
};

// A variable to read into. S reads into a buffer of size bytes (the text and
// its NUL) or into a std::string.
struct RwOut {
    enum Kind : char { Char, Int32, Int16, Float, Double, Text, String } kind;
    void* p;
    std::size_t size = 0;
    RwOut(char& v) : kind(Char), p(&v) {}
    RwOut(std::int32_t& v) : kind(Int32), p(&v) {}
    RwOut(std::int16_t& v) : kind(Int16), p(&v) {}
    RwOut(float& v) : kind(Float), p(&v) {}
    RwOut(double& v) : kind(Double), p(&v) {}
    RwOut(char* buf, std::size_t size) : kind(Text), p(buf), size(size) {}
    RwOut(std::string& s) : kind(String), p(&s) {}
};

// Builds the descriptor of a layout text (one run per item). 0, ERR_SYNTAX
// (an item without a letter) or ERR_TOOSMALL (13th run); failures are also
// reported through the current unit.
int rw_make_descriptor(std::string_view layout, std::string& descriptor);

void rw_seek(int unit, int n, int& status);
// The layout text must equal the record's stored descriptor (ERR_SYNTAX).
void rw_read(int unit, int n, std::string_view layout, int& status, std::initializer_list<RwOut> refs);
void rw_seek_end(int unit, int& status);
// n >= 1 replaces record n in place; n <= 0 appends and gives back the number.
void rw_write(int unit, int& n, std::string_view layout, int& status, std::initializer_list<RwIn> refs);
// Data length of record n less 3, or a status.
void rw_data_length(int unit, int n, int& length);

}  // namespace support
