#include "support/fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace support {

namespace {

// Decimal digits of |v| with the exponent of the first one: v = 0.d1d2... x 10^(exp+1).
struct Digits {
    std::string d;  // significant digits, most significant first
    int exp = 0;    // decimal exponent of d[0]
    bool neg = false;
    bool zero = true;
};

Digits seventeen_digits(double v) {
    Digits r;
    r.neg = std::signbit(v);
    if (v == 0.0) {
        r.d = "0";
        return r;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(v));
    // buf: d.dddddddddddddddde[+-]xx
    r.d.push_back(buf[0]);
    for (int i = 2; i < 18; ++i) r.d.push_back(buf[i]);
    r.exp = std::atoi(buf + 19);
    r.zero = false;
    return r;
}

// Keeps the digits of positions >= p (10^p) with half-up rounding on the
// first dropped digit. Returns the kept digits as a number K with v ~ K x 10^p,
// written as a digit string (no leading zeros; "0" when nothing is kept).
std::string round_at(const Digits& g, int p) {
    if (g.zero) return "0";
    int n = g.exp - p + 1;  // digits kept
    if (n < 0) return "0";
    std::string k = g.d.substr(0, static_cast<size_t>(std::min<int>(n, 17)));
    while (static_cast<int>(k.size()) < n) k.push_back('0');
    bool up = n < 17 && g.d[static_cast<size_t>(n)] >= '5';
    if (up) {
        int i = static_cast<int>(k.size()) - 1;
        while (i >= 0 && k[static_cast<size_t>(i)] == '9') k[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            k.insert(k.begin(), '1');
        else
            ++k[static_cast<size_t>(i)];
    }
    size_t nz = k.find_first_not_of('0');
    if (nz == std::string::npos) return "0";
    return k.substr(nz);
}

// Fixed-point text of K x 10^p with d decimals (p >= -d).
std::string fixed_text(const std::string& k, int p, int d, bool neg) {
    // Full digit string of the value at 10^-d resolution.
    std::string all = k;
    if (all != "0") all.append(static_cast<size_t>(p + d), '0');
    bool zero = all == "0";
    std::string ip, fp;
    if (static_cast<int>(all.size()) > d) {
        ip = all.substr(0, all.size() - static_cast<size_t>(d));
        fp = all.substr(all.size() - static_cast<size_t>(d));
    } else {
        fp = std::string(static_cast<size_t>(d) - all.size(), '0') + all;
    }
    if (zero) fp = std::string(static_cast<size_t>(d), '0');
    std::string out;
    if (neg && !zero) out.push_back('-');
    if (ip.empty() && d == 0) ip = "0";
    out += ip;
    out.push_back('.');
    out += fp;
    return out;
}

std::string fit(const std::string& text, int w) {
    if (w <= 0) return std::string();
    if (static_cast<int>(text.size()) > w) return std::string(static_cast<size_t>(w), '*');
    return std::string(static_cast<size_t>(w) - text.size(), ' ') + text;
}

// d.ddd...E+xx with `dec` decimals, `cap` significant digits at most.
std::string exponent_text(double v, int dec, int cap, int expdigits) {
    Digits g = seventeen_digits(v);
    std::string mant;
    int e = 0;
    if (!g.zero) {
        int sig = std::min(dec + 1, cap);
        std::string k = round_at(g, g.exp - sig + 1);
        e = g.exp;
        if (static_cast<int>(k.size()) > sig) {  // carry into a new digit
            ++e;
            k.pop_back();
        }
        mant = k;
    } else {
        mant = "0";
    }
    while (static_cast<int>(mant.size()) < dec + 1) mant.push_back('0');
    std::string out;
    if (g.neg && !g.zero) out.push_back('-');
    out.push_back(mant[0]);
    out.push_back('.');
    out += mant.substr(1);
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    std::string ed = std::to_string(std::abs(e));
    while (static_cast<int>(ed.size()) < expdigits) ed.insert(ed.begin(), '0');
    out += ed;
    return out;
}

}  // namespace

std::string real_text(double value, int d, int max_digits) {
    if (d < 0) d = 0;
    Digits g = seventeen_digits(value);
    int p = -d;
    if (!g.zero) p = std::max(p, g.exp - max_digits + 1);
    std::string k = round_at(g, p);
    return fixed_text(k, p, d, g.neg);
}

std::string field_real(float value, int w, int d) {
    if (!std::isfinite(value)) return std::string(static_cast<size_t>(std::max(w, 0)), '*');
    return fit(real_text(static_cast<double>(value), d, 7), w);
}

std::string field_double(double value, int w, int d) {
    if (!std::isfinite(value)) return std::string(static_cast<size_t>(std::max(w, 0)), '*');
    return fit(real_text(value, d, 16), w);
}

std::string field_int(std::int64_t value, int w) { return fit(std::to_string(value), w); }

std::string free_real_text(float value) {
    double v = static_cast<double>(value);
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
    double a = std::fabs(v);
    if (a >= 1.0 && a < 10000000.0) return real_text(v, 6, 7);
    return exponent_text(v, 6, 7, 2);
}

std::string free_double_text(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    double a = std::fabs(value);
    if (a >= 1.0 && a < 10000000.0) return real_text(value, 15, 16);
    return exponent_text(value, 15, 16, 3);
}

}  // namespace support
