// The array forms of the logical, short and double values of record access:
// their runs in a sequential record's descriptor, their bytes, their read
// back, and their errors against the record's runs and a direct layout.
#include "support/recaccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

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

}  // namespace
