// Generator of the passlink33 benchmark zone: the machined pocket of the
// test fixtures tessellated to about the facets asked, a ball tool path
// over it, and cutting curves above the part (closed loops and open arcs,
// 100 points each) on a grid of centres.
//
//   passlink_zone OUTDIR [curves] [points] [facets]
//
// OUTDIR receives zone/ (QRLZONE), home/ (QRLHOME) and tmp/ (QRLTMPDIR).
#include <cstdio>
#include <cstdlib>

#include "bench/linkzone_bench.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: passlink_zone OUTDIR [curves] [points] [facets]\n");
        return 2;
    }
    const int ncurves = argc > 2 ? std::atoi(argv[2]) : 10000;
    const long npoints = argc > 3 ? std::atol(argv[3]) : 1000000;
    const double nfacets = argc > 4 ? std::atof(argv[4]) : 200000;
    const int per = static_cast<int>(npoints / ncurves);

    linkbench::ZoneFixture zone;
    linkbench::write_pocket_zone(zone, nfacets);
    // Loops and arcs in turn, each a level group of its own.
    const qrltesting::CurveSet set = linkbench::curves_on_grid(
        ncurves, per, [](int c) { return c % 2 == 0; }, [](int c) { return c + 1; });
    if (!linkbench::write_out(zone, set, argv[1], "passlink_zone")) return 1;
    std::printf("%d curves, %zu points\n", ncurves, set.points.size());
    return 0;
}
