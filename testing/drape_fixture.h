// Test support for the draping program: writers of its inputs in the
// temporary directory (polylines $TMP/orient.tmp, level files niv<i>.tmp,
// height grids usi.x / usi.y, the grid step pasgri.tmp), written byte by
// byte as segmented binary files, and readers of its outputs (the point
// file qrlcon.res and the curve list qrlcon.tab).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrltesting {

// Segmented binary bytes of records of reals (each record its reals, in
// little-endian form).
std::vector<unsigned char> segmented_reals(const std::vector<std::vector<float>>& records);
bool write_segmented(const std::string& path, const std::vector<std::vector<float>>& records);

// orient.tmp: each polyline's points (x, y, 0), each followed by the end
// record (99999, 99999, 99999).
std::vector<std::vector<float>> orient_records(const std::vector<std::vector<Point>>& polylines);
void write_orient(const std::string& path, const std::vector<std::vector<Point>>& polylines);

// One grid line: its constant coordinate and its pairs (position along the
// line, height).
struct GridLineSpec {
    float value = 0;
    std::vector<std::array<float, 2>> pairs;
};
// usi.x / usi.y records: the header (two reals), then per line its value,
// its pairs and the end pair (99999, 99999).
std::vector<std::vector<float>> grid_records(const std::vector<GridLineSpec>& lines);
void write_grid(const std::string& path, const std::vector<GridLineSpec>& lines);
// Lines at v0, v0 + step ... <= v1 (constant coordinate), each sampled at
// w0, w0 + step ... <= w1 along it, with the height f(x, y); constant_x says
// whether the lines are of constant x (usi.x) or of constant y (usi.y).
std::vector<GridLineSpec> grid_lines(bool constant_x, float v0, float v1, float w0, float w1, float step,
                                     const std::function<float(float, float)>& f);

// A level file: its contours, each a run of points (x, y, level), the
// contours separated by a point (99999, 99999, 0); four reals a record.
void write_levels(const std::string& path, const std::vector<std::vector<Point>>& contours);

// pasgri.tmp: the grid step as one free-form real.
void write_pasgri(const std::string& path, float step);

// The point file: header real and points (records 2 on). ok false when the
// file is missing or not a whole number of 16-byte records; nonzero tells
// whether any byte 13-16 of a record is not zero.
struct PointFileData {
    bool ok = false;
    float header = 0;
    bool nonzero_pad = false;
    std::vector<Point> points;  // points[i] is record i + 2
};
PointFileData read_point_file(const std::string& path);
// The curve list lines (three integers each); ok false when a line is not
// three integers.
struct CurveListData {
    bool ok = false;
    std::vector<std::array<long long, 3>> lines;
    std::string text;
};
CurveListData read_curve_list(const std::string& path);

// The tool-path parameters of a draping run in $TMP/outil.par: tool path n,
// corner radius r, tool radius rt, allowance a.
void write_drape_par(const ZoneFixture& zone, int n, float r, float rt, float a);

}  // namespace qrltesting
