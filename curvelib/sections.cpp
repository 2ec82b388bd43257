/*
 * Reads polylines from point records into arrays numbered from 1, writes them back, and measures
 * or thins them in memory. The readers share read_section and differ in how they fetch a record
 * and whether near-duplicates are dropped. Points beyond the capacity are counted but not stored,
 * so the counts show the room that was needed. Writers stop the run on a failed write, while
 * readers report trouble through eof. Points written by ecsec run on into the next section unless
 * an end record follows, which ecsecf adds.
 */
#include "curvelib/sections.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "curvelib/distance.h"
#include "curvelib/points.h"
#include "support/console.h"
#include "support/directfile.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/text.h"

namespace curvelib {

namespace {

constexpr const char* kIdent = "@(#)sections.f\t1.8 05/06/02 QUARLO";
constexpr float kDupSq = 0.0001f;

// One point record of a segmented file: false at the end of the file or on
// a read error (a record too short for three reals included).
// rec is the caller's buffer, reused from record to record.
bool read_seg(int u, std::vector<unsigned char>& rec, float& x, float& y, float& z) {
    support::SegFile* f = support::seg_unit(u);
    // A unit open for writing reads as the end of the file too.
    if (!f || f->writing()) return false;
    if (f->read_record(rec) != support::OK) return false;
    support::RecordReader r(rec);
    return r.get_real(x) == support::OK && r.get_real(y) == support::OK && r.get_real(z) == support::OK;
}

// z of an end record as an integer code, truncated toward zero; values
// beyond the integer range (or NaN) are held at its bounds (0 for NaN).
int truncate_code(float z) {
    // NaN is the one value that differs from itself.
    if (!(z == z)) return 0;
    // The bound is 2^31 because 2147483647 has no exact float. Casting a value outside the int
    // range is undefined, so both ends are caught first; inside it 2.9 gives 2 and -2.9 gives -2.
    if (z >= 2147483648.0f) return 2147483647;
    if (z <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(z);
}

// The reading of one section shared by every reader. next(x, y, z) gives
// the next record. Points are stored from position *k when k is given.
template <typename Next>
void read_section(Next next, float* pts, int& n, int* k, int& eof, bool dedupe, int* code, int cap) {
    // Starting from the end mark keeps the first point: its x is at most 99998, so it lies at
    // least 1 away and its squared distance exceeds kDupSq.
    float last[3] = {kEndMark, kEndMark, kEndMark};
    int stored = 0;
    int pos = k ? *k : 1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool any = false;
    float lastz = 0.0f;
    for (;;) {
        if (!next(x, y, z)) {
            // Points read before the failure still count, so a last section without an end record
            // comes back with n above 0 and eof = 1.
            eof = 1;
            break;
        }
        any = true;
        lastz = z;
        if (x > 99998.0f) {
            // Since empty sections are skipped, n = 0 can only mean that the file ended before
            // another point.
            if (stored > 0) break;
            continue;  // empty sections are passed over
        }
        const float p[3] = {x, y, z};
        if (dedupe) {
            float d2;
            dist3c(p, last, d2);
            // Written as a negation so that a NaN distance also drops the point. The comparison is
            // with the last kept point, not the last one read: x = 0, 0.006, 0.012 keeps 0 and
            // 0.012.
            if (!(d2 > kDupSq)) continue;
            coppt(last, p);
        }
        // Position and count go on past cap, so an overlong section is still read up to its end
        // record and the next call starts at the right place.
        if (pos >= 1 && pos <= cap) coppt(pt(pts, pos), p);
        ++pos;
        ++stored;
    }
    n = stored;
    if (k) *k = pos;
    // lastz is the z of the last record read in full, normally the end record; a failed read does
    // not change it. With no record at all, code keeps the caller's value.
    if (code && any) *code = truncate_code(lastz);
}

// Never returns, which is why callers use the file pointer after their check without an else
// branch.
[[noreturn]] void write_stop(int u, const char* why) {
    support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "write", std::to_string(u), why);
}

// One point record on the segmented file of unit u.
void put_point(int u, const float* p) {
    support::SegFile* f = support::seg_unit(u);
    if (!f || !f->writing()) write_stop(u, "unit not open for writing");
    f->put_real(p[0]);
    f->put_real(p[1]);
    f->put_real(p[2]);
    if (f->end_record() != support::OK) write_stop(u, "write failed");
}

std::string trimmed(std::string_view s) { return std::string(support::trim_blanks(s)); }

// Reads section after section into one array, with k carrying the next free position. Sections of
// 3 and 2 kept points move k from 1 to 4 to 6, giving first = 1, 4, 6 and count = 2. Unit 10 is
// taken over for the duration of the call.
void index_sections(std::string_view name, bool header, float* pts, int* first, int& count, int cap, int firstcap) {
    constexpr int u = 10;
    count = 0;
    // Set before the file is opened, so that a missing file still leaves a valid start.
    if (firstcap >= 1) first[0] = 1;
    int st = 0;
    support::openuf(u, name, 1, st);
    if (st != support::OK) return;  // missing file: no section
    bool ok = true;
    if (header) {
        // The header record (two reals) is not used.
        std::vector<unsigned char> rec;
        support::SegFile* f = support::seg_unit(u);
        ok = f && f->read_record(rec) == support::OK;
    }
    int k = 1;
    while (ok) {
        int n = 0, eof = 0;
        lisecp(u, pts, n, k, eof, cap);
        if (n == 0) break;
        ++count;
        // count goes on past firstcap while the entries stop, so the caller has to compare the two
        // before using first.
        if (count < firstcap) first[count] = k;
        // Tested after counting, so that a last section cut off by the end of the file is
        // included.
        if (eof) break;
    }
    support::close_unit(u);
}

}  // namespace

void lisec(int u, float* pts, int& n, int& eof, int cap) {
    support::ident_set(kIdent);
    std::vector<unsigned char> rec;
    read_section([&](float& x, float& y, float& z) { return read_seg(u, rec, x, y, z); }, pts, n, nullptr, eof, false,
                 nullptr, cap);
}

void lisecp(int u, float* pts, int& n, int& k, int& eof, int cap) {
    std::vector<unsigned char> rec;
    read_section([&](float& x, float& y, float& z) { return read_seg(u, rec, x, y, z); }, pts, n, &k, eof, true,
                 nullptr, cap);
}

void lisecd(int u, float* pts, int& n, int& eof, int cap) {
    std::vector<unsigned char> rec;
    read_section([&](float& x, float& y, float& z) { return read_seg(u, rec, x, y, z); }, pts, n, nullptr, eof, true,
                 nullptr, cap);
}

void lisecz(int u, float* pts, int& n, int& eof, int& code, int cap) {
    std::vector<unsigned char> rec;
    read_section([&](float& x, float& y, float& z) { return read_seg(u, rec, x, y, z); }, pts, n, nullptr, eof, true,
                 &code, cap);
}

void lisecl(int u, float* pts, int& n, int& eof, int cap) {
    support::TextFile* f = support::text_unit(u);
    read_section(
        [&](float& x, float& y, float& z) {
            // Any status of free_read other than OK ends the reading like the end of the file, as
            // does a unit without a text file.
            return f && support::free_read(*f, {support::item(x), support::item(y), support::item(z)}) == support::OK;
        },
        pts, n, nullptr, eof, true, nullptr, cap);
}

void ecsec(int u, const float* pts, int i, int j) {
    int s;
    pasind(i, j, s);
    // The end test follows the write, so i = j writes one point and i = 3, j = 1 writes 3, 2, 1.
    // There is no empty range.
    for (int m = i;; m += s) {
        put_point(u, pt(pts, m));
        if (m == j) break;
    }
}

void ecsecf(int u, const float* pts, int i, int j) {
    ecsec(u, pts, i, j);
    // Readers take any x above 99998 as the end of a section, so real points must stay at or below
    // that value.
    const float end[3] = {kEndMark, kEndMark, kEndMark};
    put_point(u, end);
}

void ecsecd(int u, const float* pts, int i, int j, int& rec) {
    support::DirectFile* f = support::direct_unit(u);
    if (!f) write_stop(u, "unit not open for direct access");
    // A record shorter than a point would silently cut its coordinates.
    if (f->record_length() < 12) write_stop(u, "record too short for a point");
    int s;
    pasind(i, j, s);
    for (int m = i;; m += s) {
        unsigned char buf[12];
        const float* p = pt(pts, m);
        for (int c = 0; c < 3; ++c) {
            std::uint32_t bits;
            // memcpy takes the float's bit pattern as it is, and put_le32 then fixes the byte
            // order in the file whatever the machine's own order.
            std::memcpy(&bits, &p[c], 4);
            support::put_le32(buf + 4 * c, bits);
        }
        if (f->write(rec, buf, sizeof buf) != support::OK) write_stop(u, "write failed");
        ++rec;
        if (m == j) break;
    }
}

void pasind(int i, int j, int& s) { s = j < i ? -1 : 1; }

void copsec(const float* pts, int i, int j, float* out, int& m, int cap) {
    int s;
    pasind(i, j, s);
    for (int k = i;; k += s) {
        // m advances even when nothing is stored, so m - 1 above cap tells the caller that out was
        // too small.
        if (m >= 1 && m <= cap) coppti(out, m, pts, k);
        ++m;
        if (k == j) break;
    }
}

void long3(const float* pts, int n, float& len) {
    len = 0.0f;
    // A polyline of n points has n - 1 segments; for n of 1 or less the length stays 0.
    for (int k = 1; k < n; ++k) {
        float d;
        dist3(pt(pts, k), pt(pts, k + 1), d);
        len += d;
    }
}

// The last step reads point j + 1, so pts must hold it. For i = 2, j = 4 the segments are 2-3, 3-4
// and 4-5, filling cum[0] to cum[3].
void longcum(const float* pts, int i, int j, float* cum) {
    cum[0] = 0.0f;
    for (int m = 1; m <= j - i + 1; ++m) {
        float d;
        dist2(pt(pts, i + m - 1), pt(pts, i + m), d);
        cum[m] = cum[m - 1] + d;
    }
}

void distpts(const float* P, const float* pts, int i, int n, float* d) {
    for (int m = 1; m <= n - i + 1; ++m) dist2(P, pt(pts, i + m - 1), d[m - 1]);
}

void zminmax(const float* pts, int i, int j, float& zmin, float& zmax) {
    int s;
    pasind(i, j, s);
    // Both bounds start from a real point, so no artificial limits are needed.
    zmin = zmax = pt(pts, i)[2];
    for (int k = i;; k += s) {
        const float z = pt(pts, k)[2];
        if (z < zmin) zmin = z;
        if (z > zmax) zmax = z;
        if (k == j) break;
    }
}

void zfixe(float* pts, int n, float z) {
    for (int k = 1; k <= n; ++k) pt(pts, k)[2] = z;
}

// The sum of absolute differences is a stricter measure than the readers' squared distance: a step
// of 0.006 in both x and y sums to 0.012 and is kept here, while its square 0.000072 makes the
// readers drop it.
void dedup(float* pts, int& n) {
    if (n <= 1) return;
    int kept = 1;
    for (int k = 2; k <= n; ++k) {
        const float* a = pt(pts, kept);
        const float* b = pt(pts, k);
        const float l1 = std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + std::fabs(b[2] - a[2]);
        if (l1 <= 0.01f) continue;
        // kept never passes k, so the copy cannot overwrite a point that is still to be examined.
        coppti(pts, ++kept, pts, k);
    }
    n = kept;
}

int typsec(int code) { return (code == 1 || code == 2) ? 1 : 2; }

// With dir "a", name "b", k = 3 and suffix ".x" the result is "a/b3.x".
void nomsec(std::string_view dir, std::string_view name, int k, std::string_view suffix, char* result,
            std::size_t len) {
    std::string r = trimmed(dir);
    r += '/';
    r += trimmed(name);
    r += std::to_string(k);
    const std::string sfx = trimmed(suffix);
    if (!sfx.empty()) r += sfx;
    support::pad_out(result, len, r);
}

void indsec(std::string_view name, float* pts, int* first, int& count, int cap, int firstcap) {
    index_sections(name, true, pts, first, count, cap, firstcap);
}

void indsec0(std::string_view name, float* pts, int* first, int& count, int cap, int firstcap) {
    index_sections(name, false, pts, first, count, cap, firstcap);
}

void ouvsec(int u, std::string_view name, int mode, int& status) {
    int st = 0;
    if (mode == 2) {
        support::openuf(u, name, 2, st);
        // Reported as OK whatever openuf returned; a unit that is not open for writing then shows
        // at the first point written, where put_point stops the run.
        status = support::OK;
        return;
    }
    support::openuf(u, name, mode, st);
    // Any failure to open is folded into the one missing-file status.
    status = st == support::OK ? support::OK : support::ERR_NOFILE;
}

void movfic(std::string_view source, std::string_view target, int& status) {
    char src[400], dst[400];
    support::fexpname(source, src, sizeof src, status);
    if (status != support::OK) return;
    int st2 = 0;
    support::fexpname(target, dst, sizeof dst, st2);
    // A move that fails is reported, not taken as done.
    status = support::jtmove(trimmed(std::string_view(src, sizeof src)), trimmed(std::string_view(dst, sizeof dst)));
}

}  // namespace curvelib
