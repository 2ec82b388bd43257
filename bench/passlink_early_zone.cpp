// Generator of the passlink31/30 benchmark zone: the machined pocket of the
// test fixtures tessellated to about the facets asked, a ball tool path
// over it, and open cutting arcs (points each) above the part on a grid of
// centres, row by row, split into level groups of consecutive curves.
//
//   passlink_early_zone OUTDIR [curves] [points] [groups] [facets]
//
// OUTDIR receives zone/ (QRLZONE), home/ (QRLHOME) and tmp/ (QRLTMPDIR).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace fs = std::filesystem;
using namespace qrltesting;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: passlink_early_zone OUTDIR [curves] [points] [groups] [facets]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int ncurves = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int per = argc > 3 ? std::atoi(argv[3]) : 100;
    const int groups = argc > 4 ? std::atoi(argv[4]) : 1;
    const double nfacets = argc > 5 ? std::atof(argv[5]) : 50000;
    if (ncurves < 1 || per < 2 || groups < 1) {
        std::fprintf(stderr, "passlink_early_zone: curves >= 1, points >= 2, groups >= 1\n");
        return 2;
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "tmp", ec);

    ZoneFixture zone;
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

    // Arcs of radius 0.8 at z = 6, above the part (top at 0, ball of
    // radius 3), centres row by row inside the domain.
    CurveSet set;
    const int cols = static_cast<int>(std::ceil(std::sqrt(ncurves * 1.3)));
    const int rows = (ncurves + cols - 1) / cols;
    const double dx = (MachinedPart::xmax - MachinedPart::xmin - 4) / cols;
    const double dy = (MachinedPart::ymax - MachinedPart::ymin - 4) / rows;
    for (int c = 0; c < ncurves; ++c) {
        const double cx = MachinedPart::xmin + 2 + dx * (c % cols + 0.5);
        const double cy = MachinedPart::ymin + 2 + dy * (c / cols + 0.5);
        const int first = static_cast<int>(set.points.size()) + 2;
        for (int k = 0; k < per; ++k) {
            const double a = M_PI * k / (per - 1);
            set.points.push_back(
                {static_cast<float>(cx + 0.8 * std::cos(a)), static_cast<float>(cy + 0.8 * std::sin(a)), 6.0f});
        }
        const int level = static_cast<int>(static_cast<long long>(c) * groups / ncurves) + 1;
        set.lines.push_back({first, static_cast<int>(set.points.size()) + 1, level});
    }
    if (!write_point_file(zone.tmp_path("qrlcon.res"), set.points) ||
        !write_curve_list(zone.tmp_path("qrlcon.tab"), set.lines)) {
        std::fprintf(stderr, "passlink_early_zone: cannot write the curves\n");
        return 1;
    }
    fs::copy(zone.zone(), out / "zone", fs::copy_options::recursive, ec);
    if (!ec) fs::copy(fs::path(zone.zone()).parent_path() / "home", out / "home", fs::copy_options::recursive, ec);
    if (!ec) fs::copy(zone.tmp(), out / "tmp", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "passlink_early_zone: %s\n", ec.message().c_str());
        return 1;
    }
    std::printf("%d curves of %d points in %d level groups\n", ncurves, per, groups);
    return 0;
}
