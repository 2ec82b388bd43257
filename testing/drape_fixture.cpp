/*
 * Turns points, grid lines and curves into the input files of a draping run and reads the results
 * back into plain structs. The binary writers share one path: the records are listed as vectors of
 * reals, segmented_reals frames them as bytes, and write_segmented puts them on disk. The readers
 * report a damaged file through their ok flag, so a test should look at it before using the data.
 */
#include "testing/drape_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/freeform.h"

namespace qrltesting {

namespace {

void put_float(std::vector<unsigned char>& out, float v) {
    std::uint32_t u;
    // Copies the bit pattern and takes the bytes by shifting, so the low byte comes first on any
    // host: 1.0, bits 3F800000, becomes 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

float get_float(const unsigned char* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

}  // namespace

std::vector<unsigned char> segmented_reals(const std::vector<std::vector<float>>& records) {
    std::vector<unsigned char> out = {75};
    for (const auto& r : records) {
        std::vector<unsigned char> data;
        for (float v : r) put_float(data, v);
        std::size_t pos = 0;
        // The body runs once even for an empty record, which becomes two zero count bytes.
        do {
            const std::size_t left = data.size() - pos;
            // Strictly greater, so a record of exactly 128 bytes is a single block with count 128.
            // A record of 33 reals, 132 bytes, becomes 129, 128 bytes, 129, then 4, 4 bytes, 4;
            // the value 129 marks a block whose record goes on.
            const bool more = left > 128;
            const std::size_t n = more ? 128 : left;
            const unsigned char lead = more ? 129 : static_cast<unsigned char>(n);
            out.push_back(lead);
            out.insert(out.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n));
            out.push_back(lead);
            pos += n;
        } while (pos < data.size());
    }
    out.push_back(130);
    return out;
}

bool write_segmented(const std::string& path, const std::vector<std::vector<float>>& records) {
    return write_bytes(path, segmented_reals(records));
}

std::vector<std::vector<float>> orient_records(const std::vector<std::vector<Point>>& polylines) {
    std::vector<std::vector<float>> recs;
    for (const auto& pl : polylines) {
        for (const Point& p : pl) recs.push_back({p.x, p.y, 0.0f});
        // Written after an empty polyline too: polylines of 2 and 1 points give 3 + 2 = 5 records.
        recs.push_back({99999.0f, 99999.0f, 99999.0f});
    }
    return recs;
}

void write_orient(const std::string& path, const std::vector<std::vector<Point>>& polylines) {
    write_segmented(path, orient_records(polylines));
}

std::vector<std::vector<float>> grid_records(const std::vector<GridLineSpec>& lines) {
    std::vector<std::vector<float>> recs = {{0.0f, 0.0f}};
    for (const auto& l : lines) {
        recs.push_back({l.value});
        for (const auto& p : l.pairs) recs.push_back({p[0], p[1]});
        recs.push_back({99999.0f, 99999.0f});
    }
    return recs;
}

void write_grid(const std::string& path, const std::vector<GridLineSpec>& lines) {
    write_segmented(path, grid_records(lines));
}

std::vector<GridLineSpec> grid_lines(bool constant_x, float v0, float v1, float w0, float w1, float step,
                                     const std::function<float(float, float)>& f) {
    std::vector<GridLineSpec> out;
    // Rounded, not cut off, since a quotient just below a whole number would otherwise lose the
    // last line. From 0 to 10 by 2.5, nv is 4 and the loop makes 5 lines.
    const int nv = static_cast<int>((v1 - v0) / step + 0.5f);
    const int nw = static_cast<int>((w1 - w0) / step + 0.5f);
    for (int i = 0; i <= nv; ++i) {
        GridLineSpec l;
        l.value = v0 + static_cast<float>(i) * step;
        for (int j = 0; j <= nw; ++j) {
            const float w = w0 + static_cast<float>(j) * step;
            // f takes x first whichever way the lines run, so two grids made from one f agree
            // where their lines cross.
            l.pairs.push_back({w, constant_x ? f(l.value, w) : f(w, l.value)});
        }
        out.push_back(std::move(l));
    }
    return out;
}

void write_levels(const std::string& path, const std::vector<std::vector<Point>>& contours) {
    std::vector<std::vector<float>> recs;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        // The separator stands between contours and not after the last one, unlike the end record
        // of orient_records.
        if (i > 0) recs.push_back({99999.0f, 99999.0f, 0.0f, 0.0f});
        for (const Point& p : contours[i]) recs.push_back({p.x, p.y, p.z, 0.0f});
    }
    write_segmented(path, recs);
}

void write_pasgri(const std::string& path, float step) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << support::FreeLine().r(step).lines().front() << "\r\n";
}

PointFileData read_point_file(const std::string& path) {
    PointFileData d;
    const std::vector<unsigned char> b = read_bytes(path);
    if (b.empty() || b.size() % 16 != 0) return d;
    d.ok = true;
    d.header = get_float(b.data());
    for (std::size_t at = 0; at < b.size(); at += 16) {
        // The header record holds one real, so its padding starts at byte index 4; a point holds
        // three, so its padding starts at 12.
        for (int i = (at == 0 ? 4 : 12); i < 16; ++i)
            if (b[at + static_cast<std::size_t>(i)] != 0) d.nonzero_pad = true;
        if (at == 0) continue;
        d.points.push_back({get_float(&b[at]), get_float(&b[at + 4]), get_float(&b[at + 8])});
    }
    return d;
}

CurveListData read_curve_list(const std::string& path) {
    CurveListData d;
    std::ifstream f(path, std::ios::binary);
    if (!f) return d;
    std::stringstream ss;
    ss << f.rdbuf();
    d.text = ss.str();
    d.ok = true;
    std::istringstream lines(d.text);
    std::string line;
    while (std::getline(lines, line)) {
        // The file is read in binary mode, so the carriage return of a CR LF ending is still on
        // the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::array<long long, 3> v{};
        std::string rest;
        // A fourth item on the line also clears ok, as does a blank line. The line is stored all
        // the same, with zeros for what was not read, so lines keeps its place against text.
        if (!(in >> v[0] >> v[1] >> v[2]) || (in >> rest)) d.ok = false;
        d.lines.push_back(v);
    }
    return d;
}

void write_drape_par(const ZoneFixture& zone, int n, float r, float rt, float a) {
    ParFile par;
    par.lines = 100;
    par.numbers[2] = static_cast<float>(n);
    par.numbers[3] = r;
    par.numbers[4] = rt;
    par.numbers[10] = a;
    zone.write_par(0, par);
}

}  // namespace qrltesting
