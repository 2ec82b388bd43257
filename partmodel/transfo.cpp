/*
 * Moves points and boxes between coordinate frames. litrf fills transfrm from the zone's file, and
 * trfdir and trfinv then multiply by its matrices, or copy the point while it is inactive. ptversc
 * and ptdepc go through the support frames by number instead, and boitrep uses ptversc and boitmaj
 * to box a moved box again.
 */
#include "partmodel/transfo.h"

#include <cmath>
#include <string>

#include "support/expand.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/freeform.h"
#include "support/text.h"

namespace partmodel {

Transfrm transfrm;

void litrf() {
    // Switched off first, so each early return leaves points unmoved, though the matrices keep
    // their former values.
    transfrm.active = false;
    std::string path = "$QRLZONE/transfrm.dat";
    char buf[256];
    int st = 0;
    support::fexpname(path, buf, sizeof buf, st);
    if (st != 0) return;
    std::string name(support::trim_blanks(std::string_view(buf, sizeof buf)));
    support::TextFile f;
    if (f.open(name, support::TextOpen::read_old) != 0) return;
    std::int32_t flag = 0;
    if (support::free_read(f, {support::item(flag)}) != 0 || flag != 1) return;
    // Filled apart and copied only when all six columns are read, so a file cut short cannot leave
    // a half-read matrix in use.
    Transfrm t;
    // Lines 2-4 are the columns of A, lines 5-7 those of B.
    for (int m = 0; m < 2; ++m) {
        float(*mat)[3] = m == 0 ? t.a : t.b;
        for (int col = 0; col < 3; ++col) {
            // One read fills one column: 1 2 3 on the second line gives a[0][0] = 1, a[1][0] = 2
            // and a[2][0] = 3.
            if (support::free_read(
                    f, {support::item(mat[0][col]), support::item(mat[1][col]), support::item(mat[2][col])}) != 0)
                return;
        }
    }
    t.active = true;
    transfrm = t;
}

namespace {

// The coordinates come in by value, so the outputs may be the caller's own input variables. There
// is no translation: the origin stays in place.
void apply(const float (&m)[3][3], float x, float y, float z, float& xo, float& yo, float& zo) {
    if (!transfrm.active) {
        xo = x;
        yo = y;
        zo = z;
        return;
    }
    float rx = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    float ry = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    float rz = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    xo = rx;
    yo = ry;
    zo = rz;
}

}  // namespace

void trfdir(float x, float y, float z, float& xo, float& yo, float& zo) { apply(transfrm.a, x, y, z, xo, yo, zo); }

// B comes from the file and is not computed from A, so this undoes trfdir only when the file gives
// the true inverse.
void trfinv(float x, float y, float z, float& xo, float& yo, float& zo) { apply(transfrm.b, x, y, z, xo, yo, zo); }

void trfoff() { transfrm.active = false; }

namespace {

using FrameMove = void (*)(int, const float*, float*, int&);

// A point moved by one of the frame entries, the status left out.
void move_point(FrameMove move, float x, float y, float z, float& xo, float& yo, float& zo, int k) {
    float in[3] = {x, y, z}, out[3];
    int st = 0;
    move(k, in, out, st);
    xo = out[0];
    yo = out[1];
    zo = out[2];
}

}  // namespace

void ptversc(float x, float y, float z, float& xo, float& yo, float& zo, int k) {
    move_point(support::repp2c, x, y, z, xo, yo, zo, k);
}

void ptdepc(float x, float y, float z, float& xo, float& yo, float& zo, int k) {
    move_point(support::repc2p, x, y, z, xo, yo, zo, k);
}

// The box must start as a real box or inverted, minima at 999999 and maxima at -999999 as in
// boitrep, so that the first point sets all six bounds.
void boitmaj(float* box, float x, float y, float z) {
    if (box[0] > x) box[0] = x;
    if (box[1] < x) box[1] = x;
    if (box[2] > y) box[2] = y;
    if (box[3] < y) box[3] = y;
    if (box[4] > z) box[4] = z;
    if (box[5] < z) box[5] = z;
}

void boitrep(const float* box, float* out, int k) {
    float ox, oy, oz, tx, ty, tz;
    ptversc(0, 0, 0, ox, oy, oz, k);
    ptversc(0, 0, 10, tx, ty, tz, k);
    // The frame tilts Z when the image of its Z axis is not vertical.
    bool tilts = std::fabs(ox - tx) > 0.001f || std::fabs(oy - ty) > 0.001f;
    float b[6] = {999999.0f, -999999.0f, 999999.0f, -999999.0f, 999999.0f, -999999.0f};
    const float xmin = box[0], xmax = box[1], ymin = box[2], ymax = box[3], zmin = box[4], zmax = box[5];
    // The four bottom corners come first, then the top ones, so the first five are the whole
    // bottom and one top corner.
    float corners[8][3] = {{xmin, ymin, zmin}, {xmax, ymin, zmin}, {xmax, ymax, zmin}, {xmin, ymax, zmin},
                           {xmin, ymin, zmax}, {xmax, ymin, zmax}, {xmax, ymax, zmax}, {xmin, ymax, zmax}};
    // Without tilt the bottom corners already give the full extent in x and y, and one top corner
    // gives the other height. With tilt any corner can be an extreme.
    int n = tilts ? 8 : 5;
    for (int i = 0; i < n; ++i) {
        float x, y, z;
        ptversc(corners[i][0], corners[i][1], corners[i][2], x, y, z, k);
        boitmaj(b, x, y, z);
    }
    // Written only now, so out may be the same array as box.
    for (int i = 0; i < 6; ++i) out[i] = b[i];
}

}  // namespace partmodel
