/*
 * Turns XY coordinates into those of a vertical section and back, using a rotation held in nine
 * floats. The matrix is built once per section by matsec and then passed to the conversions, which
 * read only its upper left 2 x 2 part. It has no translation, so u is 0 on the section only when
 * its line passes through the origin.
 */
#include "partmodel/secframe.h"

#include <cmath>

namespace partmodel {

void matsec(float x1, float y1, float x2, float y2, float* M) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    double l2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    float c = 1.0f;
    float s = 0.0f;
    // From (0, 0) to (3, 4), L = 5, c = 0.6 and s = 0.8; the point (3, 4) then has u = 0 and v =
    // 5.
    if (l2 > 0.0) {
        float L = static_cast<float>(std::sqrt(l2));
        c = dx / L;
        s = dy / L;
    }
    M[0] = s;
    M[1] = -c;
    M[2] = 0.0f;
    M[3] = c;
    M[4] = s;
    M[5] = 0.0f;
    M[6] = 0.0f;
    M[7] = 0.0f;
    M[8] = 1.0f;
}

void ptvsec(float x, float y, float& u, float& v, const float* M) {
    u = M[0] * x + M[1] * y;
    v = M[3] * x + M[4] * y;
}

void ptvsecm(float& x, float& y, const float* M) {
    // Both results are formed before x is overwritten, since v needs the old x.
    float u = M[0] * x + M[1] * y;
    float v = M[3] * x + M[4] * y;
    x = u;
    y = v;
}

void ptdsec(float u, float v, float& x, float& y, const float* M) {
    // The transpose of M: x = s u + c v, y = -c u + s v.
    x = M[0] * u + M[3] * v;
    y = M[1] * u + M[4] * v;
}

void boitsec(float xmin, float xmax, float ymin, float ymax, float& umin, float& umax, float& vmin, float& vmax,
             const float* M) {
    // Start values for the search, so section coordinates must stay within 999999 either way.
    umin = 999999.0f;
    umax = -999999.0f;
    vmin = 999999.0f;
    vmax = -999999.0f;
    const float xs[4] = {xmin, xmax, xmax, xmin};
    const float ys[4] = {ymin, ymin, ymax, ymax};
    for (int k = 0; k < 4; ++k) {
        float u = 0.0f, v = 0.0f;
        ptvsec(xs[k], ys[k], u, v, M);
        if (u < umin) umin = u;
        if (u > umax) umax = u;
        if (v < vmin) vmin = v;
        if (v > vmax) vmax = v;
    }
}

void segboit(float x1, float y1, float x2, float y2, float xmin, float xmax, float ymin, float ymax, int& hit) {
    // A quick rejection, not an exact test: with the box 0..10 in x and y, the segment (-3, 8) to
    // (3, 14) misses the corner but still gives 1.
    hit = 1;
    if ((x1 < xmin && x2 < xmin) || (x1 > xmax && x2 > xmax) || (y1 < ymin && y2 < ymin) || (y1 > ymax && y2 > ymax))
        hit = 0;
}

}  // namespace partmodel
