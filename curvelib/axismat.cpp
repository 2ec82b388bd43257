/*
 * Turns an axis code or three angles in degrees into a rotation matrix and its inverse, written as
 * text. In defmat, convrt may replace the angles, which become radians before matrot builds the
 * forward matrix and matinv the inverse. matrot has to run first, because matinv flips the signs
 * of the angles it is given.
 */
#include "curvelib/axismat.h"

#include <cmath>
#include <string>

#include "curvelib/console_out.h"
#include "support/freeform.h"
#include "support/status.h"
#include "support/text.h"
#include "support/textnum.h"

namespace curvelib {

namespace {

[[maybe_unused]] constexpr const char* kIdent = "@(#)axismat.f\t1.2 02/11/05 QUARLO";

// The cosine of a float quarter turn is about -4e-8; zeroing it gives a 90 degree rotation exact 0
// entries.
float cut(float v) { return std::fabs(v) < 1e-6f ? 0.0f : v; }

enum Axis { X, Y, Z };

void rotation(Axis axis, float w, Mat3& M) {
    matid(M);
    const float c = cut(std::cos(w)), s = cut(std::sin(w));
    switch (axis) {
        case X:
            M[1][1] = c;
            M[1][2] = s;
            M[2][1] = -s;
            M[2][2] = c;
            break;
        case Y:
            M[0][0] = c;
            M[0][2] = -s;
            M[2][0] = s;
            M[2][2] = c;
            break;
        case Z:
            M[0][0] = c;
            M[0][1] = s;
            M[1][0] = -s;
            M[1][1] = c;
            break;
    }
}

void times_rotation(Mat3& M, Axis axis, float w) {
    Mat3 R;
    rotation(axis, w, R);
    prodmat(M, R);
}

}  // namespace

void convrt(char* code, std::size_t len, float& a, float& b, float& c) {
    const std::size_t used = support::trim_blanks(std::string_view(code, len)).size();
    // Upper-casing before the comparison lets "x-" match. Only two characters count, and a missing
    // second one reads as a blank, so "Z" works like "Z ".
    support::majchn(code, len);
    a = b = c = 0.0f;
    const char c1 = len > 0 ? code[0] : ' ';
    const char c2 = len > 1 ? code[1] : ' ';
    const std::string two{c1, c2};
    if (two == "Z+" || two == "+Z" || two == "Z ") {
    } else if (two == "Z-" || two == "-Z") {
        a = 180.0f;
    } else if (two == "Y+" || two == "+Y" || two == "Y ") {
        a = 90.0f;
    } else if (two == "Y-" || two == "-Y") {
        a = -90.0f;
    } else if (two == "X+" || two == "+X" || two == "X ") {
        b = -90.0f;
    } else if (two == "X-" || two == "-X") {
        b = 90.0f;
    } else {
        std::string line = "convrt: str pas connue \"";
        line.append(code, used);
        line += '"';
        console_text(line);
    }
}

void matid(Mat3& M) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M[r][c] = r == c ? 1.0f : 0.0f;
}

void prodmat(Mat3& A, const Mat3& B) {
    // A's old row is still needed while its new one is computed, so the product is built aside.
    Mat3 P;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) P[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) A[r][c] = P[r][c];
}

void matrot(float a, float b, float c, Mat3& M) {
    matid(M);
    // rotation resets M, so it can only supply the first factor; later ones go through
    // times_rotation.
    if (a != 0.0f) rotation(X, a, M);
    if (b != 0.0f) times_rotation(M, Y, b);
    if (c != 0.0f) times_rotation(M, Z, c);
}

void matinv(float& a, float& b, float& c, Mat3& M) {
    a = -a;
    b = -b;
    c = -c;
    matid(M);
    // Opposite signs in reverse order cancel the forward product from the middle out, starting
    // with Rz(c) Rz(-c).
    if (c != 0.0f) rotation(Z, c, M);
    if (b != 0.0f) times_rotation(M, Y, b);
    if (a != 0.0f) times_rotation(M, X, a);
}

int defmat(char* code, std::size_t len, float a, float b, float c, std::string_view name) {
    if (!support::trim_blanks(std::string_view(code, len)).empty()) convrt(code, len, a, b, c);
    const bool turned = a != 0.0f || b != 0.0f || c != 0.0f;
    Mat3 F, G;
    if (turned) {
        // Code "X-" gives b = 90, about 1.5708 radians: F[0][2] = -1 and F[2][0] = 1, with both
        // signs swapped in G.
        a *= 0.017453292f;
        b *= 0.017453292f;
        c *= 0.017453292f;
        matrot(a, b, c, F);
        matinv(a, b, c, G);
    }
    support::TextFile file;
    int st = file.open(std::string(support::trim_blanks(name)), support::TextOpen::write_new);
    if (st != support::OK) return st;
    support::FreeLine head;
    head.i(turned ? 1 : 0);
    st = support::write_free(file, head);
    if (turned) {
        for (const Mat3* m : {&F, &G})
            for (int r = 0; r < 3; ++r) {
                support::FreeLine row;
                row.r((*m)[r][0]).r((*m)[r][1]).r((*m)[r][2]);
                // A failed row does not end the loop; the last write failure is kept and outranks
                // the status of close.
                const int s = support::write_free(file, row);
                if (s != support::OK) st = s;
            }
    }
    const int s = file.close();
    return st != support::OK ? st : s;
}

}  // namespace curvelib
