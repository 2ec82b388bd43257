// Axis and view files: the text files that hold a frame's matrix and its
// inverse (an axis file, 32 reals) and a view (the same and three pairs of
// reals, 38 reals); and the table of data-file types that names them and
// the other files of a work zone from a stem.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace support {

// 32 reals (matrix, inverse). 0; -21 missing; -25 open or read failure;
// -26 write failure.
int read_axis_file(std::string_view path, float* mi);
int write_axis_file(std::string_view path, const float* mi);
// 38 reals: matrix, inverse, three pairs.
int read_view_file(std::string_view path, float* v);
int write_view_file(std::string_view path, const float* v);
int read_axis(std::string_view stem, float* mi);
int write_axis(std::string_view stem, const float* mi);
int read_view(std::string_view stem, float* v);
int write_view(std::string_view stem, const float* v);

std::string file_type_pattern(int type);
std::string file_type_extension(int type);
// 0 or an expansion status; -42 too long. out is NUL-terminated.
int file_type_name(char* out, int type, std::string_view stem, std::size_t size);

// The axis part of an open axis file, in its form of 4 + 4 rows of four
// reals or, failing that, the older form of 3 + 3 rows of three reals (the
// rest from the identity). false when neither reads.
bool read_axis_lines_any_form(std::FILE* f, float* mi);

}  // namespace support
