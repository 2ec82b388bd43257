// Writes the sample work zone of the linking programs: the machined part of
// the test fixtures (a pocket with two islands) as facet model and part
// database, two level tool paths over it (a ball and a bull-nose tool, each
// with its .par, .mul, .zma and .niv) and their cutting curves.
//
//   linkzone_gen OUTDIR
//
// OUTDIR receives zone/ (QRLZONE), tmp-ball/ and tmp-bull/
// (the temporary directory of each run: outil.par, qrlcon.res, qrlcon.tab),
// tmp-drape (draping inputs) and tmp-steep (steep-zone parameters; its pass
// file is zone/outil3.usi).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/drape_fixture.h"
#include "testing/machined_part.h"
#include "testing/projection_fixture.h"
#include "testing/steep_fixture.h"
#include "testing/zone_fixture.h"

namespace fs = std::filesystem;
using namespace qrltesting;

namespace {

struct Tool {
    const char* dir;
    int number;
    float corner, radius, lead_arc;
};

ParFile parameters(const Tool& t) {
    ParFile par;
    par.numbers = {
        {2, static_cast<float>(t.number)},
        {3, t.corner},  // corner radius
        {4, t.radius},  // tool radius
        {7, 1.0f},      // step
        {13, static_cast<float>(MachinedPart::xmin)},
        {14, static_cast<float>(MachinedPart::xmax)},
        {15, static_cast<float>(MachinedPart::ymin)},
        {16, static_cast<float>(MachinedPart::ymax)},
        {17, -10000.0f},   // no floor
        {18, 5.0f},        // retract margin
        {20, 2.0f},        // approach offset
        {28, 301.0f},      // level tool path
        {34, 2.0f},        // machining direction
        {36, t.lead_arc},  // lead arc radius
    };
    par.texts = {{61, "SAMPLE POCKET"}};
    return par;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: linkzone_gen OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);

    ZoneFixture zone;
    zone.put_ec(1.0f);
    // The part twice, as the projection and the facet base see it: one grid
    // entity in the part database, and the tessellated surfaces, whose
    // entities follow it.
    const std::vector<Surface> surfaces = machined_part_surfaces();
    std::vector<ProjEntity> entities(surfaces.size());
    entities[0].grids.push_back(machined_part_grid());
    write_projection_part(zone, entities);
    zone.write_facet_model(surfaces, false);
    const std::vector<double> tips = {-4, -9, -15, -21, -27};
    const Tool tools[] = {{"tmp-ball", 1, 5.0f, 5.0f, 2.0f}, {"tmp-bull", 2, 1.0f, 5.0f, 0.0f}};
    for (const Tool& t : tools) {
        zone.write_mul(t.number, static_cast<float>(MachinedPart::xmin), static_cast<float>(MachinedPart::xmax),
                       static_cast<float>(MachinedPart::ymin), static_cast<float>(MachinedPart::ymax));
        zone.write_zma(t.number, 10.0f);
        std::string niv;
        for (double tip : tips) niv += "0. 0. " + std::to_string(tip + t.corner) + "\r\n";
        zone.write_file(zone.toolpath_file(t.number, ".niv"), niv);

        CurveSet curves = machined_part_contours(t.radius, t.corner, tips);
        fs::path tmp = out / t.dir;
        fs::create_directories(tmp, ec);
        zone.write_par(0, parameters(t));
        fs::copy_file(zone.tmp_path("outil.par"), tmp / "outil.par", fs::copy_options::overwrite_existing, ec);
        if (ec || !write_point_file((tmp / "qrlcon.res").string(), curves.points) ||
            !write_curve_list((tmp / "qrlcon.tab").string(), curves.lines)) {
            std::fprintf(stderr, "linkzone_gen: cannot write %s\n", tmp.c_str());
            return 1;
        }
        std::printf("%s: %zu points, %zu curve lines\n", t.dir, curves.points.size(), curves.lines.size());
    }
    // The draping run of the ball tool: raster polylines over the part,
    // grids of step 2.5 whose lines hold no height near it (every height
    // comes from the facet model), in tmp-drape.
    {
        const fs::path tmp = out / "tmp-drape";
        fs::create_directories(tmp, ec);
        zone.write_par(0, parameters(tools[0]));
        fs::copy_file(zone.tmp_path("outil.par"), tmp / "outil.par", fs::copy_options::overwrite_existing, ec);
        std::vector<GridLineSpec> gx, gy;
        for (float v = -130; v <= 130; v += 2.5f) gx.push_back({v, {{1000, 0}, {1001, 0}}});
        for (float v = -100; v <= 100; v += 2.5f) gy.push_back({v, {{1000, 0}, {1001, 0}}});
        std::vector<std::vector<Point>> raster;
        for (int k = 0; k < 37; ++k) {
            std::vector<Point> pl;
            const float y = -90.0f + 5.0f * static_cast<float>(k) + 0.37f;
            for (int i = 0; i <= 125; ++i) {
                const float x = -125.0f + 2.0f * static_cast<float>(i) + 0.21f;
                pl.push_back({k % 2 == 0 ? x : -x, y, 0});
            }
            raster.push_back(pl);
        }
        write_grid((tmp / "usi.x").string(), gx);
        write_grid((tmp / "usi.y").string(), gy);
        write_orient((tmp / "orient.tmp").string(), raster);
        write_pasgri((tmp / "pasgri.tmp").string(), 2.5f);
        std::printf("tmp-drape: %zu raster polylines\n", raster.size());
    }
    // The steep-zone run: tool path 3, parallel passes along x every 1.5 in
    // y across the pocket (the part's height + 3 for a ball of radius 3, a
    // plain sample of a finishing path), its parameters in tmp-steep.
    {
        const fs::path tmp = out / "tmp-steep";
        fs::create_directories(tmp, ec);
        ParFile par;
        par.lines = 100;
        par.numbers = {{2, 3.0f}, {3, 3.0f}, {7, 1.0f}, {8, 1.0f}, {18, 5.0f}, {20, 2.0f}, {45, 45.0f}};
        zone.write_par(0, par);
        fs::copy_file(zone.tmp_path("outil.par"), tmp / "outil.par", fs::copy_options::overwrite_existing, ec);
        zone.write_zma(3, 10.0f);
        std::vector<PassData> passes;
        for (int j = 0; j <= 126; ++j) {
            PassData p;
            p.coord = -94.5f + 1.5f * static_cast<float>(j);
            for (int i = 0; i <= 520; ++i) {
                const float x = -130.0f + 0.5f * static_cast<float>(i);
                p.points.push_back({x, static_cast<float>(machined_part_height(x, p.coord)) + 3.0f});
            }
            passes.push_back(p);
        }
        write_bytes(zone.toolpath_file(3, ".usi"), pass_file(passes));
        std::printf("tmp-steep: %zu passes\n", passes.size());
    }
    fs::copy(zone.zone(), out / "zone", fs::copy_options::recursive, ec);
    // The installation (home/ of the source tree) is copied beside it by the
    // build.
    if (ec) {
        std::fprintf(stderr, "linkzone_gen: cannot copy the zone into %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
