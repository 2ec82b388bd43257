// Uniform XY grid over the facets of the windowed facet base, so that a
// query visits only the facets whose box lies near its section. The grid is
// conservative: every facet within the asked distance of the section is
// visited (once); others may be too, the caller tests them exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "partmodel/boxgrid.h"

namespace partmodel {

struct FacetBox {
    float xmin, xmax, ymin, ymax;
};

class FacetGrid {
public:
    // Builds the grid over the boxes; a box with no finite extent or one
    // that would cover more than a few hundred cells is kept apart and
    // visited by every query. cell_hint is a length at least as large as
    // the cells should be.
    void build(const std::vector<FacetBox>& boxes, double cell_hint);
    void clear();

    // Calls fn(i) once for each facet i whose box may lie within w (XY) of
    // the segment (x1, y1)-(x2, y2), and for every facet kept apart.
    template <typename F>
    void visit(double x1, double y1, double x2, double y2, double w, F&& fn);

    int cells_x() const { return nx_; }
    int cells_y() const { return ny_; }
    std::size_t apart() const { return apart_.size(); }

private:
    // Cell number of a coordinate, held in -1..n so that far values do not
    // overflow.
    static int cell_of(double v, double origin, double cell, int n) {
        const double c = std::floor((v - origin) / cell);
        if (!(c >= 0)) return -1;
        return c >= n ? n : static_cast<int>(c);
    }

    double x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    CellLists cells_;
    std::vector<std::uint32_t> apart_;
    VisitMarks marks_;
};

template <typename F>
void FacetGrid::visit(double x1, double y1, double x2, double y2, double w, F&& fn) {
    marks_.next();
    for (std::uint32_t i : apart_)
        if (marks_.mark(i)) fn(i);
    if (nx_ == 0 || !(w >= 0) || !std::isfinite(x1 + y1 + x2 + y2 + w)) {
        // A query the grid cannot place: every facet.
        for (std::size_t i = 0; i < marks_.size(); ++i)
            if (marks_.mark(i)) fn(static_cast<std::uint32_t>(i));
        return;
    }
    const double ylo = std::fmin(y1, y2) - w, yhi = std::fmax(y1, y2) + w;
    int iy0 = cell_of(ylo, y0_, cell_, ny_);
    int iy1 = cell_of(yhi, y0_, cell_, ny_);
    if (iy1 < 0 || iy0 >= ny_) return;
    if (iy0 < 0) iy0 = 0;
    if (iy1 >= ny_) iy1 = ny_ - 1;
    const double dy = y2 - y1;
    for (int iy = iy0; iy <= iy1; ++iy) {
        // The part of the segment whose y lies within w of the row.
        const double b0 = y0_ + iy * cell_ - w, b1 = y0_ + (iy + 1) * cell_ + w;
        double xa, xb;
        if (std::fabs(dy) < 1e-12) {
            xa = std::fmin(x1, x2);
            xb = std::fmax(x1, x2);
        } else {
            double t0 = (b0 - y1) / dy, t1 = (b1 - y1) / dy;
            if (t0 > t1) std::swap(t0, t1);
            if (t0 < 0) t0 = 0;
            if (t1 > 1) t1 = 1;
            if (t0 > t1) continue;
            const double xt0 = x1 + t0 * (x2 - x1), xt1 = x1 + t1 * (x2 - x1);
            xa = std::fmin(xt0, xt1);
            xb = std::fmax(xt0, xt1);
        }
        int ix0 = cell_of(xa - w, x0_, cell_, nx_);
        int ix1 = cell_of(xb + w, x0_, cell_, nx_);
        if (ix1 < 0 || ix0 >= nx_) continue;
        if (ix0 < 0) ix0 = 0;
        if (ix1 >= nx_) ix1 = nx_ - 1;
        cells_.visit_row(iy, ix0, ix1, [&](std::uint32_t i) {
            if (marks_.mark(i)) fn(i);
        });
    }
}

}  // namespace partmodel
