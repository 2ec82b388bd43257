/*
 * Keeps eight coordinate frames in one static table and moves points and vectors between a frame
 * and CALCUL. Defining a frame fills its slot with a matrix and its inverse, then combine()
 * multiplies them with those of CALCUL, so a later transform applies one stored matrix. slots()
 * fills the table on first use, and MACHINE is loaded from its file when another frame is first
 * combined. Until CALCUL has been defined, the transforms return -1. The table is shared without a
 * lock, so calls must not overlap between threads.
 */
#include "support/frames.h"

#include <cstdio>
#include <cstring>

#include "support/diag.h"
#include "support/files.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

constexpr std::size_t FRAME_NAME_MAX = 127;

// matrix and inverse belong to the frame alone. The two combined matrices also depend on CALCUL
// and count while both slots have FRAME_LOADED, which usable() tests.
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
    // Assigning the flags whole also drops FRAME_COMBINED_IDENTITY, which stays off until
    // combine_one() has compared the new product.
    s.flags = FRAME_DEFINED | FRAME_LOADED | FRAME_IDENTITY;
}

// mi: matrix then inverse.
void store_matrices(FrameSlot& s, const float* mi) {
    // The caller must supply a true inverse: it is neither computed nor checked here.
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
    // MACHINE starts defined but not loaded, which makes ensure_machine() look for its file later.
    // CALCUL starts unloaded too, so usable() is false for every frame until it is defined. The
    // five user slots keep flags 0, which prepare_define() reads as free.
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

// Reads an axis file for a frame: -1 on any failure (with the warnings).
int load_axis_for_frame(const std::string& path, float* mi) {
    // A missing file returns without a warning; the warnings are for a file that exists but cannot
    // be opened or read.
    if (!file_exists(path)) return -1;
    std::FILE* f = open_existing(path, "r");
    if (!f) {
        warning("cannot open %s", path.c_str());
        return -1;
    }
    float tmp[32];
    bool ok = read_axis_lines_any_form(f, tmp);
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
        // FRAME_DEFINED and the old matrices stay, but usable() now refuses the frame. If the slot
        // is CALCUL, every frame is refused until CALCUL is defined again.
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

// With M the frame's matrix and C that of CALCUL, the products pair M with C inverse, and C with M
// inverse, so they undo each other. When M equals C, as for CALCUL itself, the product is the
// identity apart from rounding, and the flag lets moving_matrix() skip the arithmetic.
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

// Loads MACHINE on demand. frame_define() leads to combine(1), which does not call back here, so
// there is no endless recursion. Without a file the identity is loaded and later calls return at
// once; after a failed read the slot stays unloaded and the next call tries again.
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

// s is the slot index, one less than the frame number. A new CALCUL (index 2) puts every combined
// matrix out of date, so all loaded slots are redone. While CALCUL is not loaded other slots are
// left alone, since defining it will combine them.
void combine(int s) {
    FrameSlot* sl = slots();
    if (s != 1) ensure_machine();
    const FrameSlot& calc = sl[2];
    if (s == 2) {
        // CALCUL is in the loop too. combine_one() writes just the combined matrices and a flag,
        // so calc stays intact for the slots still to come.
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
    // k is used as an index unchecked, so callers test bad_frame() first.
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

// The result overwrites its input, so both transform routines must accept one array as source and
// target.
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
    // x is tested before the move. In this negated form a NaN x is still transformed, because a
    // comparison with NaN is false.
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
    // A bad k leaves out untouched, unlike a valid frame that is not usable.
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

// ---- frames -------------------------------------------------------------------

int frame_define(int k, std::string_view name) {
    if (bad_frame(k)) return -1;
    FrameSlot* sl = slots();
    FrameSlot& s = sl[k - 1];
    // The reserved names match exactly, in capitals, before the name is taken as a path. They work
    // for any slot: frame 5 defined as MACHINE reads the same axis file as frame 2.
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
    // Both matrices are scaled so that they stay inverse to each other: with scale 2 the inverse
    // takes a factor 2 on the right and the matrix 0.5 on the left, and these cancel. scale must
    // not be zero.
    matrix_product(s.inverse, sm, s.inverse);
    scale_matrix(sm, static_cast<float>(1.0 / scale));
    matrix_product(sm, s.matrix, s.matrix);
    // frame_define() combined the unscaled matrices, so the products have to be made again.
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
int frame_points_to_calcul(int k, std::int16_t n, float* p) { return transform_many(k, n, p, Dir::to_calcul, false); }
int frame_points_from_calcul(int k, std::int16_t n, float* p) {
    return transform_many(k, n, p, Dir::from_calcul, false);
}
int frame_vectors_to_calcul(int k, std::int16_t n, float* v) { return transform_many(k, n, v, Dir::to_calcul, true); }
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
    // Frame 1 is not redefined through these entries; status keeps the caller's value.
    if (k == 1) return false;
    name = trim_arg(name);
    if (name.size() > FRAME_NAME_MAX) {
        status = ERR_TOOLONG;
        return false;
    }
    if (k == 0) {
        FrameSlot* sl = slots();
        // 9 means that no slot is free, and the caller gets it back in k with status -1. With 4
        // and 5 defined the search gives 6. A defined slot whose reload failed still counts as
        // taken.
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
    // memmove allows in and out to be the same array. When the status is -1, out holds the unmoved
    // copy.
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
    // Without the test a negative n would become a huge byte count in the cast; transform_many()
    // then loops zero times.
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

}  // namespace support
