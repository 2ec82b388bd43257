// Names of the tool-path files of the work zone: outil<N> with the number
// text of N (N for N < 10000, "N mod 10000.N div 10000" from 10000 on, empty
// for 0, the current tool path), and the number read back from a name.
#pragma once

#include <string_view>

namespace support {

// One of five rotating buffers.
const char* crenom_numtext(int n);
// "outil%s%s" with the number text and the suffix (may be null); static buffer.
const char* crenom_file(int n, const char* suffix);
// "$QRLZONE/<file>" (N other than 0) or "$TMP/<file>" (N = 0), expanded;
// static buffer.
const char* crenom_path(int n, const char* suffix);
// N read back from a tool-path file name: outil12.3.res gives 30012.
int crenom_number(std::string_view path);

}  // namespace support
