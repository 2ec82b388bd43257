/*
 * Sorts XY boxes into a grid of square bins, so that a section is compared with the boxes near it
 * instead of the whole store. A query joins the boxes kept outside the grid with those in the bins
 * along the lengthened section, then sorts them into store order. The two shared indexes, for
 * blocks and for curve groups, are refreshed together on access. Queries write to the index's
 * marks although they are const, so two of them must not run on one index at the same time.
 */
#include "partmodel/projindex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "partmodel/projcontext.h"
#include "partmodel/projstores.h"

namespace partmodel {

void BoxIndex::build(const std::vector<std::array<float, 4>>& boxes, int first) {
    first_ = first;
    n_ = static_cast<int>(boxes.size());
    cells_ = CellLists{};
    always_.clear();
    marks_.reset(boxes.size());
    nx_ = ny_ = 0;
    reach_ = 0;
    if (boxes.empty()) return;
    // Extent and a bin size of about two boxes a bin.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300, area = 0;
    int normal = 0;
    // A box with a non-finite, inverted or huge side would distort the extent and the mean area,
    // so it counts in neither; the same test keeps it out of the bins below.
    auto usable = [](const std::array<float, 4>& b) {
        return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) &&
               b[0] <= b[1] && b[2] <= b[3] && std::fabs(b[0]) < 1e7f && std::fabs(b[1]) < 1e7f &&
               std::fabs(b[2]) < 1e7f && std::fabs(b[3]) < 1e7f;
    };
    for (const auto& b : boxes) {
        if (!usable(b)) continue;
        x0 = std::min(x0, static_cast<double>(b[0]));
        x1 = std::max(x1, static_cast<double>(b[1]));
        y0 = std::min(y0, static_cast<double>(b[2]));
        y1 = std::max(y1, static_cast<double>(b[3]));
        area += (static_cast<double>(b[1]) - b[0]) * (static_cast<double>(b[3]) - b[2]);
        ++normal;
    }
    if (normal > 0) {
        const double span = std::max({x1 - x0, y1 - y0, 1e-3});
        // The bin side is that of a square with the mean box area, but at least 1/1024 of the
        // span, which holds the grid to about 1025 bins a side even when the boxes have no area.
        // For 10 x 10 boxes spread over 1000 x 500 the side is 10 and the grid 101 x 51.
        bin_ = std::max(std::sqrt(area / normal), span / 1024.0);
        if (bin_ <= 0) bin_ = span;
        gx0_ = x0;
        gy0_ = y0;
        nx_ = static_cast<int>((x1 - x0) / bin_) + 1;
        ny_ = static_cast<int>((y1 - y0) / bin_) + 1;
    }
    // Each query is lengthened by the largest binned diagonal, so one long box would widen them
    // all. With bins of 10 the limit is 80: a 60 x 60 box, diagonal 84.9, stays out of the bins.
    const double big = 8.0 * bin_;
    cells_.build(
        nx_, ny_, boxes.size(), std::numeric_limits<long long>::max(),
        [&](std::size_t k, CellLists::Span& s) {
            const auto& b = boxes[k];
            if (!usable(b)) return false;
            const double diag = std::hypot(static_cast<double>(b[1]) - b[0], static_cast<double>(b[3]) - b[2]);
            if (diag > big) return false;
            reach_ = std::max(reach_, diag);
            s.ix0 = std::clamp(static_cast<int>((b[0] - gx0_) / bin_), 0, nx_ - 1);
            s.ix1 = std::clamp(static_cast<int>((b[1] - gx0_) / bin_), 0, nx_ - 1);
            s.iy0 = std::clamp(static_cast<int>((b[2] - gy0_) / bin_), 0, ny_ - 1);
            s.iy1 = std::clamp(static_cast<int>((b[3] - gy0_) / bin_), 0, ny_ - 1);
            return true;
        },
        always_);
}

void BoxIndex::query(float x1, float y1, float x2, float y2, std::vector<std::int32_t>& out) const {
    out.clear();
    if (n_ == 0) return;
    marks_.next();
    for (std::int32_t k : always_) {
        marks_.mark(static_cast<std::size_t>(k));
        out.push_back(k);
    }
    if (nx_ > 0) {
        // A box that passes the test meets the line through the section
        // within its own diagonal of the section's extent: the section
        // lengthened by the largest diagonal (and a margin for rounding)
        // meets it. Its bins are those the lengthened segment passes.
        double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
        double L = std::hypot(dx, dy);
        double cx = 1, cy = 0;
        // A section of zero length has no direction and keeps +x, so that it can still be
        // lengthened.
        if (L > 0) cx = dx / L, cy = dy / L;
        const double mag = std::max({std::fabs(static_cast<double>(x1)), std::fabs(static_cast<double>(y1)),
                                     std::fabs(static_cast<double>(x2)), std::fabs(static_cast<double>(y2)),
                                     std::fabs(gx0_), std::fabs(gy0_), 1.0});
        const double ext = reach_ + 0.01 + 1e-5 * mag;
        const double ax = x1 - cx * ext, ay = y1 - cy * ext;
        const double bx = x2 + cx * ext, by = y2 + cy * ext;
        // Rows of bins the segment passes, each with its x range; one bin
        // more on each side covers rounding at the bin edges.
        const double pad = 1e-6 * mag + 1e-9;
        double ylo = std::min(ay, by), yhi = std::max(ay, by);
        // Bin numbers held in range before the conversion.
        auto cell = [&](double w, int n) {
            // Converting an out-of-range double to int is undefined. The limits -2 and n + 1 lie
            // far enough out that, after the widening by one bin, a segment wholly off the grid
            // still gives an empty range.
            return static_cast<int>(std::clamp(std::floor(w / bin_), -2.0, static_cast<double>(n) + 1));
        };
        int j0 = std::max(cell(ylo - gy0_, ny_) - 1, 0);
        int j1 = std::min(cell(yhi - gy0_, ny_) + 1, ny_ - 1);
        for (int j = j0; j <= j1; ++j) {
            double ry0 = gy0_ + j * bin_ - pad, ry1 = gy0_ + (j + 1) * bin_ + pad;
            double sx0, sx1;
            if (std::fabs(by - ay) < 1e-12) {
                if (ay < ry0 || ay > ry1) continue;
                sx0 = std::min(ax, bx);
                sx1 = std::max(ax, bx);
            } else {
                // t0 and t1 are the fractions of the segment at which it enters and leaves the
                // row. From (0, 0) to (80, 40), the row y = 10 to 20 gives 0.25 and 0.5, so x runs
                // from 20 to 40. Clipping to 0..1 drops rows beyond the ends.
                double t0 = (ry0 - ay) / (by - ay), t1 = (ry1 - ay) / (by - ay);
                if (t0 > t1) std::swap(t0, t1);
                t0 = std::max(t0, 0.0);
                t1 = std::min(t1, 1.0);
                if (t0 > t1) continue;
                sx0 = ax + t0 * (bx - ax);
                sx1 = ax + t1 * (bx - ax);
                if (sx0 > sx1) std::swap(sx0, sx1);
            }
            int i0 = std::max(cell(sx0 - pad - gx0_, nx_) - 1, 0);
            int i1 = std::min(cell(sx1 + pad - gx0_, nx_) + 1, nx_ - 1);
            cells_.visit_row(j, i0, i1, [&](std::uint32_t k) {
                // A box that covers several bins turns up more than once; its mark lets it through
                // the first time.
                if (marks_.mark(k)) out.push_back(static_cast<std::int32_t>(k));
            });
        }
    }
    std::sort(out.begin(), out.end());
    // Marks and bins count boxes from 0, so the record number is added last.
    for (std::int32_t& k : out) k += first_;
}

namespace {

struct Indexes {
    BoxIndex blocks, groups;
    bool valid = false;
    int nblk = -1, ngroups = -1;
    bool use = true;
};

Indexes& indexes() {
    static Indexes x;
    return x;
}

void ensure() {
    Indexes& x = indexes();
    const ProjContext& c = projctx();
    // This notices a change in the number of records, not in their boxes: code that alters boxes
    // while both counts stay the same must call projindex_invalidate.
    if (x.valid && x.nblk == c.nblk && x.ngroups == c.ngroups) return;
    std::vector<std::array<float, 4>> boxes;
    boxes.reserve(static_cast<std::size_t>(std::max(c.nblk, 0)));
    for (int k = 1; k <= c.nblk; ++k) {
        BlockBox b;
        libloc(k, b);
        boxes.push_back({b.xmin, b.xmax, b.ymin, b.ymax});
    }
    x.blocks.build(boxes, 1);
    boxes.clear();
    for (int k = 1; k <= c.ngroups; ++k) {
        CurveGroup g;
        ligroup(k, g);
        boxes.push_back({g.xmin, g.xmax, g.ymin, g.ymax});
    }
    x.groups.build(boxes, 1);
    x.nblk = c.nblk;
    x.ngroups = c.ngroups;
    x.valid = true;
}

}  // namespace

const BoxIndex& block_index() {
    ensure();
    return indexes().blocks;
}

const BoxIndex& group_index() {
    ensure();
    return indexes().groups;
}

void projindex_invalidate() { indexes().valid = false; }
void projindex_use(bool on) { indexes().use = on; }
bool projindex_in_use() { return indexes().use; }

}  // namespace partmodel
