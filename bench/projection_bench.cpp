// Projection of the tool onto the part: projinit on a generated part of
// 1,000,000 grid nodes (10 x 10 entities of 100 x 100 nodes, a wavy
// surface) and 10,000 offset-curve points, beside the floor of reading its
// base files whole; then projsec sections and profile points per second
// with a ball of radius 3 and a bull-nose tool (R = 5, r = 1), over that
// part and over a part of polylines whose segments are long enough to be
// met through the tube around them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/projinit.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/pointpool.h"
#include "support/seqfile.h"
#include "testing/projection_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using qrltesting::Point;
using qrltesting::ProjEntity;

// The grid, the parameter limits and the section starts follow this value, but the ring centres
// and the polyline spacing are literals chosen for 500.
constexpr double SIZE = 500.0;  // the part spans SIZE x SIZE

// Height between -7 and 7, defined over the whole plane, so it can also be sampled just outside
// the part for the slopes at its border.
double surface(double x, double y) {
    return 5 * std::sin(x * 0.05) * std::cos(y * 0.07) + 2 * std::sin(x * 0.31 + y * 0.17);
}

// One generated part and the tool last set up on it. The tool starts at -1, -1, which matches no
// tool used here, so a part never set up is recognised.
struct Bench {
    std::unique_ptr<qrltesting::ZoneFixture> zone;
    float tool[2] = {-1, -1};
    std::size_t nodes = 0, curve_points = 0;
};

// Generates the grid part on the first call only. Afterwards the data lives in the zone's files,
// and just the counts and the tool are kept in memory.
Bench& bench() {
    static Bench b;
    if (b.zone) return b;
    support::set_quiet(1);
    b.zone = std::make_unique<qrltesting::ZoneFixture>();
    std::vector<ProjEntity> entities;
    const int tiles = 10, n = 100;
    const double tile = SIZE / tiles;
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j) {
            qrltesting::GridItem g;
            g.np = g.nq = n;
            for (int p = 0; p < n; ++p)
                for (int q = 0; q < n; ++q) {
                    // Dividing by n - 1 puts the last node of a tile on the first of its
                    // neighbour: for i = 0, p = 99 gives x = 50, where tile 1 begins. The tiles
                    // meet without a gap, and border nodes occur twice.
                    double x = i * tile + tile * p / (n - 1), y = j * tile + tile * q / (n - 1);
                    double h = 1e-3;
                    // Central differences give the slopes, and (-zx, -zy, 1) divided by its length
                    // is the unit normal, with z always positive.
                    double zx = (surface(x + h, y) - surface(x - h, y)) / (2 * h);
                    double zy = (surface(x, y + h) - surface(x, y - h)) / (2 * h);
                    double l = std::sqrt(zx * zx + zy * zy + 1);
                    g.points.push_back(
                        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(surface(x, y))});
                    // Points and normals are appended in step, q running fastest, so the same
                    // index p * n + q finds both.
                    g.normals.push_back(
                        {static_cast<float>(-zx / l), static_cast<float>(-zy / l), static_cast<float>(1 / l)});
                }
            ProjEntity e;
            e.grids.push_back(std::move(g));
            entities.push_back(std::move(e));
            b.nodes += static_cast<std::size_t>(n) * n;
        }
    // Ten closed offset curves of 1000 points: rings over the surface.
    ProjEntity ce;
    qrltesting::CurveItem item;
    for (int k = 0; k < 10; ++k) {
        item.curves.emplace_back();
        // Centres run from x = 50 to 410. With radius 15 the rings stay apart: the first ends at
        // 65 and the second begins at 75.
        const double cx = 50 + 40 * k, cy = 250, rad = 15;
        for (int i = 0; i < 1000; ++i) {
            // Dividing by 999 brings the last of the 1000 points back to the first, up to
            // rounding, which closes the ring.
            double t = 2 * 3.14159265358979 * i / 999;
            double x = cx + rad * std::cos(t), y = cy + rad * std::sin(t);
            // The offset of 3 is taken straight up in z, not along the surface normal, and the
            // stored normal is vertical to match.
            item.curves.back().push_back(
                {{static_cast<float>(x), static_cast<float>(y), static_cast<float>(surface(x, y) + 3)}, {0, 0, 1}});
        }
        b.curve_points += 1000;
    }
    ce.curves.push_back(std::move(item));
    entities.push_back(std::move(ce));
    qrltesting::write_projection_part(*b.zone, entities);
    return b;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// 400 polylines of 100 points 5.0 apart across the part, rising and
// falling: every segment is met through its tube.
Bench& polyline_bench() {
    static Bench b;
    if (b.zone) return b;
    support::set_quiet(1);
    b.zone = std::make_unique<qrltesting::ZoneFixture>();
    std::vector<ProjEntity> entities;
    for (int k = 0; k < 400; ++k) {
        ProjEntity e;
        const double y = 1.25 * k;
        for (int i = 0; i < 100; ++i) {
            const double x = 5.0 * i;
            e.polyline.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(surface(x, y))});
        }
        b.curve_points += e.polyline.size();
        entities.push_back(std::move(e));
    }
    qrltesting::write_projection_part(*b.zone, entities);
    return b;
}

// Puts the process back to a fresh start and sets up the given part and tool. Units left open by
// an earlier set-up are closed first, then the shared state is cleared, and the parameters are
// written before projinit1 runs. For a bull-nose tool par3 is the corner radius and par4 the full
// radius.
void setup(Bench& b, float par3, float par4) {
    for (int u : {18, 28, 43})
        if (support::unit_is_open(u)) support::close_unit(u);
    partmodel::projctx_reset_for_tests();
    partmodel::partbase_reset_for_tests();
    partmodel::units_reset_for_tests();
    support::cpoint_freeall();
    support::frames_reset_for_tests();
    qrltesting::ParFile f;
    f.numbers[2] = 1;
    f.numbers[3] = par3;
    f.numbers[4] = par4;
    f.numbers[13] = 0;
    f.numbers[14] = static_cast<float>(SIZE);
    f.numbers[15] = 0;
    f.numbers[16] = static_cast<float>(SIZE);
    f.numbers[17] = -10000;
    b.zone->write_par(0, f);
    b.zone->write_mul(1, 0, static_cast<float>(SIZE), 0, static_cast<float>(SIZE));
    partmodel::projinit1();
    // Recorded after the set-up so that run_sections can tell when the tool is already in place.
    b.tool[0] = par3;
    b.tool[1] = par4;
}

// The time covers all of setup, including the resets and the writing of the parameters, not
// projinit1 alone. The floor is measured first and reported only as a counter.
void BM_projinit_1M(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const char* name : {"basepart.bas", "baseusis.bas", "baseusib.bas", "basedim.bas"}) {
            auto bytes = qrltesting::read_bytes(b.zone->zone_path(name));
            benchmark::DoNotOptimize(bytes.data());
        }
        const double floor = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        setup(b, 3, 0);
        const double t = seconds_since(t0);
        state.SetIterationTime(t);
        state.counters["projinit_s"] = t;
        state.counters["floor_s"] = floor;
        state.counters["ratio_to_floor"] = t / floor;
    }
    state.counters["grid_nodes"] = static_cast<double>(b.nodes);
    state.counters["curve_points"] = static_cast<double>(b.curve_points);
}

void run_sections(benchmark::State& state, Bench& b, float par3, float par4, float length) {
    // Both parts are set up into the same global state, so comparing the tool is not enough: the
    // other part may have been loaded since with equal radii. The library may call this function
    // several times to settle the iteration count, and those repeats skip the set-up.
    static const Bench* loaded = nullptr;
    if (loaded != &b || b.tool[0] != par3 || b.tool[1] != par4) setup(b, par3, par4);
    loaded = &b;
    std::mt19937 rng(11);
    // The margin of 20 keeps sections of length 20 inside the part. Those of length 200 can leave
    // it: a start at x = 480 may end at 680.
    std::uniform_real_distribution<float> pos(20.0f, static_cast<float>(SIZE) - 20.0f);
    std::uniform_real_distribution<float> ang(0.0f, 6.2831853f);
    std::vector<float> sec(4 * 256);
    for (std::size_t i = 0; i < 256; ++i) {
        float x = pos(rng), y = pos(rng), t = ang(rng);
        sec[4 * i] = x;
        sec[4 * i + 1] = y;
        sec[4 * i + 2] = x + length * std::cos(t);
        sec[4 * i + 3] = y + length * std::sin(t);
    }
    // Declared outside the loop so that its storage can be reused from one section to the next.
    std::vector<float> pts;
    std::size_t i = 0;
    double points = 0;
    for (auto _ : state) {
        int n = 0;
        partmodel::projsec(sec[4 * i], sec[4 * i + 1], sec[4 * i + 2], sec[4 * i + 3], 0.2f, pts, n);
        points += n;
        benchmark::DoNotOptimize(pts.data());
        // The mask 255 belongs to the 256 sections prepared above; change both together, and keep
        // the count a power of two.
        i = (i + 1) & 255;
    }
    state.counters["sections_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Points per second weighs the work by output, since sections of different length or tool
    // yield different numbers of points.
    state.counters["points_per_s"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
    state.counters["points_per_section"] = points / static_cast<double>(state.iterations());
}

void BM_projsec_ball3_len20(benchmark::State& s) { run_sections(s, bench(), 3, 0, 20); }
void BM_projsec_bullnose_len20(benchmark::State& s) { run_sections(s, bench(), 1, 5, 20); }
void BM_projsec_ball3_len200(benchmark::State& s) { run_sections(s, bench(), 3, 0, 200); }
void BM_projsec_tubes_ball3_len20(benchmark::State& s) { run_sections(s, polyline_bench(), 3, 0, 20); }
void BM_projsec_tubes_bullnose_len20(benchmark::State& s) { run_sections(s, polyline_bench(), 1, 5, 20); }

}  // namespace

// Two fixed iterations, because each one repeats the whole set-up; manual time leaves the floor
// reads out.
BENCHMARK(BM_projinit_1M)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_projsec_ball3_len20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_projsec_bullnose_len20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_projsec_ball3_len200)->Unit(benchmark::kMicrosecond);
// In the registered order every section benchmark changes the part or the tool from the one
// before, so each begins with one set-up outside its timed loop.
BENCHMARK(BM_projsec_tubes_ball3_len20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_projsec_tubes_bullnose_len20)->Unit(benchmark::kMicrosecond);

// The zone is removed before the process's static state goes away.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench().zone.reset();
    benchmark::Shutdown();
    return 0;
}
