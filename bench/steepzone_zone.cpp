// Generator of the steep-zone benchmark zone, tool path 1 (outil1.usi) and
// its parameters, on one of three profiles:
//   terraces  terraces 8 high joined by flanks of slope 4, waving along the
//             passes (the default);
//   wave      crests and troughs with flanks up to slope 2.5, shifting along
//             the passes, lmin 5: many short zones and groups;
//   group     steepchain's input $TMP/outil.usi written directly: one
//             descending zone a pass, all in one group.
// Usage: steepzone_zone <dir> <passes> <points per pass> [profile]
// writes <dir>/zone, <dir>/tmp and <dir>/home.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/fields.h"
#include "testing/steep_fixture.h"
#include "testing/zone_fixture.h"

using namespace qrltesting;

namespace {

// Terraces 8 high joined by flanks of slope 4, waving along the passes.
float part(int pass, float x) {
    const float u = x / 25.0f + 0.3f * std::sin(static_cast<float>(pass) * 0.05f);
    const float k = std::floor(u);
    const float f = u - k;
    return 8.0f * (k + (f < 0.9f ? 0.0f : (f - 0.9f) * 10.0f));
}

float wave(int pass, float x) { return 5.0f * std::sin(x / 2.0f + 0.3f * static_cast<float>(pass)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: steepzone_zone <dir> <passes> <points per pass> [terraces|wave|group]\n");
        return 2;
    }
    const std::string profile = argc == 5 ? argv[4] : "terraces";
    if (profile != "terraces" && profile != "wave" && profile != "group") {
        std::fprintf(stderr, "unknown profile %s\n", profile.c_str());
        return 2;
    }
    const std::string dir = argv[1];
    const int passes = std::atoi(argv[2]);
    const int points = std::atoi(argv[3]);
    const std::string zone = dir + "/zone", tmp = dir + "/tmp", home = dir + "/home";
    for (const std::string& d : {dir, zone, tmp, home, home + "/config"}) ::mkdir(d.c_str(), 0755);
    std::ofstream(home + "/config/environ.cfg", std::ios::binary) << "[var]\nQRLUNITS = mm\n[path]\n";

    std::vector<PassData> data(static_cast<std::size_t>(passes));
    for (int p = 0; p < passes; ++p) {
        data[static_cast<std::size_t>(p)].coord = static_cast<float>(p);
        auto& pts = data[static_cast<std::size_t>(p)].points;
        pts.reserve(static_cast<std::size_t>(points));
        for (int k = 0; k < points; ++k) {
            const float x = static_cast<float>(k) * 0.2f;
            if (profile == "group")
                pts.push_back({static_cast<float>(k) * 0.01f, 100.0f - static_cast<float>(k) * 0.02f});
            else
                pts.push_back({x, profile == "wave" ? wave(p, x) : part(p, x)});
        }
    }
    if (!write_bytes(profile == "group" ? tmp + "/outil.usi" : zone + "/outil1.usi", pass_file(data))) return 1;

    std::vector<std::pair<int, float>> values = {{2, 1}, {3, 1}, {7, 1}, {8, 1}, {18, 100000}, {20, 1}, {45, 60}};
    if (profile == "wave") values = {{2, 1}, {3, 1}, {4, 5}, {7, 1}, {8, 1}, {18, 100000}, {20, 1}, {45, 45}};
    std::string par;
    for (int i = 1; i <= 100; ++i) {
        float v = 0;
        for (auto [k, x] : values)
            if (k == i) v = x;
        const bool text = (i >= 61 && i <= 69) || (i >= 81 && i <= 90);
        par += text ? support::field_int(i, 3) + " : \r\n"
                    : support::field_real(v, 14, 5) + "   : " + support::field_int(i, 3) + "\r\n";
    }
    std::ofstream(tmp + "/outil.par", std::ios::binary) << par;
    std::printf("%d passes, %lld points\n", passes, static_cast<long long>(passes) * points);
    return 0;
}
