/*
 * Reads and writes text files holding two 4 by 4 matrices, optionally followed by pairs of reals,
 * and builds file names from numeric type codes. The stem versions go through by_stem, which has
 * file_type_name put the stem into the type's pattern and then calls the path version. Both
 * matrices and the pairs share one float array: elements 0 to 15, 16 to 31, and from 32 on.
 * Functions that return a status give 0 for success, and a failed read may leave the array partly
 * filled.
 */
#include "support/axisfiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/expand.h"
#include "support/files.h"
#include "support/matrices.h"
#include "support/messages.h"
#include "support/revision.h"
#include "support/status.h"

namespace support {

namespace {

// Reals of one line: at least want of them, the first want stored.
bool parse_reals(const char* line, int want, float* out) {
    // strtod skips leading blanks and stops after each number, so p walks along the line. Text
    // after the last wanted number is ignored.
    const char* p = line;
    for (int i = 0; i < want; ++i) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) return false;
        out[i] = static_cast<float>(v);
        p = end;
    }
    return true;
}

// Next line of at most 127 characters; false at end of file.
bool next_line(std::FILE* f, char* buf) { return std::fgets(buf, 128, f) != nullptr; }

// Rows of a matrix: count lines of n reals each; row i gives elements
// i, i+4, i+8 (and i+12 when n is 4).
bool read_rows(std::FILE* f, int n, float* m) {
    char line[128];
    for (int i = 0; i < n; ++i) {
        float v[4];
        if (!next_line(f, line) || !parse_reals(line, n, v)) return false;
        // The file is row by row, the array column by column: with n = 4, the third real of the
        // second line goes to m[4 * 2 + 1] = m[9]. With n = 3 the fourth row and column are left
        // as they were.
        for (int c = 0; c < n; ++c) m[4 * c + i] = v[c];
    }
    return true;
}

// Axis part of a file (line 1 skipped, 4 + 4 rows of four reals); pairs
// lines of two reals follow when pairs > 0. Reads from the start.
bool read_axis_lines(std::FILE* f, float* mi, int pairs) {
    char line[128];
    if (!next_line(f, line)) return false;
    if (!read_rows(f, 4, mi) || !read_rows(f, 4, mi + 16)) return false;
    for (int i = 0; i < pairs; ++i) {
        // Pairs land right behind the matrices: the third one fills elements 36 and 37.
        if (!next_line(f, line) || !parse_reals(line, 2, mi + 32 + 2 * i)) return false;
    }
    return true;
}

// Older form: 3 + 3 rows of three reals, the rest from the identity.
bool read_old_axis_lines(std::FILE* f, float* mi) {
    char line[128];
    // An earlier attempt at the newer form has already consumed lines and may have stored values,
    // so the stream goes back to its start and both matrices are reset.
    std::rewind(f);
    matrix_identity(mi);
    matrix_identity(mi + 16);
    if (!next_line(f, line)) return false;
    return read_rows(f, 3, mi) && read_rows(f, 3, mi + 16);
}

// Tells a missing file (ERR_NOFILE) from one that cannot be opened or parsed (ERR_READ). Accepts
// the four-row form only.
int read_axis_like(std::string_view path, float* v, int pairs) {
    std::string p(path);
    if (!file_exists(p)) return ERR_NOFILE;
    std::FILE* f = open_existing(p, "r");
    if (!f) return ERR_READ;
    bool ok = read_axis_lines(f, v, pairs);
    std::fclose(f);
    return ok ? 0 : ERR_READ;
}

// Six decimals are written, so a value such as 0.0000001 comes back as 0. Output stops at the
// first failed print, and what was already written stays in the file.
int write_axis_like(std::string_view path, const float* v, int pairs) {
    std::string p(path);
    std::FILE* f = std::fopen(p.c_str(), "w");
    if (!f) return ERR_WRITE;
    float id[16];
    matrix_identity(id);
    // The first line is 0 when the first matrix is the identity, else 1. The readers here skip it.
    bool ok = std::fprintf(f, "  %1d\n", matrix_equal(id, v) ? 0 : 1) > 0;
    for (int m = 0; m < 2 && ok; ++m) {
        const float* a = v + 16 * m;
        for (int i = 0; i < 4 && ok; ++i)
            ok = std::fprintf(f, "  %f  %f  %f  %f\n", a[i], a[i + 4], a[i + 8], a[i + 12]) > 0;
    }
    for (int i = 0; i < pairs && ok; ++i) ok = std::fprintf(f, "  %f  %f\n", v[32 + 2 * i], v[33 + 2 * i]) > 0;
    // Buffered text may reach the disk only at closing, so a failure there counts as a failed
    // write.
    if (std::fclose(f) != 0) ok = false;
    return ok ? 0 : ERR_WRITE;
}

// The file of the type named by the stem, handed to op; the naming status
// when it cannot be named.
template <typename Op>
int by_stem(int type, std::string_view stem, Op op) {
    char buf[256];
    int r = file_type_name(buf, type, stem, sizeof buf);
    return r != 0 ? r : op(std::string_view(buf));
}

}  // namespace

bool read_axis_lines_any_form(std::FILE* f, float* mi) {
    return read_axis_lines(f, mi, 0) || read_old_axis_lines(f, mi);
}

// mi needs room for 32 floats.
int read_axis_file(std::string_view path, float* mi) { return read_axis_like(path, mi, 0); }
int write_axis_file(std::string_view path, const float* mi) { return write_axis_like(path, mi, 0); }
// A view adds three pairs to the two matrices, so v needs room for 38 floats.
int read_view_file(std::string_view path, float* v) { return read_axis_like(path, v, 3); }
int write_view_file(std::string_view path, const float* v) { return write_axis_like(path, v, 3); }

int read_axis(std::string_view stem, float* mi) {
    return by_stem(105, stem, [&](std::string_view p) { return read_axis_file(p, mi); });
}
int write_axis(std::string_view stem, const float* mi) {
    return by_stem(105, stem, [&](std::string_view p) { return write_axis_file(p, mi); });
}
int read_view(std::string_view stem, float* v) {
    return by_stem(101, stem, [&](std::string_view p) { return read_view_file(p, v); });
}
int write_view(std::string_view stem, const float* v) {
    return by_stem(101, stem, [&](std::string_view p) { return write_view_file(p, v); });
}

namespace {

// A type's code, the key under which a message may override its pattern, and the built-in pattern
// used otherwise.
struct FileType {
    int code;
    const char* key;
    const char* pattern;
};

const FileType kFileTypes[] = {
    {101, "VIEW", "$QRLZONE/$QRLDATA/*.trn"},
    {102, "POINTS", "$QRLZONE/$QRLDATA/*.pnt"},
    {103, "CURVES", "$QRLZONE/$QRLDATA/*.crv"},
    {104, "LIMITS", "$QRLZONE/$QRLDATA/*.ccv"},
    {105, "AXIS_SYSTEM", "$QRLDATA/*.ref"},
    {106, "LEVELS", "$QRLZONE/$QRLDATA/*.lev"},
    {1010, "TOOLPATH", "$QRLZONE/*.res"},
    {1011, "EDITED_TOOLPATH", "$QRLZONE/*.edt"},
    {1012, "TOOL_PARAMETERS", "$QRLZONE/*.par"},
    {1013, "TOOL_LIMITS_NAME", "$QRLZONE/*.nom"},
    {1014, "TOOL_Z_MAX", "$QRLZONE/*.zma"},
    {1015, "TOOL_LIMITS", "$QRLZONE/*.lim"},
    {1016, "TOOL_VIEW", "$QRLZONE/*.mul"},
    {1017, "TOOL_DRILL_POINTS", "$QRLZONE/*.per"},
    {1018, "TOOL_LEVELS", "$QRLZONE/*.niv"},
    {1019, "TOOL_MACHINED_CURVE", "$QRLZONE/*.cur"},
    {1020, "PART", "$QRLZONE/basepart.bas"},
    {1021, "SURFACES", "$QRLZONE/baseface.bas"},
    {1022, "QUARLO_AXIS_SYSTEM", "$QRLZONE/transfo.dat"},
    {1023, "RESTMAT_CONTOUR", "$QRLZONE/restlim.res"},
    {1024, "RESTMAT_GRID", "$QRLZONE/restmat.res"},
    {1025, "STOCK", "$QRLZONE/stock.res"},
    {1026, "HOLDER", "$QRLZONE/*.hld"},
};

const FileType* find_type(int code) {
    // Under these three revisions the code counts as unknown, so file_type_pattern answers "*" for
    // it.
    if (code == 1026) {
        Revision r = revision();
        if (r == Revision::drapeline || r == Revision::passlink31 || r == Revision::passlink30) return nullptr;
    }
    for (const auto& t : kFileTypes)
        if (t.code == code) return &t;
    return nullptr;
}

}  // namespace

std::string file_type_pattern(int type) {
    const FileType* t = find_type(type);
    if (!t) return "*";
    const char* v = message_lookup("QUARLO files names", t->key);
    // An empty override is treated like an absent one.
    if (v && *v) return v;
    return t->pattern;
}

std::string file_type_extension(int type) {
    std::string p = file_type_pattern(type);
    // The last dot decides: "$QRLZONE/basepart.bas" gives "bas". A pattern without a dot is
    // returned whole, so an unknown type gives "*".
    std::size_t dot = p.rfind('.');
    return dot == std::string::npos ? p : p.substr(dot + 1);
}

// Puts the stem in place of the first star. With an empty stem the star stays, and a pattern
// without one, such as that of type 1020, ignores the stem. For an unknown type the pattern "*"
// turns into the stem itself.
int file_type_name(char* out, int type, std::string_view stem, std::size_t size) {
    if (size == 0) return ERR_TOOLONG;
    std::string pattern = file_type_pattern(type);
    if (pattern.size() > size - 1) {
        out[0] = '\0';
        return ERR_TOOLONG;
    }
    std::string text;
    std::size_t star = pattern.find('*');
    if (!stem.empty() && star != std::string::npos) {
        if (stem.size() + pattern.size() > size) {
            std::size_t n = std::min(stem.size(), size - 1);
            std::memcpy(out, stem.data(), n);
            out[n] = '\0';
            return ERR_TOOLONG;
        }
        text = pattern.substr(0, star) + std::string(stem) + pattern.substr(star + 1);
    } else {
        text = pattern;
    }
    if (text.size() > size - 1) text.resize(size - 1);
    std::memcpy(out, text.c_str(), text.size() + 1);
    // exppath_c gets the finished name in the caller's buffer, and its result becomes the status
    // returned.
    return exppath_c(out, size);
}

}  // namespace support
