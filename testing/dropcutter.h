// Test support: the exact drop cutter, the oracle of every height test. A
// ball or bull-nose tool is dropped along its axis onto plane polygons (the
// facets of test surfaces, each surface's allowance added to the corner
// radius) in double precision; heights are of the reference point, the tip
// plus the corner radius. Beside it the shrunk-tool check: a tool position
// cuts into the part by more than 0.01 exactly when it stands below the
// exact height of the same tool with its corner radius 0.01 smaller.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrltesting {

// A torus tool: corner radius r, its centres at R from the axis (a ball:
// R = 0).
struct Cutter {
    double R = 0;
    double r = 0;
};

struct V3 {
    double x = 0, y = 0, z = 0;
};

enum class Contact { none, face, vertex, edge };

struct DropHeight {
    double z = -INFINITY;  // -inf: nothing under the tool
    Contact kind = Contact::none;
    V3 a{}, b{};   // the edge of an edge contact
    double t = 0;  // where on it (0 at a, 1 at b)
};

// The lateral penetration that edge sampling every h lets through with a
// corner radius r: the sag (h/2)^2 / (2 r).
inline double edge_sag_bound(double h, double r) { return (h / 2) * (h / 2) / (2 * r); }

class DropCutter {
public:
    // Every facet of the surfaces (inactive ones too unless skip_inactive).
    explicit DropCutter(const std::vector<Surface>& surfaces, bool skip_inactive = true);
    // Plane polygons (closed or not) with no allowance.
    explicit DropCutter(const std::vector<std::vector<V3>>& polygons);

    // Exact height of the tool's reference point at (x, y).
    DropHeight drop(const Cutter& t, double x, double y) const;
    double height(const Cutter& t, double x, double y) const { return drop(t, x, y).z; }

    // How deep the position (x, y, z) cuts in by the shrunk-tool rule: the
    // exact height of the tool with corner radius r - 0.01 minus z
    // (positive: cuts in by more than 0.01; -inf: nothing under). With
    // edge_sag > 0, a position whose contact is an edge or a vertex is
    // judged with the corner radius smaller by that sag too: the margin of
    // a method that samples the edges.
    double penetration(const Cutter& t, double x, double y, double z, double edge_sag = 0) const;

    std::size_t facets() const { return polys_.size(); }

private:
    struct Poly {
        std::vector<V3> p;  // closed: p.front() == p.back()
        double xmin, xmax, ymin, ymax, zmax;
        double allowance;
        V3 n;  // unit normal, n.z >= 0
    };
    void add(std::vector<V3> pts, double allowance);
    void build_index();

    std::vector<Poly> polys_;
    // A uniform grid over the polygons' boxes: cell -> polygon numbers.
    double gx0_ = 0, gy0_ = 0, cell_ = 1;
    int gnx_ = 1, gny_ = 1;
    std::vector<std::size_t> start_;
    std::vector<std::size_t> items_;
    double max_allowance_ = 0;
    mutable std::vector<unsigned> stamp_;
    mutable unsigned tick_ = 0;
};

// One place of a path where it cuts in the most.
struct PathGouge {
    double depth = -INFINITY;  // as penetration(); <= 0 everywhere passes
    double x = 0, y = 0, z = 0;
    std::size_t segment = 0;  // the segment from point segment to segment + 1
};

// Every segment of the polyline sampled every `step` along its 3-D length
// (both ends included) under the shrunk-tool rule; the deepest sample.
PathGouge deepest_gouge(const DropCutter& part, const Cutter& t, const std::vector<V3>& path, double edge_sag = 0,
                        double step = 0.05);

}  // namespace qrltesting
