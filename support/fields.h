// Fixed-width text fields for reals and integers with the system's own
// rounding, and the number forms of free-form writing.
#pragma once

#include <cstdint>
#include <string>

namespace support {

// A real in a field w wide with d decimals. The value is taken to 17
// significant digits, then rounded half-up (in magnitude) to the digits the
// field shows, at most 7 significant digits for a single-precision value and
// 16 for a double; no zero before the point, no plus sign, no minus sign when
// every shown digit is zero; w asterisks when the text does not fit.
std::string field_real(float value, int w, int d);
std::string field_double(double value, int w, int d);
// The same text without the width (never asterisks).
std::string real_text(double value, int d, int max_digits);

// An integer in a field w wide; w asterisks when it does not fit.
std::string field_int(std::int64_t value, int w);

// Free-form number forms (without their field): 6 decimals in fixed point
// when 1 <= |x| < 10000000, else d.ddddddE+xx; doubles with 15 decimals and
// a three-digit exponent.
std::string free_real_text(float value);
std::string free_double_text(double value);

}  // namespace support
