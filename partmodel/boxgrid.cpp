#include "partmodel/boxgrid.h"

namespace partmodel {

void BoxGrid::build(const std::vector<GridBox>& boxes, double across) {
    *this = BoxGrid{};
    if (boxes.empty()) return;
    float gx0 = 1e30f, gx1 = -1e30f, gy0 = 1e30f, gy1 = -1e30f;
    int last_id = -1;
    for (const GridBox& b : boxes) {
        gx0 = std::min(gx0, b.xmin);
        gx1 = std::max(gx1, b.xmax);
        gy0 = std::min(gy0, b.ymin);
        gy1 = std::max(gy1, b.ymax);
        last_id = std::max(last_id, b.id);
    }
    const double w = std::max(1e-3, static_cast<double>(gx1) - gx0);
    const double h = std::max(1e-3, static_cast<double>(gy1) - gy0);
    double cell = std::sqrt(w * h / std::max<double>(1.0, static_cast<double>(boxes.size()) / 2.0));
    cell = std::max({cell, w / across, h / across, 1e-3});
    cell_ = static_cast<float>(cell);
    x0_ = gx0;
    y0_ = gy0;
    nx_ = static_cast<int>(w / cell) + 1;
    ny_ = static_cast<int>(h / cell) + 1;
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    start_.assign(cells + 1, 0);
    // Two passes: the counts, then the entries.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> fill;
        if (pass == 1) {
            for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
            items_.assign(static_cast<std::size_t>(start_[cells]), 0);
            fill.assign(start_.begin(), start_.end() - 1);
        }
        for (const GridBox& b : boxes) {
            const int i0 = col(b.xmin), i1 = col(b.xmax), j0 = row(b.ymin), j1 = row(b.ymax);
            if (static_cast<long long>(i1 - i0 + 1) * (j1 - j0 + 1) > kWideCells) {
                if (pass == 0) wide_.push_back(b.id);
                continue;
            }
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const std::size_t c =
                        static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
                    if (pass == 0)
                        ++start_[c + 1];
                    else
                        items_[static_cast<std::size_t>(fill[c]++)] = b.id;
                }
        }
    }
    stamp_of_.assign(static_cast<std::size_t>(last_id) + 1, 0u);
}

}  // namespace partmodel
