#include "curvelib/solvers.h"

#include <cfloat>
#include <cmath>

#include "support/ident.h"

namespace curvelib {

namespace {
constexpr const char* kIdent = "@(#)solvers.f\t1.3 05/01/24 QUARLO";
}

namespace {

// Roots of x^3 + A x^2 + B x + C = 0 in type T into root[]; false when the
// arithmetic left the range of T.
template <typename T>
bool cubic_roots(T A, T B, T C, T* root, int& n) {
    auto cube_root = [](T x) {
        const T third = static_cast<T>(0.33333331f);
        return x > 0 ? std::pow(x, third) : x < 0 ? -std::pow(-x, third) : T(0);
    };
    // Depressed cubic y^3 + p y + q = 0 with x = y - A/3.
    const T p = B - A * A / T(3);
    const T q = T(2) * A * A * A / T(27) - A * B / T(3) + C;
    const T D = q * q / T(4) + p * p * p / T(27);
    if (!std::isfinite(p) || !std::isfinite(q) || !std::isfinite(D)) return false;
    if (D > 0) {
        // One real root (Cardano).
        const T s = std::sqrt(D);
        root[0] = cube_root(s - q / T(2)) + cube_root(-q / T(2) - s) - A / T(3);
        n = 1;
        return std::isfinite(root[0]);
    }
    // Three real roots, trigonometric form.
    n = 3;
    const T m = std::sqrt(-p * p * p / T(27));
    if (!(m > 0)) {
        // p = q = 0: triple root.
        root[0] = root[1] = root[2] = -A / T(3);
        return std::isfinite(root[0]);
    }
    T arg = -(q * T(0.5)) / m;
    if (arg > 1) arg = 1;  // rounding can push it out of [-1, 1]
    if (arg < -1) arg = -1;
    const T theta = std::acos(arg) / T(3);
    const T R = T(2) * cube_root(m);
    const T pi = static_cast<T>(3.1415927f);
    root[0] = R * std::cos(theta) - A / T(3);
    root[1] = R * std::cos(theta + static_cast<T>(0.666f) * pi) - A / T(3);
    root[2] = R * std::cos(theta + static_cast<T>(1.333f) * pi) - A / T(3);
    return std::isfinite(root[0]) && std::isfinite(root[1]) && std::isfinite(root[2]);
}

// Newton steps on a x^3 + b x^2 + c x + d from x.
double polish(double a, double b, double c, double d, double x) {
    for (int i = 0; i < 4; ++i) {
        const double f = ((a * x + b) * x + c) * x + d;
        const double g = (3.0 * a * x + 2.0 * b) * x + c;
        if (g == 0.0 || !std::isfinite(f / g)) break;
        x -= f / g;
    }
    return x;
}

// Cubic whose leading coefficient is tiny against the others (the single
// precision arithmetic overflows). Its roots of moderate size are lost to
// cancellation in the closed forms, so the largest root, which the closed
// forms give well, is divided out from the constant end and the rest come
// from the remaining quadratic.
bool wide_cubic(double a, double b, double c, double d, float* r, int& n) {
    double root[3];
    int count = 0;
    if (!cubic_roots<double>(b / a, c / a, d / a, root, count)) return false;
    // The count the closed forms give is not to be trusted here either.
    int big = 0;
    for (int i = 1; i < count; ++i)
        if (std::fabs(root[i]) > std::fabs(root[big])) big = i;
    const double x = polish(a, b, c, d, root[big]);
    double out[3] = {x, 0.0, 0.0};
    count = 1;
    if (x != 0.0) {
        // a t^3 + b t^2 + c t + d = (t - x)(al t^2 + be t + ga).
        const double ga = -d / x, be = (ga - c) / x, al = (be - b) / x;
        const double disc = be * be - 4.0 * al * ga;
        if (al != 0.0 && disc >= 0.0) {
            const double h = -0.5 * (be + (be < 0 ? -std::sqrt(disc) : std::sqrt(disc)));
            const double x1 = h / al, x2 = h != 0.0 ? ga / h : x1;
            out[0] = polish(a, b, c, d, x1);
            out[1] = polish(a, b, c, d, x2);
            out[2] = x;
            count = 3;
        }
    }
    float f[3];
    for (int i = 0; i < count; ++i) {
        f[i] = static_cast<float>(out[i]);
        if (!std::isfinite(f[i])) return false;
    }
    for (int i = 0; i < count; ++i) r[i] = f[i];
    n = count;
    return true;
}

}  // namespace

void cubique(float a, float b, float c, float d, float* r, int& n) {
    support::ident_set(kIdent);
    if (a != 0.0f) {
        const float A = b / a, B = c / a, C = d / a;
        float root[3];
        int count = 0;
        if (cubic_roots<float>(A, B, C, root, count)) {
            for (int i = 0; i < count; ++i) r[i] = root[i];
            n = count;
            return;
        }
        if (wide_cubic(a, b, c, d, r, n)) return;
        // Beyond even that, the cubic is its quadratic part (its extra root
        // lies outside the range of a real).
    }
    float w[2] = {0.0f, 0.0f};
    quadra(b, c, d, w, n);
    if (n > 0 && (!std::isfinite(w[0]) || (n == 2 && !std::isfinite(w[1])))) {
        n = 0;
        w[0] = w[1] = 0.0f;
    }
    r[0] = w[0];
    r[1] = w[1];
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

namespace {

// Whether a product of nonzero factors left the normal range of a float
// (it overflowed, or underflowed to a denormal or zero).
bool out_of_range(float product, bool factors_nonzero) {
    return !std::isfinite(product) || (factors_nonzero && std::fabs(product) < FLT_MIN);
}

// The quadratic in double precision, for coefficients whose single
// precision discriminant terms overflow or underflow.
void wide_quadra(double a, double b, double c, float* r, int& n) {
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) {
        n = 0;
    } else if (disc == 0.0) {
        n = 1;
        r[0] = static_cast<float>(-(b / (2.0 * a)));
    } else {
        n = 2;
        const double s = std::sqrt(disc);
        r[0] = static_cast<float>((s - b) / (2.0 * a));
        r[1] = static_cast<float>((-b - s) / (2.0 * a));
    }
}

}  // namespace

void quadra(float a, float b, float c, float* r, int& n) {
    if (a != 0.0f) {
        const float bb = b * b, ac4 = 4.0f * a * c;
        const float disc = bb - ac4;
        if (out_of_range(bb, b != 0.0f) || out_of_range(ac4, c != 0.0f) || !std::isfinite(disc)) {
            wide_quadra(a, b, c, r, n);
            return;
        }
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
