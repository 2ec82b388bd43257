// Result files (.res): a header line (F10.2, I10) and one line per point
// (3F10.3 and I6; 2 decimals when z >= 90000 or a coordinate <= -10000),
// CR LF ends, written and read on a file unit of the calculators.
#pragma once

#include <string>
#include <string_view>

namespace partmodel {

constexpr int MOVE_RAPID = -1001;
constexpr int MOVE_LINK = -1002;
constexpr int MOVE_CUT = -1003;
constexpr int MOVE_SEPARATOR = -1004;

// The lines as written, without their CR LF.
std::string res_header_line(float r, int i);
std::string res_point_line(float x, float y, float z, int code);

// Creates the result file on the unit and writes its header; a file that
// cannot be created or written stops the program.
void crfres(int unit, std::string_view name, float r, int i);
void crores(int n, int unit, float r, int i);
// Writes one point record; a failed write stops the program.
void ecores(int unit, float x, float y, float z, int code);

// Opens a result file for reading and reads its header; r = -1, i = -1 when
// it cannot be opened or read.
void oufres(int unit, std::string_view name, float& r, int& i);
void ouores(int n, int unit, float& r, int& i);
// The next point record; end = 1 at the end of the file or on a read error.
void lecres(int unit, float& x, float& y, float& z, int& code, int& end);

}  // namespace partmodel
