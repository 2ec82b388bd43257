// Point and box transfer between an axis frame and the calculation frame,
// and the zone's optional global transformation (transfrm.dat): a forward
// 3x3 matrix A and its inverse B.
#pragma once

namespace partmodel {

// Global transformation, shared by name.
struct Transfrm {
    bool active = false;
    float a[3][3] = {};  // a[i][j]: row i, column j of A
    float b[3][3] = {};
};
extern Transfrm transfrm;

// Reads $QRLZONE/transfrm.dat; missing or unreadable: inactive.
void litrf();
void trfdir(float x, float y, float z, float& xo, float& yo, float& zo);
void trfinv(float x, float y, float z, float& xo, float& yo, float& zo);
void trfoff();

// Point of axis frame k into the calculation frame, and back.
void ptversc(float x, float y, float z, float& xo, float& yo, float& zo, int k);
void ptdepc(float x, float y, float z, float& xo, float& yo, float& zo, int k);
// Box (xmin, xmax, ymin, ymax, zmin, zmax) of frame k seen in the
// calculation frame.
void boitrep(const float* box, float* out, int k);
// Widens the box to hold the point.
void boitmaj(float* box, float x, float y, float z);

}  // namespace partmodel
