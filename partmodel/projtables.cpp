/*
 * Computes the numbers used to sample tools: chord steps for a radius, sines and cosines around a
 * half-ring, and tool heights indexed by squared distance. The filling functions work only on the
 * structures passed to them and share no state. The two tables of the run are static objects
 * handed out by reference, so a refill is seen by every holder.
 */
#include "partmodel/projtables.h"

#include <cmath>

namespace partmodel {

bool parout(float radius, float a, float q, Sampling& s) {
    float c = radius + q;
    float t = q + a + radius;
    s.rad15 = std::fabs(c + 0.015f);
    // With radius 3 and a = q = 0, t is 3, so d = 3.01 and rad15 = 3.015; disc is about 0.0301 and
    // the step about 0.347.
    float d = t >= 1.5f ? c + 0.01f : c + 0.012f;
    // Double for the difference of squares: rad15 and d are close.
    double disc = static_cast<double>(s.rad15) * s.rad15 - static_cast<double>(d) * d;
    s.rad0 = a != 0.0f ? std::fabs(c) : std::fabs(c + 0.012f);
    // Written as a negation so that a NaN also ends here, with the steps zeroed.
    if (!(disc > 0.0)) {
        s.step = s.step10 = s.step4 = 0.0f;
        return false;
    }
    s.step = 2.0f * static_cast<float>(std::sqrt(disc));
    s.step10 = 10.0f * s.step;
    s.step4 = s.step / 4.0f;
    return s.step > 0.0f && std::isfinite(s.step);
}

namespace {

// Appends m angles from start by step (single-precision accumulation).
bool add_angles(AngleTables& t, float start, float step, int m, float& last) {
    constexpr float DEG = 0.017453292f;
    float ang = start;
    for (int k = 0; k < m; ++k) {
        if (t.n() >= ANGLE_TABLE_MAX) return false;
        t.sin.push_back(std::sin(ang * DEG));
        t.cos.push_back(std::cos(ang * DEG));
        last = ang;
        ang += step;
    }
    return true;
}

}  // namespace

bool tabsincos(float dang, float a, AngleTables& t) {
    t.sin.clear();
    t.cos.clear();
    if (!(dang > 0.0f) || !std::isfinite(dang)) return false;
    float last = 0.0f;
    bool ok = true;
    // Counts in single precision; a quotient beyond the tables is held
    // there (the conversion of a huge value would overflow).
    auto count = [&](float span, float step) -> int {
        float m = (step + span) / step;
        // One more than the limit is enough to make add_angles fail on its size check.
        return !(m < ANGLE_TABLE_MAX + 1.0f) ? ANGLE_TABLE_MAX + 1 : static_cast<int>(m);
    };
    if (a == 0.0f) {
        ok = add_angles(t, 0.0f, dang, count(180.0f, dang), last);
    } else {
        float d1 = dang * 0.1f;
        float d2 = dang * 0.05f;
        // The spans stop just short of 87 and 2 so that no band repeats the first angle of the
        // next. With dang = 5 the bands give 18, 4, 8, 4 and 18 angles, the last being 178, and
        // the closing entry makes 53.
        ok = add_angles(t, 0.0f, dang, count(86.999f, dang), last) &&
             add_angles(t, 87.0f, d1, count(1.999f, d1), last) && add_angles(t, 89.0f, d2, count(1.999f, d2), last) &&
             add_angles(t, 91.0f, d1, count(1.999f, d1), last) && add_angles(t, 93.0f, dang, count(87.0f, dang), last);
    }
    // Closes the half-ring at exactly 180 degrees when the steps, or their rounding, stop short of
    // it.
    if (ok && t.n() > 0 && last < 180.0f) {
        if (t.n() >= ANGLE_TABLE_MAX) {
            ok = false;
        } else {
            t.sin.push_back(0.0f);
            t.cos.push_back(-1.0f);
        }
    }
    if (!ok) {
        t.sin.clear();
        t.cos.clear();
    }
    return ok;
}

void tabhout(float rt, float a, float q, HeightTable& h) {
    h.t.assign(TABHOUT_LAST + 1, -99999.0f);
    float rc = q + rt;
    float Rt = rc + a;
    // The 3 added to Rt keeps the last used index inside the table: Rt = 7 gives scale 1250, last
    // = 122500 and the rim entry 61250.
    h.scale = 250000.0f / (2.0f * (Rt + 3.0f) * (Rt + 3.0f));
    int last = static_cast<int>(2.0f * Rt * Rt * h.scale);
    if (last > TABHOUT_LAST) last = TABHOUT_LAST;
    for (int i = 0; i <= last; ++i) {
        float d = std::sqrt(static_cast<float>(i) / h.scale);
        if (d >= Rt) {
            h.t[i] = -99999.0f;
        } else if (a > 0.0f) {
            if (d < a) {
                h.t[i] = rc - 0.015f;
            } else {
                float w = d - 0.002f - a;
                h.t[i] = std::sqrt(rc * rc - w * w) - 0.015f;
            }
        } else {
            float w = d - 0.002f;
            h.t[i] = std::sqrt(rc * rc - w * w) - 0.014f;
        }
    }
    // The rim entry becomes 0 whichever branch filled it.
    int iz = static_cast<int>(Rt * Rt * h.scale);
    if (iz >= 0 && iz <= TABHOUT_LAST) h.t[iz] = 0.0f;
}

AngleTables& angle_tables() {
    static AngleTables t;
    return t;
}

HeightTable& height_table() {
    static HeightTable h;
    return h;
}

}  // namespace partmodel
