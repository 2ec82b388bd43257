/*
 * Writes and reads back the binary files of the steep-zone tests and compares the cuts with the
 * passes. pass_file turns passes into records and segmented frames them; read_pass_file goes the
 * other way, with segments removing the framing first. The finishing file has no framing, just
 * fixed 16-byte records. machined_once pairs cuts and passes by exact float equality, so a
 * coordinate must come through both files unchanged to match. Numbers are stored low byte first,
 * whatever the host's byte order.
 */
#include "testing/steep_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace qrltesting {

namespace {

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Reads four bytes without a length check, so callers test the record size first. Each byte is
// widened before its shift, which keeps a top byte of 128 or more out of an int's sign bit.
std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float as_float(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Records of a segmented file; false on a framing error.
bool segments(const std::vector<unsigned char>& bytes, std::vector<std::vector<unsigned char>>& records) {
    records.clear();
    if (bytes.empty() || bytes[0] != 75) return false;
    std::size_t i = 1;
    std::vector<unsigned char> rec;
    while (i < bytes.size()) {
        unsigned lead = bytes[i++];
        // The end mark counts only as the very last byte and with no record left open. A file that
        // stops without one is still accepted below if its last record is complete.
        if (lead == 130) return i == bytes.size() && rec.empty();
        if (lead > 130) return false;
        // Leads 128 and 129 both carry 128 bytes, but 129 means that the record goes on in the
        // next chunk and 128 closes it.
        std::size_t n = lead == 129 ? 128 : lead;
        // Room is needed for the n bytes and for the closing byte, which must repeat the lead.
        if (i + n + 1 > bytes.size()) return false;
        rec.insert(rec.end(), bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
        i += n;
        if (bytes[i++] != lead) return false;
        if (lead != 129) {
            records.push_back(rec);
            rec.clear();
        }
    }
    return rec.empty();
}

}  // namespace

std::vector<unsigned char> segmented(const std::vector<std::vector<unsigned char>>& records, bool end_mark) {
    std::vector<unsigned char> out = {75};
    for (const auto& r : records) {
        std::size_t pos = 0;
        // Strictly more than 128, so a record of exactly 128 bytes goes out as one closing chunk.
        // One of 300 bytes becomes 128 and 128 under lead 129, then 44 under lead 44. An empty
        // record is two zero bytes.
        while (r.size() - pos > 128) {
            out.push_back(129);
            out.insert(out.end(), r.begin() + static_cast<long>(pos), r.begin() + static_cast<long>(pos + 128));
            out.push_back(129);
            pos += 128;
        }
        const unsigned char l = static_cast<unsigned char>(r.size() - pos);
        out.push_back(l);
        out.insert(out.end(), r.begin() + static_cast<long>(pos), r.end());
        out.push_back(l);
    }
    if (end_mark) out.push_back(130);
    return out;
}

std::vector<unsigned char> real_record(std::initializer_list<float> values) {
    std::vector<unsigned char> r;
    for (float v : values) put32(r, bits(v));
    return r;
}

std::vector<unsigned char> pass_file(const std::vector<PassData>& passes, float h1, std::int32_t h2) {
    std::vector<std::vector<unsigned char>> recs;
    std::vector<unsigned char> head;
    put32(head, bits(h1));
    put32(head, static_cast<std::uint32_t>(h2));
    recs.push_back(head);
    for (const PassData& p : passes) {
        recs.push_back(real_record({p.coord}));
        for (const XZ& q : p.points) recs.push_back(real_record({q.x, q.z}));
        // Leaving this out makes a file that read_pass_file rejects: it meets the next pass's
        // 4-byte record, or the end of the file, while still expecting points.
        if (p.ended) recs.push_back(real_record({99999.0f, 99999.0f}));
    }
    return segmented(recs);
}

// Record length tells the parts apart: 4 bytes start a pass, 8 bytes are a point or the pass's
// end. A header alone is a valid file with no passes. On failure passes may hold those read so
// far.
bool read_pass_file(const std::string& path, std::vector<PassData>& passes, float& h1) {
    passes.clear();
    std::vector<std::vector<unsigned char>> recs;
    if (!segments(read_bytes(path), recs) || recs.empty() || recs[0].size() != 8) return false;
    h1 = as_float(get32(recs[0].data()));
    std::size_t i = 1;
    while (i < recs.size()) {
        if (recs[i].size() != 4) return false;
        PassData p;
        p.coord = as_float(get32(recs[i].data()));
        ++i;
        p.ended = false;
        while (i < recs.size()) {
            if (recs[i].size() != 8) return false;
            XZ q{as_float(get32(recs[i].data())), as_float(get32(recs[i].data() + 4))};
            ++i;
            // Only x is tested, so a gap point (x, 99999) stays among the points and just the end
            // record closes the pass.
            if (q.x > 90000.0f) {
                p.ended = true;
                break;
            }
            p.points.push_back(q);
        }
        if (!p.ended) return false;
        passes.push_back(p);
    }
    return true;
}

bool read_fin_file(const std::string& path, std::vector<FinRecord>& records, std::int32_t head[2]) {
    records.clear();
    std::vector<unsigned char> b = read_bytes(path);
    // The header takes the first 16 bytes, of which only the first 8 are used. A file of 48 bytes
    // thus gives two records.
    if (b.size() < 16 || b.size() % 16 != 0) return false;
    head[0] = static_cast<std::int32_t>(get32(b.data()));
    head[1] = static_cast<std::int32_t>(get32(b.data() + 4));
    for (std::size_t at = 16; at < b.size(); at += 16) {
        FinRecord r;
        r.coord = as_float(get32(b.data() + at));
        r.x = as_float(get32(b.data() + at + 4));
        r.z = as_float(get32(b.data() + at + 8));
        r.code = static_cast<std::int32_t>(get32(b.data() + at + 12));
        records.push_back(r);
    }
    return true;
}

namespace {

// A segment by its pass and its two ends, the lower end first.
using Segment = std::tuple<float, float, float, float, float>;

Segment segment(float coord, XZ a, XZ b) {
    // Ordering the ends by x, then z, gives a segment the same key in either direction: (5, 1) to
    // (3, 2) is stored as (3, 2)-(5, 1).
    if (std::tie(b.x, b.z) < std::tie(a.x, a.z)) std::swap(a, b);
    return {coord, a.x, a.z, b.x, b.z};
}

template <class F>
void each_steep_segment(const std::vector<PassData>& zones, F f) {
    // A gap point drops the segments on both sides of it, so points A, B, gap, C, D give A-B and
    // C-D. A pass of fewer than two points gives none.
    for (const PassData& p : zones)
        for (std::size_t i = 1; i < p.points.size(); ++i)
            if (p.points[i - 1].z <= 90000.0f && p.points[i].z <= 90000.0f)
                f(segment(p.coord, p.points[i - 1], p.points[i]));
}

std::string describe(const Segment& s) {
    std::ostringstream o;
    o << "pass " << std::get<0>(s) << " (" << std::get<1>(s) << ", " << std::get<2>(s) << ")-(" << std::get<3>(s)
      << ", " << std::get<4>(s) << ")";
    return o.str();
}

}  // namespace

std::size_t steep_segments(const std::vector<PassData>& zones) {
    std::size_t n = 0;
    each_steep_segment(zones, [&n](const Segment&) { ++n; });
    return n;
}

std::string machined_once(const std::vector<PassData>& zones, const std::vector<FinRecord>& records) {
    std::map<Segment, long> count;  // steep segments less cuts
    each_steep_segment(zones, [&count](const Segment& s) { ++count[s]; });
    long cuts = 0, across = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const FinRecord& a = records[i - 1];
        const FinRecord& b = records[i];
        // A -1003 record counts as a cut only when the record before it is -1002 or -1003, since
        // that record supplies the start of the move.
        if (b.code != -1003 || (a.code != -1002 && a.code != -1003)) continue;
        ++cuts;
        if (a.coord != b.coord) {
            ++across;
            continue;
        }
        // A cut along no steep segment creates its entry here at 0 and leaves it at -1, so it is
        // reported as extra. A segment cut twice also ends at -1, and one present twice in the
        // zones needs two cuts.
        --count[segment(b.coord, {a.x, a.z}, {b.x, b.z})];
    }
    std::ostringstream o;
    long missed = 0, extra = across, shown = 0;
    if (across > 0) o << across << " cuts from one pass to another\n";
    for (const auto& [s, n] : count) {
        if (n == 0) continue;
        if (n > 0) missed += n;
        if (n < 0) extra -= n;
        // Only the first ten differing segments are listed, while the totals cover them all.
        if (shown++ < 10) o << (n > 0 ? "not machined " : "machined too often or not steep ") << describe(s) << "\n";
    }
    if (missed == 0 && extra == 0) return "";
    o << missed << " of " << steep_segments(zones) << " steep segments not machined, " << extra << " of " << cuts
      << " cuts too many\n";
    return o.str();
}

std::vector<std::vector<long long>> read_int_lines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::vector<long long>> out;
    std::string line;
    while (std::getline(f, line)) {
        // The CR of a CR LF line is skipped as white space. Reading stops at the first text that
        // is not an integer, and a blank line yields an empty entry, so indices still match line
        // positions.
        std::istringstream s(line);
        std::vector<long long> v;
        long long n;
        while (s >> n) v.push_back(n);
        out.push_back(v);
    }
    return out;
}

}  // namespace qrltesting
