// Facet model files of the work zone, read only: base.dim (15 reals a record;
// record 1 holds in field 1 the record count n, records 2 to n one surface
// each) and base.res (one real a record, record q being word q: the facet
// blocks of the surfaces, one after another). A facet block at word q is
// k (the point count), the normal (3 words) and k points (3 words each); its
// edges join point i to point i + 1, and none joins point k back to point 1.
// A point whose x is 90000 or more is undefined.
//
// This module decodes the records and checks every word it hands out
// against the file; windowing, frames and tool offsets are its users' work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace partmodel::facetfile {

inline constexpr std::string_view DIM_NAME = "$QRLZONE/base.dim";
inline constexpr std::string_view RES_NAME = "$QRLZONE/base.res";
inline constexpr std::string_view DIM_LAYOUT = "15R";
inline constexpr std::string_view RES_LAYOUT = "1R";
constexpr int DIM_FIELDS = 15;
constexpr float UNDEFINED_X = 90000.0f;
// Words of a block before its points: the count and the normal.
constexpr int BLOCK_HEAD = 4;

// Record 1: the record count, field 1 truncated (0 for a value that is no
// count: NaN, negative beyond int).
int record_count(const float* record1);

// The two indices of a surface record by the two-part rule: when field 1 or
// field 2 is negative, each index is the join of the field with its low part
// (field 12 for the start, field 13 for the end): v >= 0 gives int(v), v < 0
// gives int(-v) x 1000 + int(low); otherwise int(field 1) and int(field 2).
void surface_indices(const float* fields, std::int64_t& start, std::int64_t& end);

// A surface record decoded; the activity (through the part database) is the
// reader's business, so start is as stored.
struct SurfaceRecord {
    float fields[DIM_FIELDS] = {};
    std::int64_t start = 0;  // first word of the first block; 0: skipped
    std::int64_t end = 0;    // word after the last block
    float box[6] = {};       // fields 3 to 8, frame 1: xmin xmax ymin ymax zmin zmax
    float allowance = 0;     // field 9 as stored (zone unit)
    float field10 = 0;
    int entity = 0;  // int(field 11): entity record in basepart.bas
};
void decode_surface(const float* fields, SurfaceRecord& out);

// Bounds of sound values, beyond what any real part reaches: a coordinate
// (of a point, of a box) or an allowance of this size or more, and a normal
// whose length is off 1 by more than the tolerance (or zero where the facet
// has area), are damage.
constexpr float COORD_LIMIT = 1.0e6f;
constexpr float NORMAL_TOLERANCE = 0.01f;

// Whether the values of a surface record are sound: its indices (the two
// fields, and their low parts when a field is negative) whole numbers, the
// low parts 0 to 999; its box and allowance finite and below COORD_LIMIT;
// its entity field a number.
bool surface_values_sound(const SurfaceRecord& s);
// Whether the values of the block of k points (words[0] its count) are
// sound: the normal finite and of unit length within NORMAL_TOLERANCE (zero
// on a facet of no area), and
// every coordinate finite and below COORD_LIMIT (an undefined point's too).
bool block_values_sound(const float* block, int k);
// Whether the polygon of k points spans no area (a sliver of a tessellation,
// whose normal a model may leave as zero): its Newell normal vanishes beside
// the square of its size.
bool sliver(const float* points, int k);

// Checks of the words of a block, in memory: the block at word q (1-based
// numbering of the words; words[0] is word first) must have k >= 1 and lie
// wholly before word limit. Returns the word after the block, or 0 when the
// block is bad (count below 1, not a number, or running past limit).
std::int64_t block_end(const float* words, std::int64_t first, std::int64_t q, std::int64_t limit, int& k);

// Status values beyond those of the record files.
enum : int {
    FF_OK = 0,
    FF_MISSING = 1,    // a file cannot be opened (missing or not a record file)
    FF_SHORT = 2,      // record 1 says fewer than 2 records
    FF_BAD_COUNT = 3,  // more records named than base.dim holds
    FF_BAD_INDEX = 4,  // a surface index outside base.res or out of order
    FF_BAD_BLOCK = 5,  // a block with a count below 1 or past its surface's end
    FF_READ = 6,       // a read that failed
};

// The two files opened for reading on free record-file units.
class FacetFiles {
public:
    FacetFiles() = default;
    ~FacetFiles();
    FacetFiles(const FacetFiles&) = delete;
    FacetFiles& operator=(const FacetFiles&) = delete;

    // Opens $QRLZONE/base.dim and $QRLZONE/base.res (names expanded). FF_OK
    // or FF_MISSING; failed_file() names the file at fault.
    int open();
    // Opens two given names (tests, tools).
    int open(std::string_view dim_name, std::string_view res_name);
    void close();
    bool is_open() const { return dim_unit_ > 0 && res_unit_ > 0; }

    // Record count n of base.dim, checked: FF_SHORT when n < 2, FF_BAD_COUNT
    // when the file holds fewer than n records, FF_READ on a failed read.
    int read_count(int& n);
    // Surface record k (2 to n), decoded: FF_OK or FF_READ.
    int read_surface(int k, SurfaceRecord& out);
    // Checks the indices of a surface against base.res: FF_OK when
    // 1 <= start <= end <= words + 1 (start 0 is skipped and always fine),
    // else FF_BAD_INDEX.
    int check_indices(const SurfaceRecord& s) const;

    // Number of words (records) of base.res.
    std::int64_t word_count() const;
    // Words first to first + count - 1 into out, in one read: FF_OK, or
    // FF_BAD_INDEX when the range is not in the file, FF_READ on failure.
    int read_words(std::int64_t first, std::int64_t count, float* out);
    // One word.
    int read_word(std::int64_t q, float& value);

    int dim_unit() const { return dim_unit_; }
    int res_unit() const { return res_unit_; }
    // The expanded name of the file that the last failure concerns.
    const std::string& failed_file() const { return failed_; }
    const std::string& dim_path() const { return dim_path_; }
    const std::string& res_path() const { return res_path_; }

private:
    int dim_unit_ = 0, res_unit_ = 0;
    std::string dim_path_, res_path_, failed_;
};

// Expanded name of a zone file name such as DIM_NAME ("" when it cannot be
// expanded).
std::string expand_name(std::string_view name);

// Offsets the k points of a facet block (x above 90000: undefined, left as
// they are) by the tool: the normal is turned upwards first, then every
// point moves by (a + rr) along the normal plus R along the normal's
// horizontal direction (none when the normal is near vertical), so that the
// plane of the block becomes the surface the corner-circle centres follow.
void offset_block(float* block, int k, float rr, float R, float a, float* normal);

}  // namespace partmodel::facetfile
