#include "partmodel/projinit.h"

#include "partmodel/projcontext.h"

namespace partmodel {

// Work in progress: the set-up and the section driver are being built.
void projinit(int mode) { projctx().mode = mode; }

void projinit1() { projinit(1); }

void projsec(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts,
             int& n) {
    coupsec(x1, y1, x2, y2, 0.01f, lmax, pts, n);
}

void coupsec(float x1, float y1, float x2, float y2, float /*tol*/, float /*lmax*/,
             std::vector<float>& pts, int& n) {
    const ProjContext& c = projctx();
    float z = c.floor ? c.H : 99999.0f;
    pts = {x1, y1, z, x2, y2, z};
    n = 2;
}

void listunit() {}

}  // namespace partmodel
