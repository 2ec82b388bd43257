/*
 * Reads a facet model stored as two files, a table of surface records and a flat list of 4-byte
 * words holding the facet blocks, and checks its values before use. Both files must be opened
 * before a read. A surface record gives a 1-based range of words, which is read in bulk and then
 * walked block by block, the end of one block being the start of the next. The free functions work
 * on memory alone, while the class keeps the two units and the path that an error message should
 * name. Bad input comes back as a status, a false or a zero.
 */
#include "partmodel/facetfile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "partmodel/partbase.h"
#include "support/expand.h"
#include "support/fdirect.h"
#include "support/recunits.h"

namespace partmodel::facetfile {

namespace {

// A real truncated to an integer, held at the int range.
std::int64_t trunc64(float v) {
    // NaN and values outside the 64-bit range have no defined integer cast, so they are settled
    // first; infinities end at the limits.
    if (std::isnan(v)) return 0;
    const double d = v;
    if (d >= 9.0e18) return INT64_MAX;
    if (d <= -9.0e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

}  // namespace

// A NaN or negative count gives 0, and a fraction is dropped: 2.9 counts as 2.
int record_count(const float* record1) {
    const std::int64_t n = trunc64(record1[0]);
    if (n < 0) return 0;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

void surface_indices(const float* f, std::int64_t& start, std::int64_t& end) {
    // The join gives int(v) for v >= 0 whatever the low part, so one rule
    // serves both forms.
    start = rel2ent(f[0], f[11]);
    end = rel2ent(f[1], f[12]);
}

void decode_surface(const float* fields, SurfaceRecord& out) {
    std::memcpy(out.fields, fields, sizeof out.fields);
    surface_indices(fields, out.start, out.end);
    for (int i = 0; i < 6; ++i) out.box[i] = fields[2 + i];
    out.allowance = fields[8];
    out.field10 = fields[9];
    // Held at the int range, as a plain narrowing of a larger value would give an unrelated
    // number.
    const std::int64_t e = trunc64(fields[10]);
    out.entity = e > INT_MAX ? INT_MAX : e < INT_MIN ? INT_MIN : static_cast<int>(e);
}

namespace {

bool whole(float v) { return std::isfinite(v) && v == std::trunc(v); }
bool length(float v) { return std::isfinite(v) && std::fabs(v) < COORD_LIMIT; }

}  // namespace

bool surface_values_sound(const SurfaceRecord& s) {
    const float* f = s.fields;
    if (!whole(f[0]) || !whole(f[1])) return false;
    // The low parts count only when an index is negative, so they are left untested otherwise; one
    // negative index is enough to have both tested.
    if (f[0] < 0 || f[1] < 0)
        for (int i : {11, 12})
            if (!whole(f[i]) || f[i] < 0 || f[i] >= 1000) return false;
    for (int i = 2; i <= 8; ++i)
        if (!length(f[i])) return false;
    // An infinite value passes, since decoding clamps it, but a NaN would silently decode to 0.
    return !std::isnan(f[10]);
}

// Tells whether the closed polygon has practically no area. The sums over its edges give a vector
// whose length is twice the area of a flat polygon, compared with the square of the largest edge
// extent along an axis, so the test does not depend on scale. A triangle of base 10 and height h
// gives 10 h against 0.0001, and is a sliver up to h = 0.00001. Coincident points give 0 against 0
// and pass as a sliver.
bool sliver(const float* p, int k) {
    double nx = 0, ny = 0, nz = 0, size = 0;
    for (int i = 0; i < k; ++i) {
        const float* a = p + 3 * i;
        const float* b = p + 3 * ((i + 1) % k);
        nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
        size = std::max(
            {size, std::fabs(double(a[0]) - b[0]), std::fabs(double(a[1]) - b[1]), std::fabs(double(a[2]) - b[2])});
    }
    return std::sqrt(nx * nx + ny * ny + nz * nz) <= 1e-6 * size * size;
}

// k must already be known to fit the block, as from block_end.
bool block_values_sound(const float* block, int k) {
    const float nx = block[1], ny = block[2], nz = block[3];
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz)) return false;
    const float* p = block + BLOCK_HEAD;
    for (int i = 0; i < 3 * k; ++i)
        if (!length(p[i])) return false;
    const double n = std::sqrt(double(nx) * nx + double(ny) * ny + double(nz) * nz);
    // A zero normal is accepted only where the points themselves define no direction.
    if (n == 0) return sliver(p, k);
    return std::fabs(n - 1) <= NORMAL_TOLERANCE;
}

// Returns the index just past the block at q and its point count in k, or 0 with k = 0 when no
// whole block fits before limit. The words array starts at index first. A count word of 4.7 is
// taken as 4 points, so the block ends at q + BLOCK_HEAD + 12.
std::int64_t block_end(const float* words, std::int64_t first, std::int64_t q, std::int64_t limit, int& k) {
    k = 0;
    if (q < first || q >= limit) return 0;
    const float kv = words[q - first];
    // At most what the words up to the limit can hold.
    const std::int64_t room = (limit - q - BLOCK_HEAD) / 3;
    // Written as a negated comparison so that a NaN count is refused too.
    if (!(kv >= 1.0f) || room < 1) return 0;
    const std::int64_t kk = trunc64(kv);
    // The second bound keeps 3 * k within int for loops over the coordinates.
    if (kk > room || kk > INT_MAX / 3) return 0;
    k = static_cast<int>(kk);
    return q + BLOCK_HEAD + 3 * kk;
}

std::string expand_name(std::string_view name) {
    std::string s(name);
    if (support::exppath_c(s, 256) != 0 && s.empty()) return std::string();
    return s;
}

FacetFiles::~FacetFiles() { close(); }

int FacetFiles::open() { return open(expand_name(DIM_NAME), expand_name(RES_NAME)); }

int FacetFiles::open(std::string_view dim_name, std::string_view res_name) {
    close();
    dim_path_.assign(dim_name);
    res_path_.assign(res_name);
    int st = 0;
    int unit = 0;
    support::fdopen(unit, dim_path_, 1, st, DIM_LAYOUT);
    if (st != 0) {
        failed_ = dim_path_;
        return FF_MISSING;
    }
    dim_unit_ = unit;
    unit = 0;
    st = 0;
    support::fdopen(unit, res_path_, 1, st, RES_LAYOUT);
    if (st != 0) {
        failed_ = res_path_;
        // Releases the first file, so a failed open leaves neither unit held; failed_ keeps its
        // value.
        close();
        return FF_MISSING;
    }
    res_unit_ = unit;
    return FF_OK;
}

void FacetFiles::close() {
    int st = 0;
    if (dim_unit_ > 0) support::fdclose(dim_unit_, st);
    if (res_unit_ > 0) support::fdclose(res_unit_, st);
    // Zeroed units make a repeated close harmless, including the one in the destructor.
    dim_unit_ = res_unit_ = 0;
}

int FacetFiles::read_count(int& n) {
    n = 0;
    // Set before any test, so each error return below already names its file.
    failed_ = dim_path_;
    float rec[DIM_FIELDS] = {};
    int st = 0;
    support::fdrdnr(DIM_FIELDS, dim_unit_, 1, rec, st);
    if (st != 0) return FF_READ;
    n = record_count(rec);
    if (n < 2) return FF_SHORT;
    const support::fb_unit_record* u = support::fb_unit(dim_unit_);
    // The count written in record 1 may not exceed the number of records the file header declares.
    if (!u || u->header.count < n) return FF_BAD_COUNT;
    return FF_OK;
}

int FacetFiles::read_surface(int k, SurfaceRecord& out) {
    failed_ = dim_path_;
    float rec[DIM_FIELDS] = {};
    int st = 0;
    support::fdrdnr(DIM_FIELDS, dim_unit_, k, rec, st);
    if (st != 0) return FF_READ;
    decode_surface(rec, out);
    return FF_OK;
}

int FacetFiles::check_indices(const SurfaceRecord& s) const {
    // A start of 0 is accepted without looking at the end.
    if (s.start == 0) return FF_OK;
    const std::int64_t words = word_count();
    // The end is exclusive: with 100 words, start 1 and end 101 cover them all, and end equal to
    // start is an empty range.
    if (s.start < 1 || s.start > words || s.end < s.start || s.end > words + 1) return FF_BAD_INDEX;
    return FF_OK;
}

std::int64_t FacetFiles::word_count() const {
    const support::fb_unit_record* u = support::fb_unit(res_unit_);
    // With no open unit the count is 0, so any non-empty read is refused as out of range.
    return u && u->is_open() ? u->header.count : 0;
}

int FacetFiles::read_words(std::int64_t first, std::int64_t count, float* out) {
    failed_ = res_path_;
    if (count == 0) return FF_OK;
    if (first < 1 || count < 0 || first - 1 + count > word_count()) return FF_BAD_INDEX;
    support::fb_unit_record* u = support::fb_unit(res_unit_);
    // The byte position below assumes 4-byte records stored one after another.
    if (!u || !u->is_open() || u->record_length != 4) return FF_READ;
    const long pos =
        static_cast<long>(u->header.records_start) + support::FB_RECORD0_SIZE + static_cast<long>(first - 1) * 4;
    if (!support::fb_seek(*u, pos) || !support::fb_read_bytes(*u, out, static_cast<std::size_t>(count) * 4))
        return FF_READ;
    // The file's byte order to the host's.
    unsigned char* p = reinterpret_cast<unsigned char*>(out);
    for (std::int64_t i = 0; i < count; ++i, p += 4) {
        const std::int32_t v = support::fb_load32(p, u->swapped());
        std::memcpy(p, &v, 4);
    }
    return FF_OK;
}

int FacetFiles::read_word(std::int64_t q, float& value) { return read_words(q, 1, &value); }

void offset_block(float* block, int k, float rr, float R, float a, float* normal) {
    const float o = a + rr;
    // The flip comes before the horizontal part is taken, so both shifts point to the upper side.
    if (normal[2] < 0.0f) {
        normal[0] = -normal[0];
        normal[1] = -normal[1];
        normal[2] = -normal[2];
    }
    float hx = 0, hy = 0;
    if (R > 0.0f) {
        const float p = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1]);
        // A nearly vertical normal has no dependable horizontal direction, so the R part is
        // dropped instead of dividing by almost nothing.
        const float g = p > 0.001f ? 1.0f / p : 0.0f;
        hx = normal[0] * g;
        hy = normal[1] * g;
    }
    // With normal (0.6, 0, 0.8), o = 5 and R = 10, the horizontal unit is (1, 0) and the shift is
    // (13, 0, 4).
    const float dx = normal[0] * o + R * hx, dy = normal[1] * o + R * hy, dz = normal[2] * o;
    for (int i = 0; i < k; ++i) {
        float* p = block + 3 * i;
        if (p[0] > UNDEFINED_X) continue;
        p[0] += dx;
        p[1] += dy;
        p[2] += dz;
    }
}

}  // namespace partmodel::facetfile
