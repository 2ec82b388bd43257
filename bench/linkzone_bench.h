// Shared by the generators of the linking benchmark zones: the machined
// pocket of the test fixtures tessellated to about the facets asked with a
// ball tool path over it, cutting curves of radius 0.8 at z = 6 (above the
// part, top at 0, ball of radius 3) on a grid of centres row by row, and the
// zone copied out.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace linkbench {

using namespace qrltesting;
namespace fs = std::filesystem;

// The zone of the pocket: facet model, window, safety value, parameters.
inline void write_pocket_zone(ZoneFixture& zone, double nfacets) {
    zone.put_ec(1.0f);
    const double area = (MachinedPart::xmax - MachinedPart::xmin) * (MachinedPart::ymax - MachinedPart::ymin);
    zone.write_facet_model(machined_part_surfaces(std::sqrt(2 * area / nfacets), 16));
    zone.write_mul(1, static_cast<float>(MachinedPart::xmin), static_cast<float>(MachinedPart::xmax),
                   static_cast<float>(MachinedPart::ymin), static_cast<float>(MachinedPart::ymax));
    zone.write_zma(1, 10.0f);
    ParFile par;
    par.numbers = {{2, 1},
                   {3, 3},
                   {4, 3},
                   {7, 1},
                   {13, static_cast<float>(MachinedPart::xmin)},
                   {14, static_cast<float>(MachinedPart::xmax)},
                   {15, static_cast<float>(MachinedPart::ymin)},
                   {16, static_cast<float>(MachinedPart::ymax)},
                   {17, -10000},
                   {18, 5},
                   {19, 5},
                   {20, 2},
                   {28, 301},
                   {34, 2},
                   {36, 1}};
    zone.write_par(0, par);
}

// ncurves curves of per points each: curve c a full loop when closed(c),
// else a half circle, with the third value level(c) in the curve list.
inline CurveSet curves_on_grid(int ncurves, int per, const std::function<bool(int)>& closed,
                               const std::function<int(int)>& level) {
    CurveSet set;
    const int cols = static_cast<int>(std::ceil(std::sqrt(ncurves * 1.3)));
    const int rows = (ncurves + cols - 1) / cols;
    const double dx = (MachinedPart::xmax - MachinedPart::xmin - 4) / cols;
    const double dy = (MachinedPart::ymax - MachinedPart::ymin - 4) / rows;
    for (int c = 0; c < ncurves; ++c) {
        const double cx = MachinedPart::xmin + 2 + dx * (c % cols + 0.5);
        const double cy = MachinedPart::ymin + 2 + dy * (c / cols + 0.5);
        const bool loop = closed(c);
        const int first = static_cast<int>(set.points.size()) + 2;
        for (int k = 0; k < per; ++k) {
            const double a = (loop ? 2 * M_PI : M_PI) * k / (per - 1);
            set.points.push_back(
                {static_cast<float>(cx + 0.8 * std::cos(a)), static_cast<float>(cy + 0.8 * std::sin(a)), 6.0f});
        }
        if (loop) set.points.back() = set.points[static_cast<std::size_t>(first - 2)];
        set.lines.push_back({first, static_cast<int>(set.points.size()) + 1, level(c)});
    }
    return set;
}

// Writes the curves into the zone and copies zone/, home/ and tmp/ to out;
// false (with a message naming the generator) when that fails.
inline bool write_out(ZoneFixture& zone, const CurveSet& set, const fs::path& out, const char* name) {
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "tmp", ec);
    if (!write_point_file(zone.tmp_path("qrlcon.res"), set.points) ||
        !write_curve_list(zone.tmp_path("qrlcon.tab"), set.lines)) {
        std::fprintf(stderr, "%s: cannot write the curves\n", name);
        return false;
    }
    fs::copy(zone.zone(), out / "zone", fs::copy_options::recursive, ec);
    if (!ec) fs::copy(fs::path(zone.zone()).parent_path() / "home", out / "home", fs::copy_options::recursive, ec);
    if (!ec) fs::copy(zone.tmp(), out / "tmp", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", name, ec.message().c_str());
        return false;
    }
    return true;
}

}  // namespace linkbench
