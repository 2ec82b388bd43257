// Generator of the steep-zone benchmark zone: a tool path of parallel passes
// over a wavy part with steep flanks, tool path 1 (outil1.usi) and its
// parameters. Usage: steepzone_zone <dir> <passes> <points per pass>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: steepzone_zone <dir> <passes> <points per pass>\n");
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
            pts.push_back({x, part(p, x)});
        }
    }
    if (!write_bytes(zone + "/outil1.usi", pass_file(data))) return 1;

    const std::pair<int, float> values[] = {{2, 1}, {3, 1}, {7, 1}, {8, 1}, {18, 100000}, {20, 1}, {45, 60}};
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
