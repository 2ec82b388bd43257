// The integer-array direct files (1 to 4 integers a record), opened,
// written, read back, and refused under another layout.
#include "support/fdirect.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;
using Ints = std::array<std::int32_t, 4>;

// The value that a read returns for a record never written.
constexpr std::int32_t kBlankInt = 2147483647;

class FDirectInts : public support_test::RecordFileTest {
protected:
    // Gives -1 when the file cannot be examined, for example because it does not exist, so a
    // missing file differs from an empty one.
    long size(const std::string& n) const {
        struct stat sb;
        return stat(path(n).c_str(), &sb) == 0 ? static_cast<long>(sb.st_size) : -1;
    }
};

// One row for each record length, so that the same test body can drive functions with different
// argument counts. The read and write wrappers take four integers but pass on only the first n;
// the rest of the array stays untouched.
struct Layout {
    int n;
    // The arguments are the unit, the file name, the open mode and the status. In these tests mode
    // 2 creates the file, and mode 1 opens an existing one and fails if there is none.
    void (*open)(int&, std::string_view, int, int&);
    std::function<void(int, int, Ints&, int&)> read;
    std::function<void(int, int, const Ints&, int&)> write;
};

const Layout kLayouts[] = {
    {1, fdop1i, [](int u, int r, Ints& v, int& s) { fdrd1i(u, r, v[0], s); },
     [](int u, int r, const Ints& v, int& s) { fdwr1i(u, r, v[0], s); }},
    {2, fdop2i, [](int u, int r, Ints& v, int& s) { fdrd2i(u, r, v[0], v[1], s); },
     [](int u, int r, const Ints& v, int& s) { fdwr2i(u, r, v[0], v[1], s); }},
    {3, fdop3i, [](int u, int r, Ints& v, int& s) { fdrd3i(u, r, v[0], v[1], v[2], s); },
     [](int u, int r, const Ints& v, int& s) { fdwr3i(u, r, v[0], v[1], v[2], s); }},
    {4, fdop4i, [](int u, int r, Ints& v, int& s) { fdrd4i(u, r, v[0], v[1], v[2], v[3], s); },
     [](int u, int r, const Ints& v, int& s) { fdwr4i(u, r, v[0], v[1], v[2], v[3], s); }},
};

// Record 3 is written first, so records 1 and 2 must come into being as blanks. With n = 2 the
// file has 166 + 128 + 3 * 8 = 318 bytes.
TEST_F(FDirectInts, WriteReadAndBlanks) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.n);
        const std::string name = "i" + std::to_string(l.n);
        // The status starts at a non-zero value, so the 0 checked below must come from the open
        // call.
        int unit = 0, st = -9;
        l.open(unit, path(name), 2, st);
        ASSERT_EQ(st, 0);
        const Ints v = {-7, 0, 123456789, INT32_MIN};
        l.write(unit, 3, v, st);
        EXPECT_EQ(st, 0);
        fdclose(unit, st);
        EXPECT_EQ(st, 0);
        // Header, record 0 and three records of n integers.
        EXPECT_EQ(size(name), 166 + 128 + 3 * 4 * l.n);

        unit = 0;
        l.open(unit, path(name), 1, st);
        ASSERT_EQ(st, 0);
        // The ones differ from what was written, so a read that changes nothing would be noticed.
        Ints back = {1, 1, 1, 1};
        l.read(unit, 3, back, st);
        EXPECT_EQ(st, 0);
        for (int i = 0; i < l.n; ++i) EXPECT_EQ(back[static_cast<size_t>(i)], v[static_cast<size_t>(i)]) << i;
        // A record never written holds the blank integer.
        l.read(unit, 2, back, st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(back[0], kBlankInt);
        // Past the last record: an error, the values kept.
        back = {5, 5, 5, 5};
        l.read(unit, 4, back, st);
        EXPECT_NE(st, 0);
        EXPECT_EQ(back[0], 5);
        fdclose(unit, st);
    }
}

// The record layout is checked when the file is opened, before any record is read: a file of three
// integers is refused by the functions for one, two and four.
TEST_F(FDirectInts, AnotherLayoutIsRefused) {
    int unit = 0, st = 0;
    fdop3i(unit, path("i3"), 2, st);
    ASSERT_EQ(st, 0);
    fdwr3i(unit, 1, 1, 2, 3, st);
    fdclose(unit, st);
    for (const Layout& l : kLayouts) {
        if (l.n == 3) continue;
        SCOPED_TRACE(l.n);
        unit = 0;
        l.open(unit, path("i3"), 1, st);
        EXPECT_EQ(st, ERR_TYPE);
    }
    // A missing file opened for reading.
    unit = 0;
    fdop2i(unit, path("none"), 1, st);
    EXPECT_NE(st, 0);
}

// The index is 0 both while the array is held and after it is freed, so it cannot tell whether
// memory is held.
TEST(DynArrays, IntegerIndexIsZero) {
    IntArray ia;
    int offset = -1;
    allocint(ia, 4, 3, offset);
    EXPECT_EQ(indexint(ia, 4), 0);
    EXPECT_EQ(offset, 0);
    freeint(ia);
    EXPECT_EQ(indexint(ia, 4), 0);
}

}  // namespace
