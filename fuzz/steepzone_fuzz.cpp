// Pass files of steep-zone finishing: the input as outil1.usi read by
// steepscan, or as $TMP/outil.usi read by steepchain, each run whole.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "programs/steepzone/steepchain.h"
#include "programs/steepzone/steepscan.h"
#include "support/revision.h"
#include "testing/steep_fixture.h"

namespace {

// A chaining input that is a plain pass file (finite values, no skipped
// pass) has every steep segment machined exactly once.
[[maybe_unused]] void check_machined_once() {
    std::vector<qrltesting::PassData> zones;
    float h1 = 0;
    if (!qrltesting::read_pass_file(qrlfuzz::zone().tmp_path("outil.usi"), zones, h1)) return;
    for (const qrltesting::PassData& p : zones) {
        if (!std::isfinite(p.coord) || p.coord > 90000.0f) return;
        for (const qrltesting::XZ& q : p.points)
            if (!std::isfinite(q.x) || !std::isfinite(q.z)) return;
    }
    std::vector<qrltesting::FinRecord> recs;
    std::int32_t head[2];
    qrlfuzz::check(qrltesting::read_fin_file(qrlfuzz::zone().tmp_path("qrlfin.res"), recs, head),
                   "qrlfin.res unreadable");
    qrlfuzz::check(qrltesting::machined_once(zones, recs).empty(), "a steep segment not machined exactly once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    qrltesting::ParFile par;
    par.lines = 100;
    par.numbers = {{2, 1}, {3, 1}, {7, 1}, {8, 3}, {18, 1000}, {20, 1}, {45, 45}};
    qrlfuzz::zone().write_par(0, par);
    // A run that stops leaves the results of the previous run as they were.
    constexpr std::string_view kPrevious = "previous";
#if STEEPZONE_CHAIN
    support::select_revision(support::Revision::steepchain);
    in.tmp_file("outil.usi");
    const std::string kept[] = {in.tmp_file("qrlfin.res", kPrevious), in.tmp_file("qrlfin.tab", kPrevious)};
    int status = -1;
    const bool stopped = qrlfuzz::run([&] { status = steepzone::run_steepchain(); });
#else
    support::select_revision(support::Revision::steepscan);
    in.zone_file("outil1.usi");
    const std::string kept[] = {in.tmp_file("outil.usi", kPrevious)};
    int status = -1;
    const bool stopped = qrlfuzz::run([&] { status = steepzone::run_steepscan(); });
#endif
    if (stopped) {
        qrlfuzz::check_stop();
        for (const std::string& f : kept)
            qrlfuzz::check(qrltesting::read_bytes(f) == std::vector<unsigned char>(kPrevious.begin(), kPrevious.end()),
                           "a stopped run replaced a result");
    } else {
        qrlfuzz::check_status(status, {0}, "steep-zone run");
#if STEEPZONE_CHAIN
        check_machined_once();
#endif
    }
    qrlfuzz::release_all();
    return 0;
}
