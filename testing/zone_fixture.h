// Test support: a work zone in a fresh temporary directory, with the
// environment of a calculator run pointed at it (QRLZONE, QRLTMPDIR), and
// writers for the zone's files: zone.inf entries, tool-path parameter,
// window and safety-value files, the part database and the facet model
// (base.dim, base.res) built from a list of polygons. The record files are
// written byte by byte in their on-disk layout, independently of the
// record-file layer, so that tests can check that layer against them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/tempdir.h"

namespace qrltesting {

struct Point {
    float x = 0, y = 0, z = 0;
};

// Bytes of a direct record file of n reals per record ("nnnR "), records
// 1 to records.size() / n; record 0 is zeros.
std::vector<unsigned char> direct_reals_file(int n, const std::vector<float>& records);
bool write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> read_bytes(const std::string& path);

// One facet block: k points, edges from each point to the next (no edge
// back from the last to the first).
struct Facet {
    Point normal;
    std::vector<Point> points;
    // A plane polygon: the normal by Newell's rule, the first point repeated
    // at the end so that every side is an edge.
    static Facet polygon(const std::vector<Point>& corners);
};

struct Surface {
    std::vector<Facet> facets;
    float allowance = 0;
    bool active = true;  // state 1 of its entity in basepart.bas
    // Box in the part frame; computed from the points when not given.
    std::optional<std::vector<float>> box;
};

// One entity of the part database.
struct Entity {
    int type = 1;
    int state = 1;
    int attribute = 0;
    int group = 0;  // field 5: group x 1000 + index
    int kind = 0;
    float height = 0;
    std::vector<Point> visible;             // its list in base 8 (none when empty)
    std::optional<std::vector<float>> box;  // its record in base 12
};

// Parameter values of a .par file (PAR(i) and PARSTR(i)); indices not given
// are written as 0 and blank.
struct ParFile {
    std::map<int, float> numbers;
    std::map<int, std::string> texts;
    int lines = 140;
};

class ZoneFixture {
public:
    ZoneFixture();
    ~ZoneFixture();
    ZoneFixture(const ZoneFixture&) = delete;
    ZoneFixture& operator=(const ZoneFixture&) = delete;

    const std::string& zone() const { return zone_; }
    const std::string& tmp() const { return tmp_; }
    std::string zone_path(std::string_view name) const;
    std::string tmp_path(std::string_view name) const;

    // Variables the process sees (unset with nullopt).
    void set_env(const std::string& name, std::optional<std::string> value);

    void write_file(const std::string& path, std::string_view text) const;
    std::string read_file(const std::string& path) const;

    // zone.inf entries through the zone store.
    void put_ec(float factor);
    void put_entry(int id, std::string_view text, int length = 60);

    // File of tool path n (0: the current one under $TMP).
    std::string toolpath_file(int n, std::string_view ext) const;
    void write_par(int n, const ParFile& par) const;
    // .mul: the frame (identity when not given) and the window on lines 10, 11.
    void write_mul(int n, float xmin, float xmax, float ymin, float ymax, const float* matrix = nullptr,
                   const float* inverse = nullptr) const;
    void write_zma(int n, float value) const;

    // basepart.bas with its entities from record 10 on, basevisu.bas and
    // basedim.bas; entry 32 values in record 2.
    void write_part(const std::vector<Entity>& entities) const;
    // base.dim and base.res; with_part also writes one entity per surface
    // (record 10 + index) so that the surfaces are active as asked.
    void write_facet_model(const std::vector<Surface>& surfaces, bool with_part = true) const;

private:
    TempDir dir_{"qrlzone"};
    std::string root_, zone_, tmp_;
    std::map<std::string, std::optional<std::string>> env_;
};

}  // namespace qrltesting
