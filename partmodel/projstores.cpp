/*
 * Holds the numbered records of blocks, curve groups and section points, in memory up to a fixed
 * limit and beyond it in direct-access files under the same number, counted from 1. Readers and
 * writers choose the place by the number alone, so callers see one continuous store. Writing a
 * block or group also marks the spatial index as out of date. Profile segments stay in memory and
 * have an upper limit.
 */
#include "partmodel/projstores.h"

#include <cmath>
#include <cstring>
#include <string>

#include "partmodel/projindex.h"
#include "support/files.h"
#include "support/freeform.h"
#include "support/runmarker.h"
#include "support/seqfile.h"

namespace partmodel {

namespace {

std::vector<BlockBox>& blocks() {
    static std::vector<BlockBox> v;
    return v;
}
std::vector<CurveGroup>& groups() {
    static std::vector<CurveGroup> v;
    return v;
}
// Pointers to point cells, so that a record can carry an integer that also fits in a file.
// Clearing this table drops the pointers and does not free the cells.
std::vector<support::CPoint*>& cells() {
    static std::vector<support::CPoint*> v;
    return v;
}

// Little-endian packing of record values.
void put32(unsigned char* p, std::uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01, whatever the byte order of the
    // machine.
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
std::uint32_t get32(const unsigned char* p) {
    // Each byte is widened before the shift, because as a plain int a high byte moved by 24 would
    // run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void putf(unsigned char* p, float f) {
    std::uint32_t v;
    // Copies the bits without conversion, so each value, NaN included, reads back unchanged.
    std::memcpy(&v, &f, 4);
    put32(p, v);
}
float getf(const unsigned char* p) {
    std::uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void puti(unsigned char* p, std::int32_t i) { put32(p, static_cast<std::uint32_t>(i)); }
std::int32_t geti(const unsigned char* p) { return static_cast<std::int32_t>(get32(p)); }

// The name and record length count only when the unit is not yet open, so each caller must pass
// the same pair for a given unit.
support::DirectFile& spill(int unit, const char* name, int reclen) {
    support::DirectFile* f = support::direct_unit(unit);
    if (!f) {
        // Opened on first use when projinit did not run (tests of a store).
        char path[256];
        int st = 0;
        support::fexpname(std::string("$TMP/") + name, path, sizeof path, st);
        std::string p(path, sizeof path);
        p.erase(p.find_last_not_of(' ') + 1);
        int os = support::open_direct_unit(unit, p, reclen, support::DirectOpen::either);
        support::io_check(os, "open", unit);
        f = support::direct_unit(unit);
    }
    return *f;
}

void spill_write(int unit, const char* name, int reclen, int n, const unsigned char* data, std::size_t size) {
    int st = spill(unit, name, reclen).write(n, data, size);
    support::io_check(st, "write", unit);
}

// The read is given no buffer size, so data must have room for a full record of reclen bytes, even
// where fewer were written.
void spill_read(int unit, const char* name, int reclen, int n, unsigned char* data) {
    int st = spill(unit, name, reclen).read(n, data);
    support::io_check(st, "read", unit);
}

}  // namespace

void open_spill_files() {
    struct F {
        int unit;
        const char* name;
        int reclen;
    } files[] = {{UNIT_FTP3, "ftp3.tmp", 20}, {UNIT_TEC, "tec.tmp", 48}, {UNIT_CER, "cer.tmp", 20}};
    for (const F& f : files) {
        // A unit left open by an earlier set-up is closed first; otherwise spill would simply
        // return it.
        if (support::direct_unit(f.unit)) support::close_unit(f.unit);
        spill(f.unit, f.name, f.reclen);
    }
}

std::int32_t cellref(support::CPoint* cell) {
    if (!cell) return 0;
    cells().push_back(cell);
    // The size after the push is the reference, so the first cell gets 1 and 0 stays free to mean
    // no cell.
    return static_cast<std::int32_t>(cells().size());
}

support::CPoint* cellptr(std::int32_t ref) {
    // 0, negative numbers and numbers past the table give null, which grid_block and poly_block
    // take as nothing to do.
    if (ref < 1 || static_cast<std::size_t>(ref) > cells().size()) return nullptr;
    return cells()[static_cast<std::size_t>(ref) - 1];
}

void stobloc(int& count, BlockBox b) {
    projindex_invalidate();
    ++count;
    // Stored boxes are one unit wider on each side, so x from 10 to 20 becomes 9 to 21. libloc
    // returns the widened box, and storing that again would widen it once more.
    b.xmin -= 1.0f;
    b.xmax += 1.0f;
    b.ymin -= 1.0f;
    b.ymax += 1.0f;
    if (count <= BLOC_MEM) {
        auto& v = blocks();
        if (static_cast<int>(v.size()) < count) v.resize(static_cast<std::size_t>(count));
        v[static_cast<std::size_t>(count) - 1] = b;
        return;
    }
    // The fields fill 36 bytes of the 48-byte record; their offsets must match those read in
    // libloc.
    unsigned char rec[36];
    putf(rec, b.xmin);
    putf(rec + 4, b.xmax);
    putf(rec + 8, b.ymin);
    putf(rec + 12, b.ymax);
    putf(rec + 16, b.rad);
    puti(rec + 20, b.n1);
    puti(rec + 24, b.n2);
    puti(rec + 28, b.cell);
    puti(rec + 32, b.kind);
    spill_write(UNIT_TEC, "tec.tmp", 48, count, rec, sizeof rec);
}

void libloc(int n, BlockBox& b) {
    if (n <= BLOC_MEM) {
        auto& v = blocks();
        // A number outside the filled part gives a default block, while numbers above BLOC_MEM go
        // to the file, where a read error goes to io_check.
        b = (n >= 1 && n <= static_cast<int>(v.size())) ? v[static_cast<std::size_t>(n) - 1] : BlockBox{};
        return;
    }
    unsigned char rec[48];
    spill_read(UNIT_TEC, "tec.tmp", 48, n, rec);
    b.xmin = getf(rec);
    b.xmax = getf(rec + 4);
    b.ymin = getf(rec + 8);
    b.ymax = getf(rec + 12);
    b.rad = getf(rec + 16);
    b.n1 = geti(rec + 20);
    b.n2 = geti(rec + 24);
    b.cell = geti(rec + 28);
    b.kind = geti(rec + 32);
}

// Unlike stobloc, the caller supplies the number and the box is stored as given. A number used
// before replaces that record, and one below 1 is ignored.
void stoseg(int count, const CurveGroup& g) {
    if (count < 1) return;
    projindex_invalidate();
    if (count <= GROUP_MEM) {
        auto& v = groups();
        if (static_cast<int>(v.size()) < count) v.resize(static_cast<std::size_t>(count));
        v[static_cast<std::size_t>(count) - 1] = g;
        return;
    }
    unsigned char rec[20];
    putf(rec, g.xmin);
    putf(rec + 4, g.xmax);
    putf(rec + 8, g.ymin);
    putf(rec + 12, g.ymax);
    puti(rec + 16, g.cell);
    spill_write(UNIT_FTP3, "ftp3.tmp", 20, count, rec, sizeof rec);
}

void ligroup(int n, CurveGroup& g) {
    if (n <= GROUP_MEM) {
        auto& v = groups();
        g = (n >= 1 && n <= static_cast<int>(v.size())) ? v[static_cast<std::size_t>(n) - 1] : CurveGroup{};
        return;
    }
    unsigned char rec[20];
    spill_read(UNIT_FTP3, "ftp3.tmp", 20, n, rec);
    g.xmin = getf(rec);
    g.xmax = getf(rec + 4);
    g.ymin = getf(rec + 8);
    g.ymax = getf(rec + 12);
    g.cell = geti(rec + 16);
}

SecPointStore& secpoints() {
    static SecPointStore s;
    return s;
}

void bandsec(float a, float u0, float radius) {
    SecPointStore& s = secpoints();
    float ra = radius + a;
    // The band is 0.005 narrower than the full radius on each side, which keeps points off its
    // rim. With radius 5, a = 2 and u0 = 100 it runs from 93.005 to 106.995, and R2 is 49.
    s.ulo = u0 - ra + 0.005f;
    s.uhi = u0 + ra - 0.005f;
    s.R2 = ra * ra;
}

void stopsec(float a, float u0, float radius, float u, float v, float z, std::int16_t tag, float vlo, float vhi) {
    SecPointStore& s = secpoints();
    // Written so that a NaN in u or v fails the test and the point is dropped. The limits are open
    // in u and closed in v.
    if (!(s.ulo < u && u < s.uhi) || !(vlo <= v && v <= vhi)) return;
    SecPoint p;
    p.v = v;
    p.z = z;
    p.d = (u - u0) * (u - u0);
    if (a > 0.0f) {
        p.h = radius;
    } else {
        // Inside the band d < R2, so the root is defined.
        float q = s.R2 - p.d;
        p.h = std::sqrt(q > 0.0f ? q : 0.0f);
    }
    p.tag = tag;
    ++s.count;
    ecpsec(s.count, p);
}

void lipsec(int n, SecPoint& p) {
    SecPointStore& s = secpoints();
    if (n <= SECPT_MEM) {
        p = (n >= 1 && n <= static_cast<int>(s.mem.size())) ? s.mem[static_cast<std::size_t>(n) - 1] : SecPoint{};
        return;
    }
    unsigned char rec[20];
    spill_read(UNIT_CER, "cer.tmp", 20, n, rec);
    p.v = getf(rec);
    p.z = getf(rec + 4);
    p.h = getf(rec + 8);
    p.d = getf(rec + 12);
    // The two bytes are joined as an unsigned value and then made signed, so negative tags survive
    // the file.
    p.tag = static_cast<std::int16_t>(static_cast<std::uint16_t>(rec[16] | (rec[17] << 8)));
}

void ecpsec(int n, const SecPoint& p) {
    SecPointStore& s = secpoints();
    if (n < 1) return;
    if (n <= SECPT_MEM) {
        // Grows but does not shrink, so records of earlier sections can remain past the current
        // count; readers must go by count.
        if (static_cast<int>(s.mem.size()) < n) s.mem.resize(static_cast<std::size_t>(n));
        s.mem[static_cast<std::size_t>(n) - 1] = p;
        return;
    }
    unsigned char rec[18];
    putf(rec, p.v);
    putf(rec + 4, p.z);
    putf(rec + 8, p.h);
    putf(rec + 12, p.d);
    std::uint16_t t = static_cast<std::uint16_t>(p.tag);
    rec[16] = static_cast<unsigned char>(t);
    rec[17] = static_cast<unsigned char>(t >> 8);
    spill_write(UNIT_CER, "cer.tmp", 20, n, rec, sizeof rec);
}

ProfSegStore& profsegs() {
    static ProfSegStore s;
    return s;
}

void add_profseg(float va, float za, float vb, float zb, std::int16_t tag) {
    ProfSegStore& s = profsegs();
    int count = static_cast<int>(s.segs.size()) + 1;
    // The check uses the number the new segment would get, so the message already comes at the
    // limit itself: with a limit of 10, on the tenth segment.
    if (count >= PROFSEG_LIMIT) {
        support::console_free(support::FreeLine()
                                  .text("lrdim")
                                  .i(count)
                                  .i(PROFSEG_LIMIT)
                                  .text("to many points call your support")
                                  .r(s.u0));
        support::trtmsg("lrdim to many points call your support");
        support::trtmsg("try to limit the window");
        support::trterr(100, "lr");
    }
    s.segs.push_back({va, za, vb, zb, tag});
}

void projstores_reset() {
    // Needed even if the next run stores equally many records, because ensure would then find
    // matching counts and keep boxes of the old run.
    projindex_invalidate();
    blocks().clear();
    groups().clear();
    cells().clear();
    secpoints() = SecPointStore{};
    profsegs() = ProfSegStore{};
}

}  // namespace partmodel
