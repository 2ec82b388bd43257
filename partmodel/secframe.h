// Section frame of a vertical section from p1 to p2 in XY: with (c, s) the
// unit direction of p1p2, a point has u = s x - c y (across the section)
// and v = c x + s y (along it); z is unchanged. The frame M is the 3 x 3
// matrix (s, -c, 0; c, s, 0; 0, 0, 1), stored by rows.
#pragma once

namespace partmodel {

using SecMatrix = float[9];

// The frame of the section p1 = (x1, y1), p2 = (x2, y2). Two equal points
// give the frame of the +x direction.
void matsec(float x1, float y1, float x2, float y2, float* M);
// Section coordinates of (x, y).
void ptvsec(float x, float y, float& u, float& v, const float* M);
// The same, replacing x and y by u and v.
void ptvsecm(float& x, float& y, const float* M);
// Back to XY: x = s u + c v, y = -c u + s v.
void ptdsec(float u, float v, float& x, float& y, const float* M);
// The box in section coordinates of an XY box (its four corners).
void boitsec(float xmin, float xmax, float ymin, float ymax, float& umin, float& umax, float& vmin, float& vmax,
             const float* M);
// hit = 1 unless both ends lie beyond the same side of the rectangle.
void segboit(float x1, float y1, float x2, float y2, float xmin, float xmax, float ymin, float ymax, int& hit);

}  // namespace partmodel
