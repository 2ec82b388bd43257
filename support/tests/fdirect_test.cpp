/*
 * Checks direct files whose records hold reals, integers or a mix of both, and the arrays
 * allocated at run time. A file test opens a unit, writes records numbered from 1, closes it and
 * compares the file size or opens it again. The layout given at opening is kept with the file, and
 * later calls must match it.
 */
#include "support/fdirect.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/recunits.h"
#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;

// The largest float, which a real field holds until its record is written.
constexpr float kBlankReal = 3.4028235e38f;
constexpr std::int32_t kBlankInt = 2147483647;

class FDirect : public support_test::RecordFileTest {
protected:
    long size(const char* n) const {
        struct stat sb;
        return stat(path(n).c_str(), &sb) == 0 ? static_cast<long>(sb.st_size) : -1;
    }
};

TEST_F(FDirect, Record27RoundTripAndBlanks) {
    int unit = 0, st = 0;
    fdop27(unit, path("f27"), 2, st);
    ASSERT_EQ(st, 0);
    // Writing record 3 of an empty file also creates records 1 and 2, filled with blank values.
    fdwr27(unit, 3, 4, -5, 1, 2, 3, 4, 5, 6, 7.5f, st);
    EXPECT_EQ(st, 0);
    std::int32_t i1 = 0, i2 = 0;
    float r[7] = {};
    fdrd27(unit, 3, i1, i2, r[0], r[1], r[2], r[3], r[4], r[5], r[6], st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(i1, 4);
    EXPECT_EQ(i2, -5);
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[6], 7.5f);
    fdrd27(unit, 1, i1, i2, r[0], r[1], r[2], r[3], r[4], r[5], r[6], st);
    EXPECT_EQ(i1, kBlankInt);
    EXPECT_EQ(r[6], kBlankReal);
    fdclose(unit, st);
    EXPECT_EQ(st, 0);
    // A record has 2 integers and 7 reals of 4 bytes each, so 36 bytes, and the file has 299 + 108
    // = 407.
    EXPECT_EQ(size("f27"), 299 + 3 * 36);

    // Reading past the count, or with the wrong layout, fails.
    unit = 0;
    fdop27(unit, path("f27"), 1, st);
    ASSERT_EQ(st, 0);
    float three[3];
    // Record 2 exists, so the error comes from asking for 3 reals where the record has 9 fields.
    fdrdnr(3, unit, 2, three, st);
    EXPECT_EQ(st, ERR_TYPE);
    fdclose(unit, st);
    unit = 0;
    fdop3r(unit, path("f27"), 1, st);
    EXPECT_EQ(st, ERR_TYPE);
}

TEST_F(FDirect, RealsAndIntegers) {
    int unit = 0, st = 0;
    fdop1r(unit, path("r1"), 2, st);
    fdwr1r(unit, 1, 2.5f, st);
    float v = 0;
    fdrd1r(unit, 2, v, st);
    EXPECT_NE(st, 0);
    fdclose(unit, st);

    int u3 = 0;
    fdop3r(u3, path("r3"), 2, st);
    // Record 1 is written from separate values and read as an array, record 2 the other way round:
    // both forms share one record layout.
    fdwr3v(u3, 1, 1, 2, 3, st);
    const float w[3] = {4, 5, 6};
    fdwr3r(u3, 2, w, st);
    float x = 0, y = 0, z = 0;
    fdrd3v(u3, 2, x, y, z, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(x + y + z, 15.0f);
    float a[3];
    fdrd3r(u3, 1, a, st);
    EXPECT_EQ(a[2], 3.0f);
    fdclose(u3, st);

    int u5 = 0;
    fdop5i(u5, path("i5"), 2, st);
    fdwr5i(u5, 1, 1, 2, 3, 4, 5, st);
    std::int32_t i[5] = {};
    fdrd5i(u5, 1, i[0], i[1], i[2], i[3], i[4], st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(i[4], 5);
    fdclose(u5, st);
    EXPECT_EQ(size("i5"), 166 + 128 + 20);

    int un = 0;
    fdopnr(5, un, path("n5"), 2, st);
    EXPECT_EQ(st, 0);
    const float five[5] = {1, 2, 3, 4, 5};
    fdwrnr(5, un, 1, five, st);
    fdclose(un, st);
    EXPECT_EQ(size("n5"), 166 + 128 + 20);
    un = 0;
    // A count of 100 is refused before the file is created, hence the size of -1 below.
    fdopnr(100, un, path("n100"), 2, st);
    EXPECT_EQ(st, ERR_SYNTAX);
    EXPECT_EQ(size("n100"), -1);
}

TEST(DynArrays, AllocateAddressAndFree) {
    RealArray ra;
    int offset = -1;
    allocreal(ra, 3, 10, offset);
    EXPECT_EQ(offset, 0);
    // One row more than asked for is allocated: 3 * (10 + 1) = 33 elements, set to zero.
    ASSERT_EQ(ra.data.size(), 33u);
    for (float f : ra.data) EXPECT_EQ(f, 0.0f);
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 3; ++i) ra.at(j, i) = static_cast<float>(10 * j + i);
    // Rows and columns count from 1 and a row is stored in one piece: at(10, 3) is element 9 * 3 +
    // 2 = 29, with the value 10 * 10 + 3.
    EXPECT_EQ(ra.data[(offset + 9) * 3 + 2], 103.0f);
    EXPECT_EQ(indexreal(ra, 3), 0);
    freereal(ra);
    EXPECT_FALSE(ra.held());
    EXPECT_EQ(indexreal(ra, 3), 0);

    IntArray ia;
    allocint(ia, 2, 4, offset);
    EXPECT_EQ(ia.data.size(), 10u);
    ia.at(4, 2) = 7;
    // Row 4, column 2 of a width of 2 is element 3 * 2 + 1 = 7.
    EXPECT_EQ(ia.data[7], 7);
    freeint(ia);
    EXPECT_TRUE(ia.data.empty());
}

}  // namespace
