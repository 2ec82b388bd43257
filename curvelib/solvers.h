// Solver module: real roots of quadratic and cubic equations, and the
// signed cube root. Single precision, except where its terms would leave
// the range of a float: cubique and quadra then solve in double, and their
// ordinary results stay bit for bit those of single precision.
//
// Kept on purpose: the factors 0.666 and 1.333 of the trigonometric roots
// (not 2/3 and 4/3), pi as the float 3.1415927, and the cube root as
// x^0.33333331 through the general power function (not cbrt). Tool paths
// computed with them are stored and compared, so a root must come out as
// it always has, small errors included.
#pragma once

namespace curvelib {

// Real roots of a x^3 + b x^2 + c x + d = 0 into r[0..2] and their count n.
// a = 0 hands over to quadra (r[0], r[1] from it, zero when unset). Three
// real roots come unsorted, a double root twice; a triple root (p = q = 0)
// gives n = 3 and the root three times. First routine of the module: names
// it in the identification buffer.
void cubique(float a, float b, float c, float d, float* r, int& n);
// r = signed cube root of x (x^0.33333331).
void racub(float x, float& r);
// Real roots of a x^2 + b x + c = 0 into r[0..1] and n: 0, 1, 2, or -1
// when a = b = 0 (no equation).
void quadra(float a, float b, float c, float* r, int& n);

}  // namespace curvelib
