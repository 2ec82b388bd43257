// Spatial index of the box stores (block boxes, curve groups) for the
// section driver: a uniform grid of bins over the boxes' XY extent. A query
// by section gives every box that can pass the section's box test, in
// ascending store order, so that the driver visits the same boxes in the
// same order as its plain loop over the store.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "partmodel/boxgrid.h"

namespace partmodel {

class BoxIndex {
public:
    // Boxes (xmin, xmax, ymin, ymax) of records first .. first + n - 1.
    void build(const std::vector<std::array<float, 4>>& boxes, int first);
    // Records whose box can meet the section from (x1, y1) to (x2, y2)
    // under the section box test (the line through the section crosses the
    // box and the box's extent along the section meets the section),
    // ascending. A superset: the caller applies the test itself.
    void query(float x1, float y1, float x2, float y2, std::vector<std::int32_t>& out) const;
    int size() const { return n_; }

private:
    int first_ = 1, n_ = 0;
    double gx0_ = 0, gy0_ = 0, bin_ = 1;
    int nx_ = 0, ny_ = 0;
    double reach_ = 0;  // largest diagonal of a binned box
    CellLists cells_;
    std::vector<std::int32_t> always_;
    mutable VisitMarks marks_;
};

// The indexes of the run's stores, built on first use after the stores
// changed; the driver asks them unless the plain loop is selected.
const BoxIndex& block_index();
const BoxIndex& group_index();
void projindex_invalidate();
// false: the section driver and the curve crossings loop over the stores.
void projindex_use(bool on);
bool projindex_in_use();

}  // namespace partmodel
