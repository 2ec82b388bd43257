// Uniform XY grid over boxes in single precision, for the facet-base reader
// and drapeline's level index: each cell lists the boxes that meet it; a box
// covering more than kWideCells cells is kept apart and offered to every
// query. A query by box gives every listed box whose cells meet it once,
// then every box kept apart; the caller tests them exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace partmodel {

struct GridBox {
    float xmin, xmax, ymin, ymax;
    int id;  // what a query gives for the box (0 or more)
};

class BoxGrid {
public:
    static constexpr long long kWideCells = 64;

    // Builds the grid over the boxes: cells of about two boxes each, no
    // smaller than the extent over `across` nor than 1e-3. No box: no cell.
    void build(const std::vector<GridBox>& boxes, double across);

    // Calls fn(id) for every box listed in a cell meeting [x0, x1] x [y0, y1]
    // (in cell order, each once), then for every wide box.
    template <typename F>
    void visit(float x0, float x1, float y0, float y1, F&& fn) const;
    // The ids of visit that keep(id) accepts, ascending, into out.
    template <typename T, typename Keep>
    void collect(float x0, float x1, float y0, float y1, std::vector<T>& out, Keep&& keep) const {
        out.clear();
        visit(x0, x1, y0, y1, [&](int id) {
            if (keep(id)) out.push_back(id);
        });
        std::sort(out.begin(), out.end());
    }

    // Cell of a coordinate, held to the grid (no number: the first cell).
    int col(float x) const { return cell_of(x, x0_, cell_, nx_); }
    int row(float y) const { return cell_of(y, y0_, cell_, ny_); }
    int nx() const { return nx_; }
    int ny() const { return ny_; }
    const std::vector<int>& wide() const { return wide_; }
    std::size_t entries() const { return items_.size(); }

private:
    static int cell_of(float v, float g0, float cell, int n) {
        const float f = std::floor((v - g0) / cell);
        if (!(f >= 0.0f)) return 0;
        if (f >= static_cast<float>(n - 1)) return n - 1;
        return static_cast<int>(f);
    }

    float x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    std::vector<int> start_, items_;  // ids of cell c at items_[start_[c]] .. items_[start_[c + 1] - 1]
    std::vector<int> wide_;
    mutable std::vector<std::uint32_t> stamp_of_;  // by id
    mutable std::uint32_t stamp_ = 0;
};

template <typename F>
void BoxGrid::visit(float x0, float x1, float y0, float y1, F&& fn) const {
    if (nx_ == 0) return;
    if (++stamp_ == 0) {
        std::fill(stamp_of_.begin(), stamp_of_.end(), 0u);
        stamp_ = 1;
    }
    const int i0 = col(x0), i1 = col(x1), j0 = row(y0), j1 = row(y1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const std::size_t c =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
            for (int t = start_[c]; t < start_[c + 1]; ++t) {
                const int id = items_[static_cast<std::size_t>(t)];
                if (stamp_of_[static_cast<std::size_t>(id)] == stamp_) continue;
                stamp_of_[static_cast<std::size_t>(id)] = stamp_;
                fn(id);
            }
        }
    for (int id : wide_) fn(id);
}

}  // namespace partmodel
