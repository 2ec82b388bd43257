/*
 * Lays out a part database in memory as float arrays, writes its five files at the end, and
 * generates analytic grids to put in it. Each entity gets a record in main and a box in dims, both
 * after nine leading records, while its points and normals go to arrays shared by the entities.
 * Lists are referred to by record number counted from 1, so that number is taken before the list
 * is appended. The grid generators emit nodes in the order the writer copies them.
 */
#include "testing/projection_fixture.h"

#include <cmath>
#include <string>

namespace qrltesting {

namespace {

constexpr float MARKER = 99998.0f;

// Values below 5000000 go whole into first; larger ones become minus the thousands and the
// remainder, so the sign tells the two forms apart: 5000123 gives -5000 and 123.
void split_int(int v, float& first, float& second) {
    if (v < 5000000) {
        first = static_cast<float>(v);
        second = 0.0f;
    } else {
        first = -static_cast<float>(v / 1000);
        second = static_cast<float>(v % 1000);
    }
}

void add(std::vector<float>& v, const Point& p) { v.insert(v.end(), {p.x, p.y, p.z}); }

// b holds min and max for x, y and z in turn. Separator points, marked by a huge x or z, are
// skipped so that they don't stretch the box.
void widen(std::vector<float>& b, const Point& p) {
    if (p.x > 90000.0f || p.z > 90000.0f) return;
    b[0] = std::min(b[0], p.x);
    b[1] = std::max(b[1], p.x);
    b[2] = std::min(b[2], p.y);
    b[3] = std::max(b[3], p.y);
    b[4] = std::min(b[4], p.z);
    b[5] = std::max(b[5], p.z);
}

}  // namespace

void write_projection_part(const ZoneFixture& zone, const std::vector<ProjEntity>& entities) {
    const int count = 9 + static_cast<int>(entities.size());
    std::vector<float> main(static_cast<std::size_t>(count) * 12, 0.0f);
    std::vector<float> visu = {MARKER, MARKER, MARKER};
    std::vector<float> usib = {MARKER, MARKER, MARKER};
    std::vector<float> usis = {MARKER, MARKER, MARKER};
    std::vector<float> dims(static_cast<std::size_t>(count) * 6, 0.0f);
    int n1 = 0, n2 = 0;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const ProjEntity& en = entities[e];
        float* rec = &main[(9 + e) * 12];
        rec[0] = static_cast<float>(en.type);
        rec[2] = static_cast<float>(en.state);
        rec[5] = static_cast<float>(en.kind);
        rec[6] = en.offset;
        std::vector<float> box = {99999.0f, -99999.0f, 99999.0f, -99999.0f, 99999.0f, -99999.0f};
        if (!en.polyline.empty()) {
            // The array starts with a marker as record 1, so the first list begins at record 2 (3
            // / 3 + 1); without a polyline the field stays 0.
            rec[8] = static_cast<float>(usib.size() / 3 + 1);
            for (const auto& p : en.polyline) {
                add(usib, p);
                widen(box, p);
            }
            usib.insert(usib.end(), {MARKER, MARKER, MARKER});
        }
        if (!en.grids.empty() || !en.curves.empty()) {
            split_int(static_cast<int>(usis.size() / 3 + 1), rec[9], rec[11]);
            for (const auto& g : en.grids) {
                usis.insert(usis.end(), {1.0f, 0.0f, 0.0f});
                // An override changes just the header; the nodes below are still written in full.
                usis.insert(usis.end(), {g.header_nq ? *g.header_nq : static_cast<float>(g.nq),
                                         g.header_np ? *g.header_np : static_cast<float>(g.np), 0.0f});
                for (std::size_t i = 0; i < g.points.size(); ++i) {
                    add(usis, g.points[i]);
                    add(usis, g.normals[i]);
                    widen(box, g.points[i]);
                }
            }
            for (const auto& c : en.curves) {
                usis.insert(usis.end(), {2.0f, 0.0f, 0.0f});
                for (const auto& curve : c.curves) {
                    usis.insert(usis.end(), {static_cast<float>(curve.size()), 0.0f, 0.0f});
                    for (const auto& pn : curve) {
                        add(usis, pn.first);
                        add(usis, pn.second);
                        widen(box, pn.first);
                    }
                }
                // A zero where a curve's point count would stand closes the item.
                usis.insert(usis.end(), {0.0f, 0.0f, 0.0f});
            }
            usis.insert(usis.end(), {MARKER, 0.0f, 0.0f});
        }
        // A given box replaces the measured one and should hold six values, as the copy takes its
        // length from it. With neither points nor a given box, the inverted start values are
        // written.
        if (en.box) box = *en.box;
        std::copy(box.begin(), box.end(), dims.begin() + static_cast<long>((9 + e) * 6));
        if (en.type == 1) ++n1;
        if (en.type == 2) ++n2;
    }
    // The header is filled last because the array sizes are final only after the loop.
    float* head = main.data();
    head[0] = static_cast<float>(count);
    head[1] = static_cast<float>(n1);
    head[2] = static_cast<float>(n2);
    head[7] = static_cast<float>(visu.size() / 3);
    head[8] = static_cast<float>(usib.size() / 3);
    split_int(static_cast<int>(usis.size() / 3), head[9], head[11]);
    float* r2 = &main[12];
    r2[4] = 100.0f;
    write_bytes(zone.zone_path("basepart.bas"), direct_reals_file(12, main));
    write_bytes(zone.zone_path("basevisu.bas"), direct_reals_file(3, visu));
    write_bytes(zone.zone_path("baseusib.bas"), direct_reals_file(3, usib));
    write_bytes(zone.zone_path("baseusis.bas"), direct_reals_file(3, usis));
    write_bytes(zone.zone_path("basedim.bas"), direct_reals_file(6, dims));
}

GridItem plane_grid(float x0, float y0, float x1, float y1, int np, int nq, float z) {
    GridItem g;
    g.np = np;
    g.nq = nq;
    for (int p = 0; p < np; ++p)
        for (int q = 0; q < nq; ++q) {
            // Dividing by np - 1 puts the last node on x1, so np and nq must be at least 2. From 0
            // to 10 with np = 5, p = 2 gives 5.
            float x = x0 + (x1 - x0) * static_cast<float>(p) / static_cast<float>(np - 1);
            float y = y0 + (y1 - y0) * static_cast<float>(q) / static_cast<float>(nq - 1);
            g.points.push_back({x, y, z});
            g.normals.push_back({0.0f, 0.0f, 1.0f});
        }
    return g;
}

GridItem sphere_cap_grid(Point c, float rs, float half, int np, int nq) {
    GridItem g;
    g.np = np;
    g.nq = nq;
    for (int p = 0; p < np; ++p)
        for (int q = 0; q < nq; ++q) {
            double x = c.x - half + 2.0 * half * p / (np - 1);
            double y = c.y - half + 2.0 * half * q / (nq - 1);
            double dx = x - c.x, dy = y - c.y;
            // With rs = 5, dx = 3 and dy = 0 the height is 4 and the normal (0.6, 0, 0.8). The
            // clamp puts nodes beyond the sphere's outline at the centre's height instead of
            // giving NaN.
            double h = std::sqrt(std::max(0.0, static_cast<double>(rs) * rs - dx * dx - dy * dy));
            g.points.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(c.z + h)});
            g.normals.push_back({static_cast<float>(dx / rs), static_cast<float>(dy / rs), static_cast<float>(h / rs)});
        }
    return g;
}

}  // namespace qrltesting
