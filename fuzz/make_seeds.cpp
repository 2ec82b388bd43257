// Writes the binary seed files of the fuzz corpora (record files, zone store,
// journals, segmented and section files, the part database) with the
// library's own writers and the test fixtures:
//   fuzz_make_seeds <corpus folder>
// The text seeds are kept by hand.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "support/journal.h"
#include "support/recaccess.h"
#include "support/recdirect.h"
#include "support/recunits.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/zonestore.h"
#include "testing/zone_fixture.h"

using namespace support;
namespace fs = std::filesystem;

namespace {

// Set from the command line before the first put(), which builds every target path on it.
std::string g_root;

std::string slurp(const std::string& path) {
    std::vector<unsigned char> b = qrltesting::read_bytes(path);
    return std::string(b.begin(), b.end());
}

void put(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(g_root + "/" + target);
    qrlfuzz::Input::write(g_root + "/" + target + "/" + name, bytes);
}

// Throws instead of exiting, so that main reports the step that failed and returns 1.
void need(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// ---- byte order: the other-endian form of a little-endian record file whose
// values are all 4 bytes wide (I and R) ----

void swap_at(std::string& f, std::size_t at, int n) {
    // Swaps pairs from the outside inwards: for n = 4, byte 0 with byte 3 and byte 1 with byte 2.
    for (int i = 0; i < n / 2; ++i) std::swap(f[at + i], f[at + n - 1 - i]);
}

std::int32_t le32(const std::string& f, std::size_t at) {
    std::uint32_t v = 0;
    // Built from the highest byte down, so the result does not depend on the byte order of the
    // machine: the bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(f[at + i]);
    return static_cast<std::int32_t>(v);
}

// Reverses the first four bytes and then the five 4-byte words at offsets 4, 8, 12, 16 and 20. The
// rest of the header is left as it is.
std::string swapped_header(std::string f) {
    std::swap(f[0], f[3]);
    std::swap(f[1], f[2]);
    for (std::size_t at = 4; at < 24; at += 4) swap_at(f, at, 4);
    return f;
}

std::string swapped_direct(const std::string& le) {
    // Read from the unswapped copy, because le32 would misread the word once its bytes are
    // reversed. The values begin 128 bytes after this offset and run to the end of the file, every
    // one of them 4 bytes wide.
    std::int32_t start = le32(le, 12);
    std::string f = swapped_header(le);
    for (std::size_t at = static_cast<std::size_t>(start) + 128; at + 4 <= f.size(); at += 4) swap_at(f, at, 4);
    return f;
}

// Walks the records one by one, as each has its own length and holds a text that must not be
// swapped. The count comes from offset 16 of the original and the first record stands at byte 160.
std::string swapped_sequential(const std::string& le) {
    std::int32_t count = le32(le, 16);
    std::string f = swapped_header(le);
    std::size_t at = 160;
    for (int r = 0; r < count && at + 4 <= f.size(); ++r) {
        // The length is taken from le, since the same two bytes in f are about to be reversed. A
        // record at 160 with length 20 has its body at 164 and is followed by the next one at 184.
        std::size_t len = static_cast<unsigned char>(le[at]) | static_cast<unsigned char>(le[at + 1]) << 8;
        swap_at(f, at, 2);
        swap_at(f, at + 2, 2);
        std::size_t body = at + 4;
        // The body starts with a text closed by a zero byte, which keeps its order; the 4-byte
        // values follow directly after it, without alignment.
        std::size_t nul = f.find('\0', body);
        for (std::size_t v = nul + 1; v + 4 <= body + len; v += 4) swap_at(f, v, 4);
        at = body + len;
    }
    return f;
}

// ---- record files ----

void record_files(const std::string& dir) {
    int unit = 0, st = 0;
    const std::string seq = dir + "/seq.rec";
    fbopen_seq(unit, seq, 2, st);
    need(st == 0, "sequential create");
    for (int r = 0; r < 3; ++r) {
        fbwrite_next(unit, st);
        fbputi(r);
        fbputr(1.5f * static_cast<float>(r));
        // All values of these records are 4 bytes wide, which swapped_sequential relies on to make
        // the second seed.
        fbputni(2, std::vector<std::int32_t>{7, 8}.data());
    }
    fbclose(unit, st);
    // Read back only after the unit is closed, so that the seed is the finished file.
    std::string le = slurp(seq);
    put("recfile", "sequential-le.rec", le);
    put("recfile", "sequential-be.rec", swapped_sequential(le));

    unit = 0;
    fbopen_seq(unit, seq, 2, st);
    fbwrite_next(unit, st);
    fbputs("a text");
    fbputc('c');
    fbputl(1);
    fbputw(12);
    fbputd(2.25);
    fbclose(unit, st);
    // Only the native form is kept: this record mixes a text, a single character and a double with
    // the other values, and the swapping functions above handle 4-byte values only.
    put("recfile", "sequential-mixed.rec", slurp(seq));

    const std::string dirf = dir + "/direct.rec";
    unit = 0;
    fbopen_direct(unit, dirf, 2, "2I,3R", st);
    need(st == 0, "direct create");
    // Direct records are numbered from 1. Each is filled exactly as the format "2I,3R" says, two
    // integers and then three reals.
    for (int r = 1; r <= 4; ++r) {
        fbwrite_direct(unit, r, st);
        fbputni(2, std::vector<std::int32_t>{r, -r}.data());
        fbputnr(3, std::vector<float>{0.5f, 1.0f, 2.0f}.data());
    }
    fbclose(unit, st);
    le = slurp(dirf);
    put("recfile", "direct-le.rec", le);
    put("recfile", "direct-be.rec", swapped_direct(le));
}

// ---- segmented and section files ----

void segmented(const std::string& dir) {
    const std::string p = dir + "/seg.bin";
    SegFile f;
    need(f.open_write(p) == 0, "segmented create");
    // An empty record and a short one, then lengths just below, on and just above 128, and on and
    // just above 256, so that the seeds cover both sides of these boundaries. The filling wraps at
    // 256: byte 36 is 252 and byte 37 is 3.
    for (std::size_t n : {0, 12, 127, 128, 129, 256, 257}) {
        std::vector<unsigned char> rec(n);
        for (std::size_t i = 0; i < n; ++i) rec[i] = static_cast<unsigned char>(i * 7);
        f.write_record(rec.data(), rec.size());
    }
    f.close();
    put("segfile", "records.bin", slurp(p));
    put("segfile", "empty.bin", std::string("\x4b\x82", 2));
    // The same records less the very last byte of the file, which gives the fuzzer a truncated
    // file to start from.
    std::string cut = slurp(p);
    put("segfile", "no-end-mark.bin", cut.substr(0, cut.size() - 1));
}

void sections(const std::string& dir, bool header, const std::string& name) {
    const std::string p = dir + "/sec.bin";
    SegFile f;
    need(f.open_write(p) == 0, "section create");
    // The optional header is a single record of two reals, while every later record holds three.
    if (header) {
        f.put_real(2.0f);
        f.put_real(0.0f);
        f.end_record();
    }
    auto point = [&](float x, float y, float z) {
        f.put_real(x);
        f.put_real(y);
        f.put_real(z);
        f.end_record();
    };
    // Each round writes seven records: four points with x from 0 to 3 at y = s, the point at x = 1
    // twice, and a closing record with 99999 in x and y and s + 1 in z. The file thus has 21
    // records, or 22 with the header.
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 4; ++i) point(static_cast<float>(i), static_cast<float>(s), 0.5f);
        point(1.0f, static_cast<float>(s), 0.5f);
        point(1.0f, static_cast<float>(s), 0.5f);  // a duplicate
        point(99999.0f, 99999.0f, static_cast<float>(s + 1));
    }
    f.close();
    put("sections", name, slurp(p));
}

// ---- zone store and journal ----

void zone_store(qrltesting::ZoneFixture& z) {
    z.put_ec(2.5f);
    z.put_entry(31, "0.25 the gap");
    z.put_entry(32, "1 2 3 4");
    int n = 0;
    zone_put_pj(n, "project");
    n = 0;
    zone_put_cn(n, 12);
    n = 0;
    zone_put_cb(n, 3, 4);
    n = 0;
    zone_put_su(n, std::string(100, 's').c_str());
    n = 0;
    zone_put_id(n, 7, "numbered entry 7");
    // Taken before the deletions below, so that one seed holds all the entries. The same bytes go
    // to the corpus of the in-memory target.
    std::string inf = slurp(z.zone_path("zone.inf"));
    put("zonestore", "entries.inf", inf);
    put("zonestore_mem", "entries.inf", inf);
    n = 0;
    zone_del_cn(n);
    n = 0;
    zone_del_id(n, 32);
    // The store is the one already filled, now with two entries deleted, so the second seed shows
    // a file that has been through deletion and a further write.
    n = -1;
    zone_put_ge(n, "reuses a deleted record");
    inf = slurp(z.zone_path("zone.inf"));
    put("zonestore", "deleted-and-reused.inf", inf);
    put("zonestore_mem", "deleted-and-reused.inf", inf);
    n = -1;
    zone_del_id(n, -1);
}

// Fills the journal of path 1 with entries of several kinds and saves it, then deletes and clears
// in the same file and saves it again, giving one seed before and one after those changes.
void journal(qrltesting::ZoneFixture& z) {
    int n = 0;
    journal_put_pp(1, n, 1.0f, 2.0f, 30.0f, -5.0f, 2);
    n = 0;
    journal_put_pp(1, n, 4.0f, 5.0f, 31.0f, -6.0f, 1);
    n = 0;
    journal_fput_id(1, n, 41, "     12.50000", 13);
    n = 0;
    journal_put_ip(1, n, "an IP text");
    n = 0;
    journal_put_er(1, n, "an ER text of some length");
    n = 0;
    journal_put_co(1, n, 1, 2);
    n = 0;
    journal_put_cs(1, n, 3, 4);
    n = 0;
    journal_put_cr(1, n, 5, 6);
    std::string inf = slurp(z.zone_path("outil1.inf"));
    put("journal", "entries.inf", inf);
    put("journal_mem", "entries.inf", inf);
    n = 0;
    journal_del_ip(1, n);
    n = 2;
    journal_clear(1, n);
    inf = slurp(z.zone_path("outil1.inf"));
    put("journal", "cleared.inf", inf);
    put("journal_mem", "cleared.inf", inf);
    journal_remove(1);
}

// ---- part database ----

void part(qrltesting::ZoneFixture& z) {
    // The first entity keeps the fixture's defaults apart from its points; the second sets type,
    // state, group and height too, so that the two differ in more than geometry.
    qrltesting::Entity a;
    a.visible = {{0, 0, 0}, {10, 0, 0}, {10, 10, 2}};
    qrltesting::Entity b;
    b.type = 2;
    b.state = 3;
    b.group = 1001;
    b.height = 5;
    b.visible = {{1, 1, 1}, {2, 2, 2}};
    z.write_part({a, b});
    const std::string sep(qrlfuzz::kPartSeparator);
    std::string all;
    const char* files[6] = {"basepart.bas", "basevisu.bas", "baseusib.bas",
                            "baseusis.bas", "baseface.bas", "basedim.bas"};
    for (int i = 0; i < 6; ++i) {
        std::string p = z.zone_path(files[i]);
        // The separator is written even when a file does not exist. Its piece is then empty and
        // the later files keep their places, which matters because a file is known only by its
        // position: six pieces, five separators.
        if (i) all += sep;
        if (fs::exists(p)) all += slurp(p);
    }
    put("partbase", "two-entities.bin", all);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    g_root = argv[1];
    try {
        // The scratch zone is used without an Input, so nothing is emptied between the steps and
        // the process exit is not replaced. The directory is removed by the handler that zone()
        // registers.
        qrltesting::ZoneFixture& z = qrlfuzz::zone();
        record_files(z.tmp());
        segmented(z.tmp());
        sections(z.tmp(), false, "sections.bin");
        sections(z.tmp(), true, "sections-with-header.bin");
        zone_store(z);
        journal(z);
        part(z);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
