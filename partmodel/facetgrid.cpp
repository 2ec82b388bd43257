/*
 * Sorts facet boxes into the square cells of an XY grid that FacetGrid::visit searches. build
 * measures the finite boxes, derives one cell size from them and hands each box's cell range to
 * the cell lists. Boxes the grid cannot take have their indices in apart_, which visit walks on
 * every query, so no facet is lost.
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

void FacetGrid::build(const std::vector<FacetBox>& boxes, double cell_hint) {
    clear();
    marks_.reset(boxes.size());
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
    // clear() left nx_ at 0, so visit falls back to every facet.
    if (finite == 0) {
        for (std::size_t i = 0; i < boxes.size(); ++i) apart_.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    // Cells about the size of a facet, no smaller than the hint, and not
    // more of them than the table allows.
    const double w = std::max(xmax - xmin, 1e-6), h = std::max(ymax - ymin, 1e-6);
    double cell = std::max(extent / static_cast<double>(finite), cell_hint);
    // Holds w x h / cell² to kMaxCells: 4000 by 4000 needs cells of at least 2.
    cell = std::max(cell, std::sqrt(w * h / kMaxCells));
    cell = std::max(cell, std::max(w, h) / 65536.0);
    if (!(cell > 0)) cell = 1;
    cell_ = cell;
    x0_ = xmin;
    y0_ = ymin;
    // The extra cell takes the far edge: width 10 with cell 5 gives 3 cells, and x = xmin + 10
    // falls in cell 2.
    nx_ = static_cast<int>(w / cell) + 1;
    ny_ = static_cast<int>(h / cell) + 1;
    cells_.build(
        nx_, ny_, boxes.size(), kMaxCellsPerFacet,
        [&](std::size_t i, CellLists::Span& s) {
            const FacetBox& b = boxes[i];
            if (!finite_box(b)) return false;
            // cell_of may answer -1 or n, so the range is held to cells that exist.
            s = {std::max(cell_of(b.xmin, x0_, cell_, nx_), 0), std::min(cell_of(b.xmax, x0_, cell_, nx_), nx_ - 1),
                 std::max(cell_of(b.ymin, y0_, cell_, ny_), 0), std::min(cell_of(b.ymax, y0_, cell_, ny_), ny_ - 1)};
            return true;
        },
        apart_);
}

}  // namespace partmodel
