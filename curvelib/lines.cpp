#include "curvelib/lines.h"

#include <cmath>

#include "support/ident.h"

namespace curvelib {

namespace {
constexpr const char* kIdent = "@(#)lines.f\t1.5 04/02/09 QUARLO";

struct V2 {
    float x, y;
};

// Parameters of the crossing of P1 + t d1 with P3 + u (P4 - P3), where
// d2 = P3 - P4: t d1 + u d2 = P3 - P1, solved by Cramer's rule.
struct Cross {
    float det, t, u;
};
Cross solve(V2 p1, V2 p2, V2 p3, V2 p4) {
    const V2 d1{p2.x - p1.x, p2.y - p1.y};
    const V2 d2{p3.x - p4.x, p3.y - p4.y};
    const V2 w{p3.x - p1.x, p3.y - p1.y};
    Cross c;
    c.det = d2.y * d1.x - d2.x * d1.y;
    c.t = (w.x * d2.y - w.y * d2.x) / c.det;
    c.u = (w.y * d1.x - w.x * d1.y) / c.det;
    return c;
}
}  // namespace

void normal2(float dx, float dy, float& nx, float& ny) {
    support::ident_set(kIdent);
    const float l = std::sqrt(dx * dx + dy * dy);
    if (l == 0.0f) {
        nx = 0.0f;
        ny = 0.0f;
        return;
    }
    nx = dy / l;
    ny = -dx / l;
}

void interseg2(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int& ok, float& t) {
    constexpr float e = 1e-6f;
    constexpr float g = 0.01f;
    const V2 p1{x1, y1}, p2{x2, y2}, p3{x3, y3}, p4{x4, y4};
    ok = 1;
    const V2 d1{p2.x - p1.x, p2.y - p1.y};
    const V2 d2{p3.x - p4.x, p3.y - p4.y};
    const float det = d2.y * d1.x - d2.x * d1.y;
    if (std::fabs(det) < e) {
        ok = 0;
        return;
    }
    const Cross c = solve(p1, p2, p3, p4);
    t = c.t;
    const float u = c.u;
    if (t < -e || t > 1.0f + e || u < -e || u > 1.0f + e) {
        ok = 0;
        return;
    }
    // A crossing at an end point: decide again with that end nudged along
    // the other segment's unit normal.
    float nx, ny;
    if (std::fabs(u) < e) {
        normal2(d1.x, d1.y, nx, ny);
        const Cross r = solve(p1, p2, V2{p3.x + g * nx, p3.y + g * ny}, p4);
        if (r.u < 0.0f) ok = 0;
    } else if (std::fabs(1.0f - u) < e) {
        normal2(d1.x, d1.y, nx, ny);
        const Cross r = solve(p1, p2, p3, V2{p4.x + g * nx, p4.y + g * ny});
        if (r.u > 1.0f) ok = 0;
    } else if (std::fabs(t) < e) {
        normal2(d2.x, d2.y, nx, ny);
        const Cross r = solve(V2{p1.x + g * nx, p1.y + g * ny}, p2, p3, p4);
        if (r.t < 0.0f) ok = 0;
    } else if (std::fabs(1.0f - t) < e) {
        normal2(d2.x, d2.y, nx, ny);
        const Cross r = solve(p1, V2{p2.x + g * nx, p2.y + g * ny}, p3, p4);
        if (r.t > 1.0f) ok = 0;
    }
}

void ptparam(const float* A, const float* B, float* P, float t) {
    P[0] = A[0] + t * (B[0] - A[0]);
    P[1] = A[1] + t * (B[1] - A[1]);
    P[2] = A[2] + t * (B[2] - A[2]);
}

}  // namespace curvelib
