// The array forms of the logical, short and double values of record access:
// their runs in a sequential record's descriptor, their bytes, their read
// back, and their errors against the record's runs and a direct layout.
#include "support/recaccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/recdirect.h"
#include "support/recunits.h"
#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;
using support_test::le16;
using support_test::slurp;

using RecAccessArrays = support_test::RecordFileTest;

double le_double(const std::string& s, size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

TEST_F(RecAccessArrays, SequentialRunsBytesAndReadBack) {
    const std::int32_t logicals[3] = {1, 2, 7};  // lowest bit: true, false, true
    const std::int16_t shorts[3] = {-1, 300, 32767};
    const double doubles[3] = {0.1, -1e300, 3.0};
    int unit = 0, st = 0;
    fbopen_seq(unit, path("s"), 2, st);
    ASSERT_EQ(st, 0);
    fbwrite_next(unit, st);
    fbputnl(3, logicals);
    fbputnw(3, shorts);
    fbputnd(3, doubles);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);

    const std::string f = slurp(path("s"));
    EXPECT_EQ(f.substr(164, 16), std::string("003L 003W 003D \0", 16));
    EXPECT_EQ(f.substr(180, 3), std::string("\1\0\1", 3));
    EXPECT_EQ(le16(f, 183), -1);
    EXPECT_EQ(le16(f, 187), 32767);
    EXPECT_EQ(le_double(f, 189), 0.1);
    EXPECT_EQ(le_double(f, 197), -1e300);
    EXPECT_EQ(le16(f, 160), 16 + 3 + 6 + 24);  // the record's length

    unit = 0;
    fbopen_seq(unit, path("s"), 1, st);
    fbread_next(unit, st);
    ASSERT_EQ(st, 0);
    std::int32_t l[3] = {};
    std::int16_t w[3] = {};
    double d[3] = {};
    fbgetnw(3, w);  // the record starts with logicals
    EXPECT_EQ(st, ERR_TYPE);
    st = 0;
    fbgetnl(3, l);
    fbgetnw(3, w);
    fbgetnd(3, d);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[1], 0);
    EXPECT_EQ(l[2], 1);
    EXPECT_EQ(w[1], 300);
    EXPECT_EQ(w[2], 32767);
    EXPECT_EQ(d[1], -1e300);
    EXPECT_EQ(d[2], 3.0);
    fbgetnd(1, d);  // nothing left
    EXPECT_EQ(st, ERR_PASTEND);
    fbclose(unit, st);
}

TEST_F(RecAccessArrays, DirectLayoutBoundsTheArrays) {
    const double doubles[3] = {1.5, 2.5, 3.5};
    const std::int16_t shorts[2] = {4, 5};
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d"), 2, "2W,2D", st);
    ASSERT_EQ(st, 0);
    fbwrite_direct(unit, 1, st);
    fbputnw(2, shorts);
    fbputnd(3, doubles);  // one more than the layout holds
    EXPECT_EQ(st, ERR_TOOSMALL);
    fbclose(unit, st);

    unit = 0;
    st = 0;
    fbopen_direct(unit, path("d"), 2, "2W,2D", st);
    fbwrite_direct(unit, 1, st);
    fbputnw(2, shorts);
    fbputnd(2, doubles);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);

    unit = 0;
    fbopen_direct(unit, path("d"), 1, "2W,2D", st);
    ASSERT_EQ(st, 0);
    fbread_direct(unit, 1, st);
    ASSERT_EQ(st, 0);
    std::int16_t w[2] = {};
    double d[2] = {};
    fbgetnd(2, d);  // the layout starts with shorts
    EXPECT_EQ(st, ERR_TYPE);
    st = 0;
    fbgetnw(2, w);
    fbgetnd(2, d);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(w[1], 5);
    EXPECT_EQ(d[0], 1.5);
    EXPECT_EQ(d[1], 2.5);
    fbclose(unit, st);
}

// A sequential record's descriptor holds at most 12 runs of at most 999
// values: more values in a run are refused at the put (the record is then
// written without them), a 13th run when the record is written (it is not
// added).
TEST_F(RecAccessArrays, DescriptorLimits) {
    struct Case {
        const char* what;
        int runs;  // alternating I and R runs of `count` values
        int count;
        int status;
        int records;  // records in the file afterwards
    };
    const Case cases[] = {
        {"999 values", 1, 999, 0, 1},
        {"1000 values", 1, 1000, ERR_SYNTAX, 1},
        {"12 runs", 12, 2, 0, 1},
        {"13 runs", 13, 2, ERR_SYNTAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int unit = 0, st = 0;
        fbopen_seq(unit, path("lim"), 2, st);
        ASSERT_EQ(st, 0);
        fbwrite_next(unit, st);
        const std::vector<std::int32_t> ints(static_cast<size_t>(c.count), 3);
        const std::vector<float> reals(static_cast<size_t>(c.count), 1.5f);
        for (int r = 0; r < c.runs; ++r) {
            if (r % 2 == 0)
                fbputni(c.count, ints.data());
            else
                fbputnr(c.count, reals.data());
        }
        const int put_status = st;
        fbclose(unit, st);
        EXPECT_EQ(put_status != 0 ? put_status : st, c.status);
        EXPECT_EQ(support_test::count_of(slurp(path("lim"))), c.records);
    }
}

// A direct record written past the last one: the records between are
// written blank, and the count covers them.
TEST_F(RecAccessArrays, DirectGapIsFilledWithBlankRecords) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("gap"), 2, "1D", st);
    ASSERT_EQ(st, 0);
    fbwrite_direct(unit, 4, st);
    fbputd(2.5);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    unit = 0;
    fbopen_direct(unit, path("gap"), 1, "1D", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(fb_unit(unit)->header.count, 4);
    double d = 0;
    fbread_direct(unit, 4, st);
    fbgetd(d);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(d, 2.5);
    fbread_direct(unit, 2, st);
    fbgetd(d);
    EXPECT_EQ(st, 0);
    EXPECT_NE(d, 2.5);  // a blank record
    fbread_direct(unit, 5, st);
    EXPECT_NE(st, 0);
    fbclose(unit, st);
}

}  // namespace
