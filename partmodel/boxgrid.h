// Uniform XY grids over boxes. CellLists holds the flat cell lists and
// the rule that keeps a box of too many cells apart, VisitMarks gives each
// box once a query; the facet bases, the projection's box index and
// drapeline's level index build on them. BoxGrid is the whole single
// precision grid of the facet-base reader and the level index: a box
// covering more than kWideCells cells is kept apart and offered to every
// query; a query by box gives every listed box whose cells meet it once,
// then every box kept apart, and the caller tests them exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace partmodel {

// The flat cell lists of a grid of nx x ny cells: the boxes of cell c (by
// number, in box order) at items[start[c]] .. items[start[c + 1] - 1]. A box
// whose span covers more than max_cells cells, or that its span function
// refuses, is kept apart instead.
class CellLists {
public:
    struct Span {
        int ix0, ix1, iy0, iy1;
    };
    // span(k, s) gives the cells of box k (0 .. n - 1), asked once a pass;
    // the boxes kept apart are appended to apart in box order.
    template <typename SpanOf, typename T>
    void build(int nx, int ny, std::size_t n, long long max_cells, SpanOf&& span, std::vector<T>& apart);
    // Calls fn(k) for every entry of the cells ix0 .. ix1 of row iy, in order.
    template <typename F>
    void visit_row(int iy, int ix0, int ix1, F&& fn) const {
        if (ix0 > ix1) return;
        const std::size_t row = static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx_);
        for (std::uint32_t p = start_[row + static_cast<std::size_t>(ix0)];
             p < start_[row + static_cast<std::size_t>(ix1) + 1]; ++p)
            fn(items_[p]);
    }
    std::size_t entries() const { return items_.size(); }

private:
    int nx_ = 0;
    std::vector<std::uint32_t> start_, items_;
};

// Marks of the boxes met by one query, so that each is given once.
class VisitMarks {
public:
    void reset(std::size_t n) {
        stamp_of_.assign(n, 0u);
        stamp_ = 0;
    }
    void next() {
        if (++stamp_ == 0) {
            std::fill(stamp_of_.begin(), stamp_of_.end(), 0u);
            stamp_ = 1;
        }
    }
    // False when k was met already in this query.
    bool mark(std::size_t k) {
        if (stamp_of_[k] == stamp_) return false;
        stamp_of_[k] = stamp_;
        return true;
    }
    std::size_t size() const { return stamp_of_.size(); }

private:
    std::vector<std::uint32_t> stamp_of_;
    std::uint32_t stamp_ = 0;
};

template <typename SpanOf, typename T>
void CellLists::build(int nx, int ny, std::size_t n, long long max_cells, SpanOf&& span, std::vector<T>& apart) {
    nx_ = nx;
    const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    start_.assign(cells + 1, 0u);
    items_.clear();
    std::vector<std::uint32_t> fill;
    // Two passes: the counts, then the entries.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
            items_.assign(start_[cells], 0u);
            fill.assign(start_.begin(), start_.end() - 1);
        }
        for (std::size_t k = 0; k < n; ++k) {
            Span s;
            if (!span(k, s) || static_cast<long long>(s.ix1 - s.ix0 + 1) * (s.iy1 - s.iy0 + 1) > max_cells) {
                if (pass == 0) apart.push_back(static_cast<T>(k));
                continue;
            }
            for (int iy = s.iy0; iy <= s.iy1; ++iy)
                for (int ix = s.ix0; ix <= s.ix1; ++ix) {
                    const std::size_t c =
                        static_cast<std::size_t>(iy) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(ix);
                    if (pass == 0)
                        ++start_[c + 1];
                    else
                        items_[fill[c]++] = static_cast<std::uint32_t>(k);
                }
        }
    }
}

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
    std::size_t entries() const { return lists_.entries(); }

private:
    static int cell_of(float v, float g0, float cell, int n) {
        const float f = std::floor((v - g0) / cell);
        if (!(f >= 0.0f)) return 0;
        if (f >= static_cast<float>(n - 1)) return n - 1;
        return static_cast<int>(f);
    }

    float x0_ = 0, y0_ = 0, cell_ = 1;
    int nx_ = 0, ny_ = 0;
    CellLists lists_;
    std::vector<int> ids_, wide_;
    mutable VisitMarks marks_;
};

template <typename F>
void BoxGrid::visit(float x0, float x1, float y0, float y1, F&& fn) const {
    if (nx_ == 0) return;
    marks_.next();
    const int i0 = col(x0), i1 = col(x1), j0 = row(y0), j1 = row(y1);
    for (int j = j0; j <= j1; ++j)
        lists_.visit_row(j, i0, i1, [&](std::uint32_t k) {
            if (marks_.mark(k)) fn(ids_[k]);
        });
    for (int id : wide_) fn(id);
}

}  // namespace partmodel
