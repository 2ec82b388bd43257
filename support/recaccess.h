// Typed record access: moves typed values between the caller's variables and
// the current record of the current record-file unit, and whole records
// between the unit's buffer and the file.
//
// Value letters: L logical (1 byte), C character (1), W short (2), I integer
// (4), R real (4), D double (8), S string (length byte and characters,
// sequential records only). A sequential record carries its own descriptor,
// built while values are put (consecutive puts of one letter merge into one
// run "nnnX "); a direct record follows the file's descriptor, against which
// every put and get is checked. Record 0 of a direct file is 128 untyped bytes.
//
// Value-level calls act on the current unit and report a failure only through
// the unit's last status and its registered status variable; record-level
// calls end by giving the unit's last status to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/recunits.h"

namespace support {

// Record-level calls.
void fbwrite_next(int unit, int& status);
void fbwrite_direct(int unit, int n, int& status);
void fbread_next(int unit, int& status);
void fbread_direct(int unit, int n, int& status);
int fb_flush_record(fb_unit_record& u);

// Value-level puts and gets on the current unit. Logicals are 4-byte
// variables: true when the lowest bit is 1, got back as 1 or 0.
void fbputl(std::int32_t value);
void fbputc(char value);
void fbputw(std::int16_t value);
void fbputi(std::int32_t value);
void fbputr(float value);
void fbputd(double value);
void fbputnl(int n, const std::int32_t* values);
void fbputnw(int n, const std::int16_t* values);
void fbputni(int n, const std::int32_t* values);
void fbputnr(int n, const float* values);
void fbputnd(int n, const double* values);
// The whole declared length of the text as that many C values.
void fbputnc(std::string_view text);
// One S value; trailing bytes 0 to 32 are not stored.
void fbputs(std::string_view text);

void fbgetl(std::int32_t& value);
void fbgetc(char& value);
void fbgetw(std::int16_t& value);
void fbgeti(std::int32_t& value);
void fbgetr(float& value);
void fbgetd(double& value);
void fbgetnl(int n, std::int32_t* values);
void fbgetnw(int n, std::int16_t* values);
void fbgetni(int n, std::int32_t* values);
void fbgetnr(int n, float* values);
void fbgetnd(int n, double* values);
// Fills text[0..len) with len C values.
void fbgetnc(char* text, std::size_t len);
// One S value into a blank-padded text of declared length len.
void fbgets(char* text, std::size_t len);

// Takes the descriptor that opens the typed sequential record of len bytes
// in the unit's buffer and puts the cursor after its NUL; ERR_SYNTAX when it
// has no NUL or is longer than 63 characters.
int fb_take_descriptor(fb_unit_record& u, std::size_t len);

// Size in bytes of a value letter (0 for S and unknown letters).
int fb_letter_size(char letter);

// Parses the run at the descriptor's offset pos ("nnnX "); false when none
// is left or it is malformed.
bool fb_parse_run(const char* descriptor, int length, int pos, char& letter, int& count);

}  // namespace support
