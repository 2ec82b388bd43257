/*
 * Checks two file formats byte by byte: SegFile, a stream of variable-length records, and
 * DirectFile, records of fixed length reached by number. A segmented file is the byte 75, the
 * records and the end byte 130. A record is cut into segments whose length byte stands before and
 * after the data, with 129 meaning 128 bytes and more to come. The put calls gather items until
 * end_record writes them out, and close adds the end byte. On the way back read_record delivers a
 * whole record, which RecordReader takes apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "support/diag.h"
#include "support/directfile.h"
#include "support/segfile.h"
#include "support/status.h"
#include "tmpdir.h"

using namespace support;
using support_test::slurp;
using support_test::spit;
using support_test::TempDir;

namespace {
// Taking a list of integers allows zeros and values above 127, which a string literal would cut
// short or make hard to read.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

// Lead bytes of every segment of the records of a written file.
std::vector<std::vector<int>> leads(const std::string& data) {
    // The walk starts behind the start byte and moves on by the data length plus two length bytes.
    // It trusts the lengths it meets, so it is meant for files that SegFile has written.
    std::vector<std::vector<int>> out;
    std::size_t p = 1;
    while (p < data.size() && static_cast<unsigned char>(data[p]) != SEG_END) {
        std::vector<int> rec;
        for (;;) {
            int l = static_cast<unsigned char>(data[p]);
            rec.push_back(l);
            std::size_t n = l == SEG_MORE ? 128 : static_cast<std::size_t>(l);
            EXPECT_EQ(static_cast<unsigned char>(data[p + n + 1]), l) << "trail byte";
            p += n + 2;
            if (l != SEG_MORE) break;
        }
        out.push_back(rec);
    }
    return out;
}
}  // namespace

TEST(SegFile, EmptyRecordFileIsFourBytes) {
    TempDir t;
    SegFile f;
    ASSERT_EQ(f.open_write(t.file("a.bin")), OK);
    EXPECT_EQ(f.end_record(), OK);
    EXPECT_EQ(f.close(), OK);
    // A record without data still takes a segment of length 0, hence two zero bytes between start
    // and end.
    EXPECT_EQ(slurp(t.file("a.bin")), bytes({75, 0, 0, 130}));
}

TEST(SegFile, SegmentLeadsByRecordLength) {
    struct {
        // Exactly 128 bytes still fit in one segment; one more splits them. So 200 gives 129 and
        // 72 (128 + 72), and 257 gives 129, 129 and 1.
        std::size_t n;
        std::vector<int> leads;
    } cases[] = {{12, {12}},       {127, {127}},      {128, {128}},        {129, {129, 1}},
                 {200, {129, 72}}, {256, {129, 128}}, {257, {129, 129, 1}}};
    TempDir t;
    for (const auto& c : cases) {
        std::string data(c.n, '\0');
        // The step of 7 runs through all 256 byte values in the longer cases. The data thus
        // contains 75, 129 and 130, which must not be taken for marks.
        for (std::size_t i = 0; i < c.n; ++i) data[i] = static_cast<char>(i * 7 + 1);
        {
            SegFile f;
            ASSERT_EQ(f.open_write(t.file("r.bin")), OK);
            ASSERT_EQ(f.write_record(data.data(), data.size()), OK);
        }  // the destructor closes with the end mark
        std::string file = slurp(t.file("r.bin"));
        ASSERT_EQ(file.front(), 75);
        ASSERT_EQ(static_cast<unsigned char>(file.back()), 130);
        auto got = leads(file);
        ASSERT_EQ(got.size(), 1u) << c.n;
        EXPECT_EQ(got[0], c.leads) << c.n;
        SegFile r;
        ASSERT_EQ(r.open_read(t.file("r.bin")), OK);
        std::vector<unsigned char> rec;
        ASSERT_EQ(r.read_record(rec), OK);
        EXPECT_EQ(std::string(rec.begin(), rec.end()), data);
        EXPECT_EQ(r.read_record(rec), ERR_EOF);
        // The end is reported again on a repeated read, so a loop may ask once more without harm.
        EXPECT_EQ(r.read_record(rec), ERR_EOF);
    }
}

TEST(SegFile, ItemsAreLittleEndianAndShortReadsSkipTheRest) {
    TempDir t;
    SegFile f;
    ASSERT_EQ(f.open_write(t.file("i.bin")), OK);
    f.put_int(1);
    f.put_real(1.0f);
    f.put_int(-2);
    ASSERT_EQ(f.end_record(), OK);
    f.put_double(0.5);
    ASSERT_EQ(f.end_record(), OK);
    ASSERT_EQ(f.close(), OK);
    std::string d = slurp(t.file("i.bin"));
    // 1.0f is 0x3f800000 and -2 is 0xfffffffe, both stored low byte first. The three items make 12
    // bytes, the value found on either side of them.
    EXPECT_EQ(d.substr(0, 15), bytes({75, 12, 1, 0, 0, 0, 0, 0, 0x80, 0x3f, 0xfe, 0xff, 0xff, 0xff, 12}));

    SegFile r;
    ASSERT_EQ(r.open_read(t.file("i.bin")), OK);
    std::vector<unsigned char> rec;
    ASSERT_EQ(r.read_record(rec), OK);
    RecordReader rr(rec);
    std::int32_t a = 0;
    float b = 0;
    EXPECT_EQ(rr.get_int(a), OK);
    EXPECT_EQ(rr.get_real(b), OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1.0f);
    // Two 4-byte items out of 12: the next read is the next record.
    ASSERT_EQ(r.read_record(rec), OK);
    RecordReader r2(rec);
    double x = 0;
    EXPECT_EQ(r2.get_double(x), OK);
    EXPECT_EQ(x, 0.5);
    // The double used up all 8 bytes, so a further item fails instead of reaching into the next
    // record.
    EXPECT_EQ(r2.get_int(a), ERR_READ);  // record too short
    EXPECT_EQ(r.read_record(rec), ERR_EOF);
}

TEST(SegFile, DamagedFilesReadAsErrorsOrEnd) {
    struct {
        const char* what;
        std::string data;
        // A file that stops between records counts as ended even without the byte 130. One that
        // stops inside a segment, or after a 129 segment whose continuation is missing, is an
        // error. A wrong first byte shows at the first read, since the open succeeds in all cases.
        std::vector<int> results;  // statuses of successive reads
    } cases[] = {
        {"no end mark", bytes({75, 2, 1, 2, 2, 1, 9, 1}), {OK, OK, ERR_EOF}},
        {"empty file", "", {ERR_EOF}},
        {"only the start byte", bytes({75}), {ERR_EOF}},
        {"bad first byte", bytes({76, 0, 0, 130}), {ERR_READ}},
        {"lead byte 131", bytes({75, 131, 0, 131, 130}), {ERR_READ}},
        {"lead byte 255", bytes({75, 0, 0, 255}), {OK, ERR_READ}},
        {"trail unlike lead", bytes({75, 2, 1, 2, 3, 130}), {ERR_READ}},
        {"cut inside a segment", bytes({75, 4, 1, 2}), {ERR_READ}},
        {"cut after a 129 segment", bytes({75, 129}) + std::string(128, 'x') + bytes({129}), {ERR_READ}},
    };
    TempDir t;
    for (const auto& c : cases) {
        spit(t.file("d.bin"), c.data);
        SegFile r;
        ASSERT_EQ(r.open_read(t.file("d.bin")), OK);
        std::vector<unsigned char> rec;
        for (std::size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(r.read_record(rec), c.results[i]) << c.what << " read " << i;
    }
}

TEST(SegFile, MissingFileAndNewFileWithoutRecords) {
    TempDir t;
    SegFile r;
    EXPECT_EQ(r.open_read(t.file("none.bin")), ERR_NOFILE);
    // A directory is no empty file, and a read that fails is no end of file.
    std::filesystem::create_directory(t.file("dir.bin"));
    EXPECT_EQ(r.open_read(t.file("dir.bin")), ERR_NOFILE);
    // On Linux this file can often be opened, but reading at address 0 fails, which gives a real
    // read error. Where it cannot be opened, the check is skipped.
    if (r.open_read("/proc/self/mem") == OK) {
        std::vector<unsigned char> rec;
        EXPECT_EQ(r.read_record(rec), ERR_READ);
        r.close();
    }
    SegFile w;
    ASSERT_EQ(w.open_write(t.file("e.bin")), OK);
    ASSERT_EQ(w.close(), OK);
    // No record at all gives two bytes, unlike the four bytes of a single empty record.
    EXPECT_EQ(slurp(t.file("e.bin")), bytes({75, 130}));
}

TEST(SegFileDeathTest, EndMarkWrittenWhenTheProcessExits) {
    TempDir t;
    // A plain exit and a fatal diagnostic both leave a complete file.
    for (bool by_fatal : {false, true}) {
        std::string name = t.file(by_fatal ? "f.bin" : "x.bin");
        EXPECT_EXIT(
            {
                static SegFile* f = new SegFile;  // never closed by its owner
                f->open_write(name);
                f->put_int(7);
                f->end_record();
                if (by_fatal) fatal("stopped %d", 1);
                std::exit(0);
            },
            testing::ExitedWithCode(by_fatal ? 255 : 0), by_fatal ? "stopped 1" : "");
        EXPECT_EQ(slurp(name), bytes({75, 4, 7, 0, 0, 0, 4, 130})) << by_fatal;
    }
}

TEST(DirectFile, RecordsAtFixedOffsetsWithZeros) {
    TempDir t;
    DirectFile f;
    ASSERT_EQ(f.open(t.file("p.dat"), 16, DirectOpen::new_file), OK);
    float xyz[3] = {1.0f, 2.0f, 3.0f};
    // Record 3 starts at 2 * 16 = 32. The write gives 12 bytes, and the gap before them and the 4
    // bytes after them must read as zeros.
    ASSERT_EQ(f.write(3, xyz, sizeof xyz), OK);
    unsigned char rec[16];
    for (int n = 1; n <= 2; ++n) {
        // The buffer is filled with 0xAA first, so zeros found later really come from the file.
        std::fill(std::begin(rec), std::end(rec), 0xAA);
        ASSERT_EQ(f.read(n, rec), OK);
        for (unsigned char b : rec) EXPECT_EQ(b, 0) << "record " << n;
    }
    ASSERT_EQ(f.read(3, rec), OK);
    EXPECT_EQ(std::memcmp(rec, xyz, 12), 0);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(rec[i], 0);
    EXPECT_EQ(f.read(4, rec), ERR_EOF);
    EXPECT_EQ(f.read(0, rec), ERR_BADUNIT);
    EXPECT_EQ(f.write(0, xyz, 12), ERR_BADUNIT);
    // The record number times 16 would overflow a 64-bit offset, so the write is refused. The size
    // of 48 bytes checked below shows that none of these failures made the file longer.
    EXPECT_EQ(f.write(INT64_MAX / 8, xyz, 12), ERR_WRITE);  // offset beyond any file
    EXPECT_EQ(f.read(INT64_MAX, rec), ERR_EOF);
    ASSERT_EQ(f.close(), OK);
    EXPECT_EQ(slurp(t.file("p.dat")).size(), 48u);

    // Reopened: the records stay, a rewrite of record 1 keeps the others.
    ASSERT_EQ(f.open(t.file("p.dat"), 16, DirectOpen::either), OK);
    // The count comes from the size, 48 / 16 = 3.
    EXPECT_EQ(f.record_count(), 3);
    ASSERT_EQ(f.write(1, xyz, 4), OK);
    ASSERT_EQ(f.read(3, rec), OK);
    EXPECT_EQ(std::memcmp(rec, xyz, 12), 0);
    f.close();
    EXPECT_EQ(f.open(t.file("nope.dat"), 16, DirectOpen::old_file), ERR_NOFILE);
    EXPECT_EQ(f.open(t.file("p.dat"), 0, DirectOpen::either), ERR_BADMODE);
    // A directory is not a record file, whatever the mode.
    std::filesystem::create_directory(t.file("sub"));
    // With old_file a directory counts as a missing file, while either, which may create one,
    // reports that it cannot.
    EXPECT_EQ(f.open(t.file("sub"), 16, DirectOpen::old_file), ERR_NOFILE);
    EXPECT_EQ(f.open(t.file("sub"), 16, DirectOpen::either), ERR_CREATE);
}
