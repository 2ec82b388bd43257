// Generator of the passlink31/30 benchmark zone: the machined pocket of the
// test fixtures tessellated to about the facets asked, a ball tool path
// over it, and open cutting arcs (points each) above the part on a grid of
// centres, row by row, split into level groups of consecutive curves.
//
//   passlink_early_zone OUTDIR [curves] [points] [groups] [facets]
//
// OUTDIR receives zone/ (QRLZONE), home/ (QRLHOME) and tmp/ (QRLTMPDIR).
#include <cstdio>
#include <cstdlib>

#include "bench/linkzone_bench.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: passlink_early_zone OUTDIR [curves] [points] [groups] [facets]\n");
        return 2;
    }
    const int ncurves = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int per = argc > 3 ? std::atoi(argv[3]) : 100;
    const int groups = argc > 4 ? std::atoi(argv[4]) : 1;
    const double nfacets = argc > 5 ? std::atof(argv[5]) : 50000;
    if (ncurves < 1 || per < 2 || groups < 1) {
        std::fprintf(stderr, "passlink_early_zone: curves >= 1, points >= 2, groups >= 1\n");
        return 2;
    }

    linkbench::ZoneFixture zone;
    linkbench::write_pocket_zone(zone, nfacets);
    const qrltesting::CurveSet set = linkbench::curves_on_grid(
        ncurves, per, [](int) { return false; },
        [&](int c) { return static_cast<int>(static_cast<long long>(c) * groups / ncurves) + 1; });
    if (!linkbench::write_out(zone, set, argv[1], "passlink_early_zone")) return 1;
    std::printf("%d curves of %d points in %d level groups\n", ncurves, per, groups);
    return 0;
}
