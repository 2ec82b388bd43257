// Generator of the drapeline benchmark zone: a wavy part of about 200,000
// triangular facets (16 surfaces), two height grids of 1,000,000 points each
// (spilled beyond 148,000 points) covering half of the part each, and 2,000
// raster polylines of 100 segments. Usage: drapeline_zone <dir> [empty]
// writes <dir>/zone, <dir>/tmp and <dir>/home; with "empty" the polyline
// file holds no polyline (the run then reads and writes its files only).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/fields.h"
#include "testing/drape_fixture.h"
#include "testing/zone_fixture.h"

using namespace qrltesting;

namespace {

// Builds the inputs of a drapeline run from one analytic height function, so facets and grids
// describe the same surface. main creates the directories first, then fills two float arrays tile
// by tile: words takes the facet records, and dim takes one index record per surface, pointing
// into words. Tool parameters, grids, their spacing and the polylines then go to the tmp
// directory. Heights stay between 2 and 8, as the product of sine and cosine swings the 3 around
// the 5.
float part(float x, float y) { return 5.0f + 3.0f * std::sin(x / 17.0f) * std::cos(y / 23.0f); }

// Gives 316 x 316 x 2 = 199,712 triangles. kSize is the same extent as a float, so the two must
// change together while a cell is 1 wide.
constexpr int kCells = 316;  // 316 x 316 cells of 1, two triangles each
constexpr float kSize = 316.0f;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: drapeline_zone <dir> [empty]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool empty = argc > 2 && std::string(argv[2]) == "empty";
    const std::string zone = dir + "/zone", tmp = dir + "/tmp", home = dir + "/home";
    ::mkdir(dir.c_str(), 0755);
    ::mkdir(zone.c_str(), 0755);
    ::mkdir(tmp.c_str(), 0755);
    ::mkdir(home.c_str(), 0755);
    ::mkdir((home + "/config").c_str(), 0755);
    {
        std::FILE* f = std::fopen((home + "/config/environ.cfg").c_str(), "wb");
        std::fputs("[var]\n[path]\n", f);
        std::fclose(f);
    }

    // Facet model: 4 x 4 tiles, one surface each, entities 10 to 25.
    std::vector<float> dim(15, 0.0f), words;
    const int tiles = 4, per = kCells / tiles;
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx) {
            // Positions are 1-based: the first surface starts at 1, and a surface's end equals the
            // next one's start.
            const int start = static_cast<int>(words.size()) + 1;
            float box[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
            const int i1 = tx == tiles - 1 ? kCells : (tx + 1) * per;
            const int j1 = ty == tiles - 1 ? kCells : (ty + 1) * per;
            for (int j = ty * per; j < j1; ++j)
                for (int i = tx * per; i < i1; ++i) {
                    const float x0 = static_cast<float>(i), y0 = static_cast<float>(j);
                    // Corners go counter-clockwise seen from above, and both triangles keep that
                    // order along the diagonal c[0] to c[2]. Neighbouring cells evaluate part at
                    // the same whole coordinates, so their edges meet exactly.
                    const Point c[4] = {{x0, y0, part(x0, y0)},
                                        {x0 + 1, y0, part(x0 + 1, y0)},
                                        {x0 + 1, y0 + 1, part(x0 + 1, y0 + 1)},
                                        {x0, y0 + 1, part(x0, y0 + 1)}};
                    for (const auto& tri :
                         {std::vector<Point>{c[0], c[1], c[2]}, std::vector<Point>{c[0], c[2], c[3]}}) {
                        const Facet f = Facet::polygon(tri);
                        words.push_back(static_cast<float>(f.points.size()));
                        words.insert(words.end(), {f.normal.x, f.normal.y, f.normal.z});
                        for (const Point& p : f.points) {
                            words.insert(words.end(), {p.x, p.y, p.z});
                            box[0] = std::min(box[0], p.x);
                            box[1] = std::max(box[1], p.x);
                            box[2] = std::min(box[2], p.y);
                            box[3] = std::max(box[3], p.y);
                            box[4] = std::min(box[4], p.z);
                            box[5] = std::max(box[5], p.z);
                        }
                    }
                }
            const int end = static_cast<int>(words.size()) + 1;
            float rec[15] = {};
            // Two-part indices beyond what a real holds exactly.
            auto split = [](int v, float& a, float& b) {
                // A small index stays whole with a zero second part. From 5,000,000 on, the minus
                // sign marks the split form: 5,123,456 becomes -5123 and 456, standing for 5123 x
                // 1000 + 456.
                if (v < 5000000) {
                    a = static_cast<float>(v);
                    b = 0;
                } else {
                    a = -static_cast<float>(v / 1000);
                    b = static_cast<float>(v % 1000);
                }
            };
            split(start, rec[0], rec[11]);
            split(end, rec[1], rec[12]);
            for (int k = 0; k < 6; ++k) rec[2 + k] = box[k];
            rec[10] = static_cast<float>(10 + ty * tiles + tx);
            dim.insert(dim.end(), rec, rec + 15);
        }
    // The first 15 floats were reserved as a header record, filled now that the count is known.
    // The count includes the header itself: 16 surfaces give 17.
    dim[0] = static_cast<float>(dim.size() / 15);
    write_bytes(zone + "/base.dim", direct_reals_file(15, dim));
    write_bytes(zone + "/base.res", direct_reals_file(1, words));
    const int entities = tiles * tiles;
    std::vector<float> bas(static_cast<std::size_t>(9 + entities) * 12, 0.0f);
    bas[0] = static_cast<float>(9 + entities);
    bas[1] = static_cast<float>(entities);
    for (int e = 0; e < entities; ++e) {
        // Record 9 + e counted from 0 is record 10 + e counted from 1, which matches the entity
        // number stored in rec[10].
        bas[static_cast<std::size_t>(9 + e) * 12] = 1.0f;
        bas[static_cast<std::size_t>(9 + e) * 12 + 2] = 1.0f;
    }
    write_bytes(zone + "/basepart.bas", direct_reals_file(12, bas));

    // Tool: ball of radius 3.
    {
        std::string text;
        for (int i = 1; i <= 100; ++i) {
            const bool is_text = (i >= 61 && i <= 69) || (i >= 81 && i <= 90);
            const float v = i == 3 ? 3.0f : i == 4 ? 3.0f : 0.0f;
            text += is_text ? support::field_int(i, 3) + " : \r\n"
                            : support::field_real(v, 14, 5) + "   : " + support::field_int(i, 3) + "\r\n";
        }
        std::FILE* f = std::fopen((tmp + "/outil.par").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    // Grids of 1000 lines of 1000 points: usi.x over the lower half in y,
    // usi.y over the left half in x; elsewhere the facet base answers.
    const float gs = kSize / 1000.0f;
    auto tool = [](float x, float y) { return part(x, y) + 3.0f; };
    auto grid = [&](bool constant_x) {
        std::vector<GridLineSpec> lines(1000);
        for (int i = 0; i < 1000; ++i) {
            lines[static_cast<std::size_t>(i)].value = static_cast<float>(i) * gs;
            for (int j = 0; j < 1000; ++j) {
                // Dividing by 999 puts the last point on 158, half the part. The lines themselves
                // are gs = 0.316 apart and end at 999 x 0.316 = 315.684.
                const float w = static_cast<float>(j) * (kSize / 2 / 999.0f);
                const float v = lines[static_cast<std::size_t>(i)].value;
                // Each pair is the running coordinate and the height; the arguments of tool swap
                // because the line fixes x in one grid and y in the other.
                lines[static_cast<std::size_t>(i)].pairs.push_back({w, constant_x ? tool(v, w) : tool(w, v)});
            }
        }
        return lines;
    };
    write_grid(tmp + "/usi.x", grid(true));
    write_grid(tmp + "/usi.y", grid(false));
    write_pasgri(tmp + "/pasgri.tmp", gs);

    // 2000 raster polylines of 101 points, slightly slanted.
    std::vector<std::vector<Point>> polylines;
    if (!empty) {
        for (int k = 0; k < 2000; ++k) {
            std::vector<Point> pl;
            // The starts climb from y = 2 to 2 + 1999 x 0.155 = 311.845, and the slant adds at
            // most 0.936, so the lines stay on the part.
            const float y0 = 2.0f + static_cast<float>(k) * 0.155f;
            for (int i = 0; i <= 100; ++i) {
                const float x = 2.0f + static_cast<float>(i) * 3.1f;
                // Odd polylines run back from x = 314 to 4. Their y still uses the unmirrored x,
                // so y rises along the travel in both directions.
                pl.push_back({(k % 2 == 0) ? x : kSize - x, y0 + 0.003f * x, 0});
            }
            polylines.push_back(std::move(pl));
        }
    }
    write_orient(tmp + "/orient.tmp", polylines);
    // Dividing by 16 counts facets whose record has four points: 1 count, 3 normal components and
    // 4 x 3 coordinates.
    std::printf("zone: %zu facets in %d surfaces, %zu words; grids 2 x 1000 x 1000 points; %zu polylines\n",
                (words.size()) / 16, entities, words.size(), polylines.size());
    return 0;
}
