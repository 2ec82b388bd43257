/*
 * Gives height profiles along a section as x, y, z triples, either from projsec or by sampling
 * height_ at even steps.
 */
#include "partmodel/heightquery.h"

#include <cmath>

#include "partmodel/projinit.h"

namespace partmodel {

int ProjsecQuery::section(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts) {
    int n = 0;
    projsec(x1, y1, x2, y2, lmax, pts, n);
    pts.resize(static_cast<std::size_t>(n) * 3);
    return n;
}

int FunctionQuery::section(float x1, float y1, float x2, float y2, float /*lmax*/, std::vector<float>& pts) {
    double dx = static_cast<double>(x2) - x1;
    double dy = static_cast<double>(y2) - y1;
    double L = std::sqrt(dx * dx + dy * dy);
    // At most 20000 points, as projsec gives.
    const double steps = std::isfinite(L) && L >= 0.01 ? std::ceil(L / step_) : 0.0;
    // m intervals make m + 1 points: a length of 0.12 at step 0.05 gives 3 intervals, so 4 points
    // 0.04 apart.
    const int m = steps > 19999.0 ? 19999 : static_cast<int>(steps);
    pts.resize(static_cast<std::size_t>(m + 1) * 3);
    for (int k = 0; k <= m; ++k) {
        // A section reduced to one point has m = 0, where k / m would be 0 / 0.
        double t = m == 0 ? 0.0 : static_cast<double>(k) / m;
        float x = static_cast<float>(x1 + t * dx);
        float y = static_cast<float>(y1 + t * dy);
        pts[3 * static_cast<std::size_t>(k)] = x;
        pts[3 * static_cast<std::size_t>(k) + 1] = y;
        pts[3 * static_cast<std::size_t>(k) + 2] = height_(x, y);
    }
    return m + 1;
}

}  // namespace partmodel
