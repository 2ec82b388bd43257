/*
 * Builds, combines, inverts and compares 4x4 frame matrices, and applies them to points, vectors
 * and boxes. Rotations are composed through matrix_product and taken apart again by matrix_angles,
 * while transform_box is built on the point and vector transforms. Functions that write a matrix,
 * point or box work from copies where needed, so the output may be the input. Comparisons return 1
 * or 0; the others return 0, with -1 from matrix_inverse for a failure.
 */
#include "support/matrices.h"

#include <cmath>
#include <cstring>

namespace support {

int matrix_identity(float* m) {
    // Every fifth index, 0, 5, 10 and 15, lies on the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return 0;
}

int matrix_copy(float* dst, const float* src) {
    std::memmove(dst, src, 16 * sizeof(float));
    return 0;
}

// The loops multiply the arrays as if stored by rows; in column order the same sums give b times
// a, so a acts first. Collecting them in t keeps a and b intact when c is one of them.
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
            double d = at(rows[0], cols[0]) *
                           (at(rows[1], cols[1]) * at(rows[2], cols[2]) - at(rows[1], cols[2]) * at(rows[2], cols[1])) -
                       at(rows[0], cols[1]) *
                           (at(rows[1], cols[0]) * at(rows[2], cols[2]) - at(rows[1], cols[2]) * at(rows[2], cols[0])) +
                       at(rows[0], cols[2]) *
                           (at(rows[1], cols[0]) * at(rows[2], cols[1]) - at(rows[1], cols[1]) * at(rows[2], cols[0]));
            // The signs alternate like a chessboard: cofactor (0,1) is negated, (1,1) is not.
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

// The tolerance is relative to a, so swapping the arguments can change the answer at the margin:
// for a = 1000, b may differ by just under 0.001. Below 1e-6 a counts as zero, and b must do so
// too.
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
    // The negated test makes a NaN difference count as unequal.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(p[i] - q[i]) < 1e-6f)) return 0;
    return 1;
}

int boxes_equal(const float* a, const float* b) {
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(a[i] - b[i]) < 1e-6f)) return 0;
    return 1;
}

// Multiplies onto the matrix already in m, so m must be filled beforehand, with the identity for a
// pure rotation.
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
    // Each product applies its rotation after what m already holds, so the order of these three
    // calls fixes the result.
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
        // t recovers cos(b) from an element holding cos(b)cos(a) or cos(b)sin(a). The test on a
        // picks the divisor whose size is at least about 0.7, which avoids dividing by nearly
        // zero.
        double t = (std::fabs(a) <= quarter || std::fabs(a) >= three_quarters) ? at(2, 2) / std::cos(a)
                                                                               : at(2, 1) / std::sin(a);
        b = std::atan2(-at(2, 0), t);
        c = std::atan2(at(1, 0), at(0, 0));
    } else {
        a = std::atan2(-at(1, 2), at(2, 2));
        double t = (std::fabs(a) <= quarter || std::fabs(a) >= three_quarters) ? at(2, 2) / std::cos(a)
                                                                               : -at(1, 2) / std::sin(a);
        b = std::atan2(at(0, 2), t);
        c = std::atan2(-at(0, 1), at(0, 0));
    }
    return 0;
}

int transform_point(const float* in, const float* m, float* out) {
    // Copied first, because out may be the same array as in.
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

// Moves one corner and the three edges leaving it instead of all eight corners. On each axis,
// negative edge components lower the minimum and the others raise the maximum. A box of x 0..2 and
// y 0..1 turned 90 degrees about z has edges (0,2,0) and (-1,0,0), giving x -1..0 and y 0..2.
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

}  // namespace support
