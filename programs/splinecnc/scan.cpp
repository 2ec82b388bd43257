/*
 * Converts characters, integers, doubles and words from a bounded text that needs no closing NUL.
 * The pointer forms work on a local position and store it back into p only after a success, so a
 * caller can try another conversion at the same place. Numbers and words may follow white space,
 * while scanChar takes the very next character. The string_view forms convert the start of a text
 * and ignore whatever follows the number.
 */
#include "programs/splinecnc/scan.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace splinecnc {

namespace {

const char* skipSpace(const char* p, const char* end) {
  while (p < end && isScanSpace(*p)) ++p;
  return p;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// strtod on a NUL-terminated copy of the rest of the text, for the forms
// from_chars does not take (hexadecimal, out of range); rare, so the copy
// may take the whole rest, and a number of any length is read whole.
bool strtodFallback(const char*& p, const char* end, double& v) {
  std::string buf(p, end);
  char* stop = nullptr;
  double r = std::strtod(buf.c_str(), &stop);
  // Nothing was converted, so v and p keep their values.
  if (stop == buf.c_str()) return false;
  v = r;
  p += stop - buf.c_str();
  return true;
}

}  // namespace

bool scanChar(const char*& p, const char* end, char& c) {
  if (p >= end) return false;
  c = *p++;
  return true;
}

bool scanInt(const char*& p, const char* end, int& v) {
  const char* q = skipSpace(p, end);
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  if (q >= end || !isDigit(*q)) return false;
  long long value = 0;
  while (q < end && isDigit(*q)) {
    // Digits are no longer added once value has passed INT_MAX + 1, so a long number cannot
    // overflow long long, yet its digits are still consumed. 99999999999 stops growing after ten
    // digits and is cut to INT_MAX below.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*q - '0');
    ++q;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  v = static_cast<int>(value);
  p = q;
  return true;
}

bool scanDouble(const char*& p, const char* end, double& v) {
  const char* q = skipSpace(p, end);
  const char* start = q;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  // from_chars accepts a minus of its own, so without this test "--5" would be read as a number.
  if (q >= end || *q == '+' || *q == '-') return false;
  // from_chars would read "0x1F" as 0 and stop at the x; strtod takes the whole form, starting
  // again from the sign.
  if (end - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
    if (!strtodFallback(start, end, v)) return false;
    p = start;
    return true;
  }
  double value = 0.0;
  auto [stop, ec] = std::from_chars(q, end, value, std::chars_format::general);
  // from_chars leaves value unset here, whereas strtod returns infinity or a value near zero.
  if (ec == std::errc::result_out_of_range) {
    if (!strtodFallback(start, end, v)) return false;
    p = start;
    return true;
  }
  if (ec != std::errc()) return false;
  v = negative ? -value : value;
  p = stop;
  return true;
}

bool scanWord(const char*& p, const char* end, std::string& word) {
  const char* q = skipSpace(p, end);
  const char* start = q;
  while (q < end && !isScanSpace(*q)) ++q;
  if (q == start) return false;
  word.assign(start, q);
  p = q;
  return true;
}

bool scanInt(std::string_view text, int& v) {
  const char* p = text.data();
  return scanInt(p, p + text.size(), v);
}

bool scanDouble(std::string_view text, double& v) {
  const char* p = text.data();
  return scanDouble(p, p + text.size(), v);
}

}  // namespace splinecnc
