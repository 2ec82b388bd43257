#include "support/frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/diag.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

constexpr std::size_t FRAME_NAME_MAX = 127;

struct FrameSlot {
    std::string name;
    int flags = 0;
    float matrix[16] = {};
    float inverse[16] = {};
    float combined[16] = {};
    float combined_inverse[16] = {};
};

FrameSlot g_slots[FRAME_COUNT];
bool g_initialised = false;

void set_identity_slot(FrameSlot& s) {
    matrix_identity(s.matrix);
    matrix_identity(s.inverse);
    matrix_identity(s.combined);
    matrix_identity(s.combined_inverse);
}

// An identity frame, loaded.
void set_identity_loaded(FrameSlot& s) {
    set_identity_slot(s);
    s.flags = FRAME_DEFINED | FRAME_LOADED | FRAME_IDENTITY;
}

// mi: matrix then inverse.
void store_matrices(FrameSlot& s, const float* mi) {
    std::memcpy(s.matrix, mi, sizeof s.matrix);
    std::memcpy(s.inverse, mi + 16, sizeof s.inverse);
    float id[16];
    matrix_identity(id);
    s.flags = FRAME_DEFINED | FRAME_LOADED | (matrix_equal(s.matrix, id) ? FRAME_IDENTITY : 0);
}

void init_slots() {
    for (auto& s : g_slots) s = FrameSlot{};
    set_identity_loaded(g_slots[0]);
    g_slots[0].name = "CAD";
    set_identity_slot(g_slots[1]);
    g_slots[1].name = "MACHINE";
    g_slots[1].flags = FRAME_DEFINED | FRAME_IDENTITY;
    set_identity_slot(g_slots[2]);
    g_slots[2].name = "CALCUL";
    g_slots[2].flags = FRAME_DEFINED;
    g_initialised = true;
}

FrameSlot* slots() {
    if (!g_initialised) init_slots();
    return g_slots;
}

bool loaded(const FrameSlot& s) { return (s.flags & FRAME_LOADED) != 0; }

// Reals of one line: at least want of them, the first want stored.
bool parse_reals(const char* line, int want, float* out) {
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
        if (!next_line(f, line) || !parse_reals(line, 2, mi + 32 + 2 * i)) return false;
    }
    return true;
}

// Older form: 3 + 3 rows of three reals, the rest from the identity.
bool read_old_axis_lines(std::FILE* f, float* mi) {
    char line[128];
    std::rewind(f);
    matrix_identity(mi);
    matrix_identity(mi + 16);
    if (!next_line(f, line)) return false;
    return read_rows(f, 3, mi) && read_rows(f, 3, mi + 16);
}

// Reads an axis file for a frame: -1 on any failure (with the warnings).
int load_axis_for_frame(const std::string& path, float* mi) {
    if (!file_exists(path)) return -1;
    std::FILE* f = open_existing(path, "r");
    if (!f) {
        warning("cannot open %s", path.c_str());
        return -1;
    }
    float tmp[32];
    bool ok = read_axis_lines(f, tmp, 0);
    if (!ok) ok = read_old_axis_lines(f, tmp);
    std::fclose(f);
    if (!ok) {
        warning("read error %s", path.c_str());
        return -1;
    }
    std::memcpy(mi, tmp, sizeof tmp);
    return 0;
}

// Slot s from an axis file: -1, and the slot no longer loaded, on failure.
int define_from_file(FrameSlot& s, const std::string& path) {
    float mi[32];
    if (load_axis_for_frame(path, mi) != 0) {
        s.flags &= ~FRAME_LOADED;
        return -1;
    }
    store_matrices(s, mi);
    return 0;
}

std::string expanded_type_name(int type) {
    char buf[128];
    file_type_name(buf, type, "", sizeof buf);
    return buf;
}

void combine_one(FrameSlot& s, const FrameSlot& calc) {
    matrix_product(s.matrix, calc.inverse, s.combined);
    matrix_product(calc.matrix, s.inverse, s.combined_inverse);
    float id[16];
    matrix_identity(id);
    if (matrix_equal(s.combined, id)) {
        s.flags |= FRAME_COMBINED_IDENTITY;
    } else {
        s.flags &= ~FRAME_COMBINED_IDENTITY;
    }
}

void ensure_machine() {
    FrameSlot* sl = slots();
    if (loaded(sl[1])) return;
    std::string path = expanded_type_name(1022);
    if (file_exists(path)) {
        frame_define(FRAME_MACHINE, path);
    } else {
        set_identity_loaded(sl[1]);
        sl[1].name = path.substr(0, FRAME_NAME_MAX);
    }
}

void combine(int s) {
    FrameSlot* sl = slots();
    if (s != 1) ensure_machine();
    const FrameSlot& calc = sl[2];
    if (s == 2) {
        for (int i = FRAME_COUNT - 1; i >= 0; --i) {
            if ((sl[i].flags & FRAME_DEFINED) && loaded(sl[i])) combine_one(sl[i], calc);
        }
    } else if (loaded(calc)) {
        combine_one(sl[s], calc);
    }
}

bool bad_frame(int k) { return k < 1 || k > FRAME_COUNT; }

// Frame and CALCUL loaded.
bool usable(int k) {
    FrameSlot* sl = slots();
    return loaded(sl[k - 1]) && loaded(sl[2]);
}

enum class Dir { to_calcul, from_calcul };

const float* combined_matrix(const FrameSlot& s, Dir dir) {
    return dir == Dir::to_calcul ? s.combined : s.combined_inverse;
}

// Matrix that moves coordinates of frame k in the direction; null when
// there is nothing to do (status 0: the identity) or the frame cannot be
// used (status -1).
const float* moving_matrix(int k, Dir dir, int& status) {
    status = -1;
    if (bad_frame(k) || !usable(k)) return nullptr;
    status = 0;
    const FrameSlot& s = slots()[k - 1];
    if (s.flags & FRAME_COMBINED_IDENTITY) return nullptr;
    return combined_matrix(s, dir);
}

void move_in_place(float* p, const float* m, bool vector) {
    if (vector) {
        transform_vector(p, m, p);
    } else {
        transform_point(p, m, p);
    }
}

int transform_one(int k, float* p, Dir dir, bool vector) {
    int status = 0;
    const float* m = moving_matrix(k, dir, status);
    if (m && !(p[0] > 90000.0f)) move_in_place(p, m, vector);
    return status;
}

// Points (or vectors) whose x is 90000 or more are markers and stay.
int transform_many(int k, int n, float* p, Dir dir, bool vector) {
    int status = 0;
    const float* m = moving_matrix(k, dir, status);
    if (!m) return status;
    for (int i = 0; i < n; ++i) {
        float* q = p + 3 * i;
        if (!(q[0] >= 90000.0f)) move_in_place(q, m, vector);
    }
    return 0;
}

// Combined matrix of frame k, or the identity and -1 when it cannot be used.
int copy_combined(int k, Dir dir, float* out) {
    if (bad_frame(k)) return -1;
    if (!usable(k)) {
        matrix_identity(out);
        return -1;
    }
    matrix_copy(out, combined_matrix(slots()[k - 1], dir));
    return 0;
}

void scale_matrix(float* m, float x) {
    matrix_identity(m);
    m[0] = m[5] = m[10] = x;
}

}  // namespace

// ---- matrices ---------------------------------------------------------------

int matrix_identity(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return 0;
}

int matrix_copy(float* dst, const float* src) {
    std::memmove(dst, src, 16 * sizeof(float));
    return 0;
}

int matrix_product(const float* a, const float* b, float* c) {
    float t[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
            t[4 * i + j] = s;
        }
    }
    std::memcpy(c, t, sizeof t);
    return 0;
}

int matrix_inverse(const float* m, float* result) {
    // Cofactor of element (r, c): signed determinant of the 3x3 minor.
    auto at = [m](int r, int c) { return static_cast<double>(m[4 * c + r]); };
    double adj[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            int rows[3], cols[3];
            for (int i = 0, n = 0; i < 4; ++i)
                if (i != r) rows[n++] = i;
            for (int i = 0, n = 0; i < 4; ++i)
                if (i != c) cols[n++] = i;
            double d = at(rows[0], cols[0]) * (at(rows[1], cols[1]) * at(rows[2], cols[2]) -
                                               at(rows[1], cols[2]) * at(rows[2], cols[1])) -
                       at(rows[0], cols[1]) * (at(rows[1], cols[0]) * at(rows[2], cols[2]) -
                                               at(rows[1], cols[2]) * at(rows[2], cols[0])) +
                       at(rows[0], cols[2]) * (at(rows[1], cols[0]) * at(rows[2], cols[1]) -
                                               at(rows[1], cols[1]) * at(rows[2], cols[0]));
            if ((r + c) % 2) d = -d;
            // The adjugate is the transpose: cofactor (r, c) goes to (c, r).
            adj[4 * r + c] = d;
        }
    }
    // For an affine matrix the last diagonal element of the adjugate is the
    // determinant.
    double det = adj[15];
    if (det == 0.0 || !std::isfinite(det)) return -1;
    float out[16];
    for (int i = 0; i < 16; ++i) {
        double v = adj[i] / det;
        if (!std::isfinite(v)) return -1;
        out[i] = static_cast<float>(v);
    }
    std::memcpy(result, out, sizeof out);
    return 0;
}

int nearly_equal(double a, double b) {
    double fa = std::fabs(a);
    if (fa >= 1e-6) return std::fabs(a - b) < fa * 1e-6 ? 1 : 0;
    return std::fabs(b) < 1e-6 ? 1 : 0;
}

int matrix_equal(const float* a, const float* b) {
    if (!a || !b) return 0;
    for (int i = 0; i < 16; ++i)
        if (!nearly_equal(a[i], b[i])) return 0;
    return 1;
}

int points_equal(const float* p, const float* q) {
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(p[i] - q[i]) < 1e-6f)) return 0;
    return 1;
}

int boxes_equal(const float* a, const float* b) {
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(a[i] - b[i]) < 1e-6f)) return 0;
    return 1;
}

int matrix_from_angles(float* m, double a, double b, double c) {
    float rx[16], ry[16], rz[16];
    matrix_identity(rx);
    matrix_identity(ry);
    matrix_identity(rz);
    // Element (row, col) sits at 4 col + row.
    rx[5] = rx[10] = static_cast<float>(std::cos(a));
    rx[6] = static_cast<float>(std::sin(a));   // (2,1)
    rx[9] = static_cast<float>(-std::sin(a));  // (1,2)
    ry[0] = ry[10] = static_cast<float>(std::cos(b));
    ry[8] = static_cast<float>(std::sin(b));   // (0,2)
    ry[2] = static_cast<float>(-std::sin(b));  // (2,0)
    rz[0] = rz[5] = static_cast<float>(std::cos(c));
    rz[1] = static_cast<float>(std::sin(c));   // (1,0)
    rz[4] = static_cast<float>(-std::sin(c));  // (0,1)
    matrix_product(m, rx, m);
    matrix_product(m, ry, m);
    matrix_product(m, rz, m);
    return 0;
}

int matrix_angles(const float* m, double& a, double& b, double& c, int flag) {
    auto at = [m](int r, int col) { return static_cast<double>(m[4 * col + r]); };
    const double quarter = 0.785398163397448;
    const double three_quarters = 2.356194490192345;
    if (flag != 0) {
        a = std::atan2(at(2, 1), at(2, 2));
        double t = (std::fabs(a) <= quarter || std::fabs(a) >= three_quarters)
                       ? at(2, 2) / std::cos(a)
                       : at(2, 1) / std::sin(a);
        b = std::atan2(-at(2, 0), t);
        c = std::atan2(at(1, 0), at(0, 0));
    } else {
        a = std::atan2(-at(1, 2), at(2, 2));
        double t = (std::fabs(a) <= quarter || std::fabs(a) >= three_quarters)
                       ? at(2, 2) / std::cos(a)
                       : -at(1, 2) / std::sin(a);
        b = std::atan2(at(0, 2), t);
        c = std::atan2(-at(0, 1), at(0, 0));
    }
    return 0;
}

int transform_point(const float* in, const float* m, float* out) {
    float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    return 0;
}

int transform_vector(const float* in, const float* m, float* out) {
    float x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[2] * x + m[6] * y + m[10] * z;
    return 0;
}

int transform_box(const float* in, const float* m, float* out) {
    float corner[3] = {in[0], in[2], in[4]};
    float edges[3][3] = {{in[1] - in[0], 0, 0}, {0, in[3] - in[2], 0}, {0, 0, in[5] - in[4]}};
    transform_point(corner, m, corner);
    for (auto& e : edges) transform_vector(e, m, e);
    float box[6];
    for (int axis = 0; axis < 3; ++axis) {
        float lo = corner[axis], hi = corner[axis];
        for (auto& e : edges) {
            if (e[axis] < 0) {
                lo += e[axis];
            } else {
                hi += e[axis];
            }
        }
        box[2 * axis] = lo;
        box[2 * axis + 1] = hi;
    }
    std::memcpy(out, box, sizeof box);
    return 0;
}

int point_add(float* p, const float* q) {
    for (int i = 0; i < 3; ++i) p[i] += q[i];
    return 0;
}

int point_sub(float* p, const float* q) {
    for (int i = 0; i < 3; ++i) p[i] -= q[i];
    return 0;
}

// ---- frames -------------------------------------------------------------------

int frame_define(int k, std::string_view name) {
    if (bad_frame(k)) return -1;
    FrameSlot* sl = slots();
    FrameSlot& s = sl[k - 1];
    if (name == "CAO" || name == "CAD") {
        set_identity_loaded(s);
        s.name = std::string(name);
    } else if (name == "MACHINE") {
        std::string path = expanded_type_name(1022);
        if (file_exists(path)) {
            if (define_from_file(s, path) != 0) return -1;
        } else {
            set_identity_loaded(s);
        }
        s.name = "MACHINE";
    } else if (define_from_file(s, std::string(name)) != 0) {
        return -1;
    }
    combine(k - 1);
    return 0;
}

int frame_define_scaled(int k, double scale, std::string_view name) {
    int r = frame_define(k, name);
    if (r != 0) return r;
    ensure_machine();
    FrameSlot& s = slots()[k - 1];
    float sm[16];
    scale_matrix(sm, static_cast<float>(scale));
    matrix_product(s.inverse, sm, s.inverse);
    scale_matrix(sm, static_cast<float>(1.0 / scale));
    matrix_product(sm, s.matrix, s.matrix);
    combine(k - 1);
    return 0;
}

int frame_define_matrix(int k, const float* mi) {
    if (bad_frame(k)) return -1;
    store_matrices(slots()[k - 1], mi);
    combine(k - 1);
    return 0;
}

int frame_matrix(int k, float* out) { return copy_combined(k, Dir::to_calcul, out); }
int frame_inverse(int k, float* out) { return copy_combined(k, Dir::from_calcul, out); }

int frame_point_to_calcul(int k, float* p) { return transform_one(k, p, Dir::to_calcul, false); }
int frame_point_from_calcul(int k, float* p) { return transform_one(k, p, Dir::from_calcul, false); }
int frame_vector_to_calcul(int k, float* v) { return transform_one(k, v, Dir::to_calcul, true); }
int frame_vector_from_calcul(int k, float* v) { return transform_one(k, v, Dir::from_calcul, true); }
int frame_points_to_calcul(int k, std::int16_t n, float* p) {
    return transform_many(k, n, p, Dir::to_calcul, false);
}
int frame_points_from_calcul(int k, std::int16_t n, float* p) {
    return transform_many(k, n, p, Dir::from_calcul, false);
}
int frame_vectors_to_calcul(int k, std::int16_t n, float* v) {
    return transform_many(k, n, v, Dir::to_calcul, true);
}
int frame_vectors_from_calcul(int k, std::int16_t n, float* v) {
    return transform_many(k, n, v, Dir::from_calcul, true);
}

int frame_flags(int k) { return bad_frame(k) ? 0 : slots()[k - 1].flags; }
std::string frame_name(int k) { return bad_frame(k) ? std::string() : slots()[k - 1].name; }
void frames_reset_for_tests() { init_slots(); }

// ---- blank-padded entries -------------------------------------------------------

// The array entries take the whole count: a 16-bit count would leave the
// points past 32767 untransformed.

namespace {

// Resolves k = 0 to the first free user frame; false when the entry is done.
bool prepare_define(int& k, std::string_view& name, int& status) {
    if (k == 1) return false;
    name = trim_arg(name);
    if (name.size() > FRAME_NAME_MAX) {
        status = ERR_TOOLONG;
        return false;
    }
    if (k == 0) {
        FrameSlot* sl = slots();
        k = 9;
        for (int i = 4; i <= 8; ++i) {
            if (!(sl[i - 1].flags & FRAME_DEFINED)) {
                k = i;
                break;
            }
        }
        if (k == 9) {
            status = -1;
            return false;
        }
    }
    return true;
}

}  // namespace

void repdef(int& k, std::string_view name, int& status) {
    if (!prepare_define(k, name, status)) return;
    status = frame_define(k, name);
}

void repdefe(int& k, float scale, std::string_view name, int& status) {
    if (!prepare_define(k, name, status)) return;
    status = frame_define_scaled(k, scale, name);
}

void repmat(int k, float* m, int& status) { status = frame_matrix(k, m); }
void repinv(int k, float* m, int& status) { status = frame_inverse(k, m); }

void repp2c(int k, const float* in, float* out, int& status) {
    std::memmove(out, in, 3 * sizeof(float));
    status = frame_point_to_calcul(k, out);
}
void repc2p(int k, const float* in, float* out, int& status) {
    std::memmove(out, in, 3 * sizeof(float));
    status = frame_point_from_calcul(k, out);
}
void repv2c(int k, const float* in, float* out, int& status) {
    std::memmove(out, in, 3 * sizeof(float));
    status = frame_vector_to_calcul(k, out);
}
void repc2v(int k, const float* in, float* out, int& status) {
    std::memmove(out, in, 3 * sizeof(float));
    status = frame_vector_from_calcul(k, out);
}
void repnp2c(int k, int n, const float* in, float* out, int& status) {
    if (n > 0) std::memmove(out, in, 3 * sizeof(float) * static_cast<std::size_t>(n));
    status = transform_many(k, n, out, Dir::to_calcul, false);
}
void repnc2p(int k, int n, const float* in, float* out, int& status) {
    if (n > 0) std::memmove(out, in, 3 * sizeof(float) * static_cast<std::size_t>(n));
    status = transform_many(k, n, out, Dir::from_calcul, false);
}
void repnv2c(int k, int n, const float* in, float* out, int& status) {
    if (n > 0) std::memmove(out, in, 3 * sizeof(float) * static_cast<std::size_t>(n));
    status = transform_many(k, n, out, Dir::to_calcul, true);
}
void repnc2v(int k, int n, const float* in, float* out, int& status) {
    if (n > 0) std::memmove(out, in, 3 * sizeof(float) * static_cast<std::size_t>(n));
    status = transform_many(k, n, out, Dir::from_calcul, true);
}

// ---- files -----------------------------------------------------------------------

namespace {

int read_axis_like(std::string_view path, float* v, int pairs) {
    std::string p(path);
    if (!file_exists(p)) return ERR_NOFILE;
    std::FILE* f = open_existing(p, "r");
    if (!f) return ERR_READ;
    bool ok = read_axis_lines(f, v, pairs);
    std::fclose(f);
    return ok ? 0 : ERR_READ;
}

int write_axis_like(std::string_view path, const float* v, int pairs) {
    std::string p(path);
    std::FILE* f = std::fopen(p.c_str(), "w");
    if (!f) return ERR_WRITE;
    float id[16];
    matrix_identity(id);
    bool ok = std::fprintf(f, "  %1d\n", matrix_equal(id, v) ? 0 : 1) > 0;
    for (int m = 0; m < 2 && ok; ++m) {
        const float* a = v + 16 * m;
        for (int i = 0; i < 4 && ok; ++i)
            ok = std::fprintf(f, "  %f  %f  %f  %f\n", a[i], a[i + 4], a[i + 8], a[i + 12]) > 0;
    }
    for (int i = 0; i < pairs && ok; ++i)
        ok = std::fprintf(f, "  %f  %f\n", v[32 + 2 * i], v[33 + 2 * i]) > 0;
    if (std::fclose(f) != 0) ok = false;
    return ok ? 0 : ERR_WRITE;
}

int stem_name(int type, std::string_view stem, std::string& out) {
    char buf[256];
    int r = file_type_name(buf, type, stem, sizeof buf);
    out = buf;
    return r;
}

}  // namespace

int read_axis_file(std::string_view path, float* mi) { return read_axis_like(path, mi, 0); }
int write_axis_file(std::string_view path, const float* mi) { return write_axis_like(path, mi, 0); }
int read_view_file(std::string_view path, float* v) { return read_axis_like(path, v, 3); }
int write_view_file(std::string_view path, const float* v) { return write_axis_like(path, v, 3); }

int read_axis(std::string_view stem, float* mi) {
    std::string p;
    int r = stem_name(105, stem, p);
    return r != 0 ? r : read_axis_file(p, mi);
}
int write_axis(std::string_view stem, const float* mi) {
    std::string p;
    int r = stem_name(105, stem, p);
    return r != 0 ? r : write_axis_file(p, mi);
}
int read_view(std::string_view stem, float* v) {
    std::string p;
    int r = stem_name(101, stem, p);
    return r != 0 ? r : read_view_file(p, v);
}
int write_view(std::string_view stem, const float* v) {
    std::string p;
    int r = stem_name(101, stem, p);
    return r != 0 ? r : write_view_file(p, v);
}

namespace {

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
    if (code == 1026) {
        Revision r = revision();
        if (r == Revision::drapeline || r == Revision::passlink31 || r == Revision::passlink30)
            return nullptr;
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
    if (v && *v) return v;
    return t->pattern;
}

std::string file_type_extension(int type) {
    std::string p = file_type_pattern(type);
    std::size_t dot = p.rfind('.');
    return dot == std::string::npos ? p : p.substr(dot + 1);
}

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
    return exppath_c(out, size);
}

}  // namespace support
