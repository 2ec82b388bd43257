/*
 * Builds the grid in one go: extent of the boxes, cell size, cell lists, then the ids and marks
 * that queries use.
 */
#include "partmodel/boxgrid.h"

namespace partmodel {

void BoxGrid::build(const std::vector<GridBox>& boxes, double across) {
    *this = BoxGrid{};
    if (boxes.empty()) return;
    float gx0 = 1e30f, gx1 = -1e30f, gy0 = 1e30f, gy1 = -1e30f;
    for (const GridBox& b : boxes) {
        // A coordinate that is not a number fails the comparison and leaves the extent as it was.
        gx0 = std::min(gx0, b.xmin);
        gx1 = std::max(gx1, b.xmax);
        gy0 = std::min(gy0, b.ymin);
        gy1 = std::max(gy1, b.ymax);
    }
    const double w = std::max(1e-3, static_cast<double>(gx1) - gx0);
    const double h = std::max(1e-3, static_cast<double>(gy1) - gy0);
    // 200 boxes over 100 x 100 give cells of 10 and, with the extra one for the far edge, 11
    // columns.
    double cell = std::sqrt(w * h / std::max<double>(1.0, static_cast<double>(boxes.size()) / 2.0));
    cell = std::max({cell, w / across, h / across, 1e-3});
    cell_ = static_cast<float>(cell);
    x0_ = gx0;
    y0_ = gy0;
    nx_ = static_cast<int>(w / cell) + 1;
    ny_ = static_cast<int>(h / cell) + 1;
    lists_.build(
        nx_, ny_, boxes.size(), kWideCells,
        [&](std::size_t k, CellLists::Span& sp) {
            const GridBox& b = boxes[k];
            sp = {col(b.xmin), col(b.xmax), row(b.ymin), row(b.ymax)};
            return true;
        },
        wide_);
    for (const GridBox& b : boxes) ids_.push_back(b.id);
    // The lists keep box positions, which visit marks and then translates; the wide boxes are
    // turned into ids here, as visit passes them on directly.
    for (int& k : wide_) k = ids_[static_cast<std::size_t>(k)];
    marks_.reset(boxes.size());
}

}  // namespace partmodel
