// Test support for the steep-zone programs and other calculators run as
// processes: pass files (segmented binary, written byte by byte), the
// finishing files read back and generated passes over a ramp.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrltesting {

struct XZ {
    float x = 0, z = 0;
};

// A pass: its coordinate and points; a point (x, 99999) inside is a gap.
struct PassData {
    float coord = 0;
    std::vector<XZ> points;
    bool ended = true;  // written with its end record (99999, 99999)
};

// Segmented binary framing of records (lead byte 75, end mark 130).
std::vector<unsigned char> segmented(const std::vector<std::vector<unsigned char>>& records, bool end_mark = true);
std::vector<unsigned char> real_record(std::initializer_list<float> values);

// A pass file: header (h1, h2 as an integer), then the passes.
std::vector<unsigned char> pass_file(const std::vector<PassData>& passes, float h1 = 0.0f, std::int32_t h2 = 0);
// Reads a pass file back; false when its framing or records are not those
// of a pass file.
bool read_pass_file(const std::string& path, std::vector<PassData>& passes, float& h1);

// A record of the finishing path file $TMP/qrlfin.res.
struct FinRecord {
    float coord = 0, x = 0, z = 0;
    std::int32_t code = 0;
};
// Records from 2 on; record 1's two integers in head.
bool read_fin_file(const std::string& path, std::vector<FinRecord>& records, std::int32_t head[2]);
// Every segment of every steep stretch of the zones (two successive points
// of a pass, neither a gap point) against the cutting moves of the
// finishing records (a -1003 record and the one before it, in either
// direction). Empty when each stretch is machined exactly once and nothing
// else is cut; otherwise one line per fault and a summary.
std::string machined_once(const std::vector<PassData>& zones, const std::vector<FinRecord>& records);
// Steep segments of the zones (the count machined_once checks).
std::size_t steep_segments(const std::vector<PassData>& zones);

// The integers of each line of a text file.
std::vector<std::vector<long long>> read_int_lines(const std::string& path);

// Passes across a ramp: pass i (from 0) at coordinate i * spacing, points
// every dx from x0 to x1 on the profile z(x).
template <class Profile>
std::vector<PassData> profile_passes(int count, float spacing, float x0, float x1, float dx, Profile z) {
    std::vector<PassData> out;
    for (int i = 0; i < count; ++i) {
        PassData p;
        p.coord = static_cast<float>(i) * spacing;
        for (float x = x0; x <= x1 + dx / 2; x += dx) p.points.push_back({x, z(i, x)});
        out.push_back(p);
    }
    return out;
}

}  // namespace qrltesting
