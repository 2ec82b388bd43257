/*
 * Sorts facet boxes into the cells of a uniform XY grid kept as one flat index list, start_
 * telling where each cell begins in items_. Boxes without a usable extent or covering too many
 * cells go to apart_ instead, which visit hands out first. build has to run before visit, because
 * it sizes the stamps by which visit passes a facet found in several cells just once. Facet
 * numbers are positions in the vector given to build.
 */
#include "partmodel/facetgrid.h"

#include <algorithm>

namespace partmodel {

namespace {

constexpr double kMaxCells = 4.0e6;
constexpr int kMaxCellsPerFacet = 256;

bool finite_box(const FacetBox& b) {
    return std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) && std::isfinite(b.ymax) &&
           b.xmin <= b.xmax && b.ymin <= b.ymax;
}

}  // namespace

void FacetGrid::clear() { *this = FacetGrid{}; }

void FacetGrid::next_epoch() {
    // Stamp 0 means not yet visited, so the epoch must not be 0 while marking. Once the counter
    // wraps, old stamps could equal new epochs, hence the refill.
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        epoch_ = 1;
    }
}

void FacetGrid::build(const std::vector<FacetBox>& boxes, double cell_hint) {
    clear();
    stamp_.assign(boxes.size(), 0u);
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300, extent = 0;
    std::size_t finite = 0;
    for (const FacetBox& b : boxes) {
        if (!finite_box(b)) continue;
        ++finite;
        xmin = std::min(xmin, static_cast<double>(b.xmin));
        xmax = std::max(xmax, static_cast<double>(b.xmax));
        ymin = std::min(ymin, static_cast<double>(b.ymin));
        ymax = std::max(ymax, static_cast<double>(b.ymax));
        extent += std::max(static_cast<double>(b.xmax) - b.xmin, static_cast<double>(b.ymax) - b.ymin);
    }
    // nx_ stays 0 on this path, which makes visit pass over the whole facet list.
    if (finite == 0) {
        for (std::size_t i = 0; i < boxes.size(); ++i) apart_.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    // Cells about the size of a facet, no smaller than the hint, and not
    // more of them than the table allows.
    const double w = std::max(xmax - xmin, 1e-6), h = std::max(ymax - ymin, 1e-6);
    double cell = std::max(extent / static_cast<double>(finite), cell_hint);
    // Limits the table for small facets on a wide part: 1000 x 1000 with facets of 0.1 gives
    // sqrt(1e6 / 4e6) = 0.5, so 2001 cells a side.
    cell = std::max(cell, std::sqrt(w * h / kMaxCells));
    // Bounds one axis of a long thin part, where the area bound alone would still allow millions
    // of columns.
    cell = std::max(cell, std::max(w, h) / 65536.0);
    if (!(cell > 0)) cell = 1;
    cell_ = cell;
    x0_ = xmin;
    y0_ = ymin;
    nx_ = static_cast<int>(w / cell) + 1;
    ny_ = static_cast<int>(h / cell) + 1;
    const std::size_t ncell = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    // Counts go one slot to the right, so that the running sum turns them into starts: counts 2,
    // 0, 3 give 0, 2, 2, 5.
    start_.assign(ncell + 1, 0u);

    struct Span {
        int ix0, ix1, iy0, iy1;
    };
    auto span_of = [&](const FacetBox& b) {
        return Span{cell_of(b.xmin, x0_, cell_, nx_), std::min(cell_of(b.xmax, x0_, cell_, nx_), nx_ - 1),
                    cell_of(b.ymin, y0_, cell_, ny_), std::min(cell_of(b.ymax, y0_, cell_, ny_), ny_ - 1)};
    };
    auto in_grid = [&](const FacetBox& b, Span& s) {
        if (!finite_box(b)) return false;
        s = span_of(b);
        s.ix0 = std::max(s.ix0, 0);
        s.iy0 = std::max(s.iy0, 0);
        const double cells = static_cast<double>(s.ix1 - s.ix0 + 1) * (s.iy1 - s.iy0 + 1);
        return cells <= kMaxCellsPerFacet;
    };
    // Two passes: the counts, then the entries.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Span s;
        if (!in_grid(boxes[i], s)) {
            apart_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (int iy = s.iy0; iy <= s.iy1; ++iy)
            for (int ix = s.ix0; ix <= s.ix1; ++ix) ++start_[static_cast<std::size_t>(iy) * nx_ + ix + 1];
    }
    for (std::size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
    items_.assign(start_[ncell], 0u);
    // Write position per cell, a copy so that start_ keeps the beginnings.
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        Span s;
        if (!in_grid(boxes[i], s)) continue;
        for (int iy = s.iy0; iy <= s.iy1; ++iy)
            for (int ix = s.ix0; ix <= s.ix1; ++ix)
                items_[fill[static_cast<std::size_t>(iy) * nx_ + ix]++] = static_cast<std::uint32_t>(i);
    }
}

}  // namespace partmodel
