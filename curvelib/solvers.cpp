#include "curvelib/solvers.h"

#include <cmath>

#include "support/ident.h"

namespace curvelib {

namespace {
constexpr const char* kIdent = "@(#)solvers.f\t1.3 05/01/24 QUARLO";
}

void cubique(float a, float b, float c, float d, float* r, int& n) {
    support::ident_set(kIdent);
    if (a == 0.0f) {
        float w[2] = {0.0f, 0.0f};
        quadra(b, c, d, w, n);
        r[0] = w[0];
        r[1] = w[1];
        return;
    }
    const float A = b / a, B = c / a, C = d / a;
    // Depressed cubic y^3 + p y + q = 0 with x = y - A/3.
    const float p = B - A * A / 3.0f;
    const float q = 2.0f * A * A * A / 27.0f - A * B / 3.0f + C;
    const float D = q * q / 4.0f + p * p * p / 27.0f;
    if (D > 0.0f) {
        // One real root (Cardano).
        const float s = std::sqrt(D);
        float u, v;
        racub(s - q / 2.0f, u);
        racub(-q / 2.0f - s, v);
        r[0] = u + v - A / 3.0f;
        n = 1;
        return;
    }
    // Three real roots, trigonometric form.
    const float m = std::sqrt(-p * p * p / 27.0f);
    n = 3;
    if (!(m > 0.0f)) {
        // p = q = 0: triple root.
        r[0] = r[1] = r[2] = -A / 3.0f;
        return;
    }
    float arg = -(q * 0.5f) / m;
    if (arg > 1.0f) arg = 1.0f;  // rounding can push it out of [-1, 1]
    if (arg < -1.0f) arg = -1.0f;
    const float theta = std::acos(arg) / 3.0f;
    float cr;
    racub(m, cr);
    const float R = 2.0f * cr;
    constexpr float pi = 3.1415927f;
    r[0] = R * std::cos(theta) - A / 3.0f;
    r[1] = R * std::cos(theta + 0.666f * pi) - A / 3.0f;
    r[2] = R * std::cos(theta + 1.333f * pi) - A / 3.0f;
}

void racub(float x, float& r) {
    constexpr float third = 0.33333331f;
    if (x > 0.0f)
        r = std::pow(x, third);
    else if (x < 0.0f)
        r = -std::pow(-x, third);
    else
        r = 0.0f;
}

void quadra(float a, float b, float c, float* r, int& n) {
    if (a != 0.0f) {
        const float disc = b * b - 4.0f * a * c;
        if (disc < 0.0f) {
            n = 0;
        } else if (disc == 0.0f) {
            n = 1;
            r[0] = -(b / (2.0f * a));
        } else {
            n = 2;
            const float s = std::sqrt(disc);
            r[0] = (s - b) / (2.0f * a);
            r[1] = (-b - s) / (2.0f * a);
        }
        return;
    }
    if (b != 0.0f) {
        n = 1;
        r[0] = -c / b;
        return;
    }
    n = -1;
}

}  // namespace curvelib
