// Windowed facet base: inibase on a generated model of 1,000,000 facets
// (beside the floor of reading its two files), and zoutpt queries per
// second on one core on that model and on a machined part of 20,000
// facets (pocket, bosses, fillets), with a ball of radius 3 and a bull-nose
// tool (R = 5, r = 1: corner-centre distance 4), and thin tools on the part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "partmodel/facetbase.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/frames.h"
#include "testing/facet_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using qrltesting::Surface;

// NONE stands for no model written yet, so the first use_model call never matches it and writes
// its files.
enum Model { NONE, LARGE, PART };

// State shared by the benchmarks here: model records which facet files the zone holds, and the
// four limits are the range from which query points are drawn.
struct Bench {
    std::unique_ptr<qrltesting::ZoneFixture> zone;
    Model model = NONE;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::size_t facets = 0;
};

// Builds the zone on the first call and returns the same object afterwards. The 32 floats are two
// 4 x 4 identity matrices back to back, which frame 3 needs as a pair.
Bench& bench() {
    static Bench b;
    if (!b.zone) {
        support::set_quiet(1);
        b.zone = std::make_unique<qrltesting::ZoneFixture>();
        float mi[32];
        support::matrix_identity(mi);
        support::matrix_identity(mi + 16);
        support::frame_define_matrix(3, mi);
    }
    return b;
}

// The model's files in the zone (written once for a run of benchmarks).
void use_model(Model m) {
    Bench& b = bench();
    // Rewriting is skipped while the same model is asked for again, so consecutive benchmarks on
    // one model share its files.
    if (b.model == m) return;
    std::vector<Surface> surfaces;
    if (m == LARGE) {
        // 10 x 10 surfaces of 71 x 71 cells each, 2 triangles a cell.
        const int tiles = 10, cells = 71;
        // 100 surfaces of 71 * 71 * 2 = 10,082 triangles give 1,008,200 facets over a square of
        // 700 x 700.
        const double size = 70.0;
        for (int i = 0; i < tiles; ++i)
            for (int j = 0; j < tiles; ++j)
                surfaces.push_back(qrltesting::heightfield_surface(
                    i * size, j * size, (i + 1) * size, (j + 1) * size, cells, cells, [](double x, double y) {
                        // The amplitudes 5 and 2 bound the height to between -7 and 7.
                        return 5 * std::sin(x * 0.05) * std::cos(y * 0.07) + 2 * std::sin(x * 0.31 + y * 0.17);
                    }));
        b.xmin = 0, b.xmax = tiles * size, b.ymin = 0, b.ymax = tiles * size;
    } else {
        surfaces.push_back(qrltesting::machined_part(20000));
        // These limits are literals, not taken from the surfaces, so they have to be changed
        // together with the part's extent.
        b.xmin = -5, b.xmax = 105, b.ymin = -5, b.ymax = 85;
    }
    b.facets = 0;
    // Counts the triangles really generated, so the facets counter need not equal the 20000 asked
    // for.
    for (const Surface& s : surfaces) b.facets += s.facets.size();
    b.zone->write_facet_model(surfaces);
    b.model = m;
}

// Resets both bases before loading, so that each call measures or queries a fresh build instead of
// adding to an earlier one. For a bull-nose tool R is the corner-centre distance, not the full
// radius: a tool of radius 5 with corner 1 is passed as r = 1, R = 4.
void build(float r, float R) {
    partmodel::facetbase_reset_for_tests();
    partmodel::partbase_reset_for_tests();
    partmodel::projctx().H = -100000.0f;
    partmodel::inibase(r, R, -10000, 10000, -10000, 10000);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Only build counts as benchmark time. The floor is read first in every iteration, which also
// tends to leave the files in the system's cache for the build that follows. The counters are
// overwritten each time round, so they show the last iteration while the reported time covers all
// of them.
void BM_inibase_1M(benchmark::State& state) {
    use_model(LARGE);
    Bench& b = bench();
    double floor = 0;
    for (auto _ : state) {
        // The floor: the two files read whole.
        auto t0 = std::chrono::steady_clock::now();
        auto dim = qrltesting::read_bytes(b.zone->zone_path("base.dim"));
        auto res = qrltesting::read_bytes(b.zone->zone_path("base.res"));
        benchmark::DoNotOptimize(dim.data());
        benchmark::DoNotOptimize(res.data());
        floor = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        build(3, 0);
        const double t = seconds_since(t0);
        state.SetIterationTime(t);
        state.counters["inibase_s"] = t;
        state.counters["floor_s"] = floor;
        state.counters["ratio_to_floor"] = t / floor;
        state.counters["target_s"] = 2.0;
    }
    state.counters["facets"] = static_cast<double>(b.facets);
}

// The model and the base are prepared before the timed loop, so their cost stays out of the rate.
// The target is only reported beside the result; nothing is compared with it.
void run_queries(benchmark::State& state, Model m, float r, float R, double target) {
    use_model(m);
    build(r, R);
    Bench& b = bench();
    // A fixed seed repeats the same points in every run, and for every tool on the same model, so
    // the rates can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> px(static_cast<float>(b.xmin), static_cast<float>(b.xmax));
    std::uniform_real_distribution<float> py(static_cast<float>(b.ymin), static_cast<float>(b.ymax));
    std::vector<float> xs(4096), ys(4096);
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = px(rng), ys[i] = py(rng);
    std::size_t i = 0;
    for (auto _ : state) {
        float z = 0;
        partmodel::zoutpt(xs[i], ys[i], 0.0f, z);
        benchmark::DoNotOptimize(z);
        // The mask wraps the index only because the size is a power of two: 4095 + 1 = 4096, and
        // 4096 & 4095 = 0.
        i = (i + 1) & (xs.size() - 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["queries_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["target_per_s"] = target;
    state.counters["facets"] = static_cast<double>(b.facets);
}

// Profiles of 20 along a random direction, a sample every 0.5.
void run_profiles(benchmark::State& state, Model m, float r, float R) {
    use_model(m);
    build(r, R);
    Bench& b = bench();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> px(static_cast<float>(b.xmin), static_cast<float>(b.xmax));
    std::uniform_real_distribution<float> py(static_cast<float>(b.ymin), static_cast<float>(b.ymax));
    std::uniform_real_distribution<float> pa(0, 6.2831853f);
    // A length of 20 at a step of 0.5 is 40 steps, or 41 points with both ends, which fits the
    // room for 64 triples. A longer profile or finer step needs a larger buffer.
    std::vector<float> xs(1024), ys(1024), as(1024), prof(3 * 64);
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = px(rng), ys[i] = py(rng), as[i] = pa(rng);
    std::size_t i = 0;
    for (auto _ : state) {
        float z = 0;
        int n = 0;
        // Starts are drawn up to the edge of the range, so a profile may run past it: from x = 104
        // at angle 0 it ends at 124, beyond 105.
        partmodel::zoutprof(xs[i], ys[i], xs[i] + 20 * std::cos(as[i]), ys[i] + 20 * std::sin(as[i]), z, 1e5f, 0.0f,
                            0.5f, prof.data(), n);
        benchmark::DoNotOptimize(z);
        i = (i + 1) & (xs.size() - 1);
    }
    state.counters["profiles_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_zoutprof_part_ball3(benchmark::State& s) { run_profiles(s, PART, 3, 0); }
void BM_zoutprof_part_bullnose(benchmark::State& s) { run_profiles(s, PART, 1, 4); }
void BM_zoutpt_1M_ball3(benchmark::State& s) { run_queries(s, LARGE, 3, 0, 3000); }
void BM_zoutpt_1M_bullnose(benchmark::State& s) { run_queries(s, LARGE, 1, 4, 3000); }
void BM_zoutpt_part_ball3(benchmark::State& s) { run_queries(s, PART, 3, 0, 30000); }
void BM_zoutpt_part_bullnose(benchmark::State& s) { run_queries(s, PART, 1, 4, 30000); }
// Thin tools: edges taken with the unit radius, and checked exactly where
// the samples may miss them.
void BM_zoutpt_part_ball03(benchmark::State& s) { run_queries(s, PART, 0.3f, 0, 30000); }
// Full radius 2 + 0.5 = 2.5, by the same convention as the other bull-nose runs.
void BM_zoutpt_part_bullnose_thin(benchmark::State& s) { run_queries(s, PART, 0.5f, 2, 30000); }

}  // namespace

// UseManualTime makes the library take the value given to SetIterationTime; without it the floor
// reads would be counted too.
BENCHMARK(BM_inibase_1M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// Keeping the benchmarks of one model together means the files are written just twice in a full
// run, once for each model.
BENCHMARK(BM_zoutpt_1M_ball3);
BENCHMARK(BM_zoutpt_1M_bullnose);
BENCHMARK(BM_zoutpt_part_ball3);
BENCHMARK(BM_zoutpt_part_bullnose);
BENCHMARK(BM_zoutprof_part_ball3);
BENCHMARK(BM_zoutprof_part_bullnose);
BENCHMARK(BM_zoutpt_part_ball03);
BENCHMARK(BM_zoutpt_part_bullnose_thin);
BENCHMARK_MAIN();
