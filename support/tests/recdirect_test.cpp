/*
 * Follows direct record files from the layout text to the bytes on disk. fbopen_direct turns a
 * layout into a descriptor, kept in the file behind the 160-byte header, and into a blank record
 * kept in the unit's templ; a later open must give a layout with the same descriptor. Mode 2 makes
 * the file anew, mode 1 reads, and mode 3 appends or creates. The tests set unit to 0 before an
 * open to get a free unit, since the number of an open one is refused.
 */
#include "support/recdirect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/recaccess.h"
#include "support/recunits.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;
using support_test::le32;
using support_test::slurp;

// Makes a file undeletable (immutable when privileged, else a read-only
// directory); false when neither can be arranged.
bool make_undeletable(const std::string& dir, const std::string& file, bool on) {
    // Permissions do not hold root back, so root needs the immutable flag. For other users, a
    // directory without write permission keeps its entries from being deleted.
    if (geteuid() != 0) return chmod(dir.c_str(), on ? 0555 : 0755) == 0;
    return support_test::set_immutable(file, on);
}

using RecDirect = support_test::RecordFileTest;

TEST(RecDescriptor, LayoutTexts) {
    struct Case {
        const char* layout;
        int status;
        const char* descriptor;
        int length;
    } cases[] = {
        {"2I,7R", 0, "002I 007R ", 36},
        {"2I 7R   ", 0, "002I 007R ", 36},
        {"1R 1R,1R", 0, "003R ", 12},
        {"2I,3I,7R", 0, "005I 007R ", 48},
        {"I", 0, "001I ", 4},
        {"1L,2C,1W,1D", 0, "001L 002C 001W 001D ", 13},
        {"2I,0R", 0, "002I 000R ", 8},
        {"0R,2I", 0, "002I ", 8},
        {"1234I", ERR_SYNTAX, "", 0},
        {"3X", ERR_SYNTAX, "", 0},
        {"3", ERR_SYNTAX, "", 0},
        {"1S", ERR_SYNTAX, "", 0},
        {" , ", ERR_SYNTAX, "", 0},
        {"999I,1I", ERR_SYNTAX, "", 0},
        {"1I,1R,1I,1R,1I,1R,1I,1R,1I,1R,1I,1R", 0, "001I 001R 001I 001R 001I 001R 001I 001R 001I 001R 001I 001R ", 48},
        {"1I,1R,1I,1R,1I,1R,1I,1R,1I,1R,1I,1R,1I", ERR_SYNTAX, "", 0},
        {"999D,999D,999D,999D,999D", ERR_SYNTAX, "", 0},
    };
    for (const Case& c : cases) {
        std::string d;
        int len = -1;
        EXPECT_EQ(fbd_make_descriptor(c.layout, d, len), c.status) << c.layout;
        if (c.status == 0) {
            EXPECT_EQ(d, c.descriptor) << c.layout;
            EXPECT_EQ(len, c.length) << c.layout;
        }
    }
    // Under this revision the bytes B0 and FF pass as separators in a layout.
    select_revision(Revision::passlink30);
    std::string d;
    int len = 0;
    // The literal is split because a 7 directly after \xB0 would be read as another hex digit.
    EXPECT_EQ(fbd_make_descriptor("2I\xB0"
                                  "7R\xFF",
                                  d, len),
              0);
    EXPECT_EQ(d, "002I 007R ");
    // A plain TEST has no TearDown, so it must restore the revision itself.
    select_revision(Revision::passlink33);
}

TEST_F(RecDirect, FileLayout) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d.dir"), 2, "2I,7R", st);
    ASSERT_EQ(st, 0);
    std::string f = slurp(path("d.dir"));
    // The file is complete before any record is written: 160 for the header, 11 for the descriptor
    // with its NUL and 128 for record 0.
    ASSERT_EQ(f.size(), 299u);
    EXPECT_EQ(f.substr(0, 4), "ZQTM");
    // In a direct file this field is the end of the file, 299 now and 335 after one record of 36
    // bytes; a sequential file keeps the offset of its last record here.
    EXPECT_EQ(le32(f, 8), 299);
    EXPECT_EQ(le32(f, 12), 171);
    EXPECT_EQ(le32(f, 16), 0);
    EXPECT_EQ(f[154], 0);
    EXPECT_EQ(f[155], 1);
    EXPECT_EQ(f.substr(160, 11), std::string("002I 007R \0", 11));
    // The blank record: two integers and seven reals at their largest.
    const fb_unit_record* u = fb_unit(unit);
    ASSERT_EQ(u->templ.size(), 36u);
    std::int32_t v;
    std::memcpy(&v, u->templ.data(), 4);
    EXPECT_EQ(v, 2147483647);
    // Offset 32 is the last of the seven reals: 2 x 4 + 6 x 4.
    std::memcpy(&v, u->templ.data() + 32, 4);
    EXPECT_EQ(v, 0x7F7FFFFF);

    fbwrite_direct(unit, 1, st);
    fbputi(9);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    f = slurp(path("d.dir"));
    EXPECT_EQ(f.size(), 335u);
    EXPECT_EQ(le32(f, 8), 335);
    EXPECT_EQ(le32(f, 16), 1);
    EXPECT_EQ(le32(f, 299), 9);
    EXPECT_EQ(f.substr(160, 11), std::string("002I 007R \0", 11));
}

TEST_F(RecDirect, BlankRecordBytes) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("b"), 2, "1I,1R", st);
    ASSERT_EQ(st, 0);
    const fb_unit_record* u = fb_unit(unit);
    EXPECT_EQ(std::string(u->templ.begin(), u->templ.end()), std::string("\xFF\xFF\xFF\x7F\xFF\xFF\x7F\x7F", 8));
    int u2 = 0;
    fbopen_direct(u2, path("b2"), 2, "1L,1C,1W,1D", st);
    // The blank logical is 1, the blank character an asterisk, the blank short 32767 and the blank
    // double the largest finite one, 12 bytes together without padding.
    const fb_unit_record* w = fb_unit(u2);
    EXPECT_EQ(std::string(w->templ.begin(), w->templ.end()),
              std::string("\x01*\xFF\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xEF\x7F", 12));
}

// A layout of zero items gives records of no bytes: opened, written and
// read without touching a blank record that does not exist.
TEST_F(RecDirect, ZeroLengthRecords) {
    // The order matters: mode 2 creates the file and its record, which modes 3 and 1 then find.
    for (int mode : {2, 3, 1}) {
        SCOPED_TRACE(mode);
        int unit = 0, st = 0;
        fbopen_direct(unit, path("z"), mode, "0I", st);
        ASSERT_EQ(st, 0);
        EXPECT_TRUE(fb_unit(unit)->templ.empty());
        if (mode != 1) fbwrite_direct(unit, 1, st);
        fbread_direct(unit, 1, st);
        EXPECT_EQ(st, 0);
        fbclose(unit, st);
    }
}

TEST_F(RecDirect, StoredDescriptorMustMatchWhole) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d"), 2, "2I,7R", st);
    fbclose(unit, st);
    struct Case {
        const char* layout;
        int status;
    } cases[] = {
        {"2I,7R", 0}, {"2I 3R,4R", 0}, {"2I,8R", ERR_TYPE}, {"2I", ERR_TYPE}, {"2I,7R,1C", ERR_TYPE},
    };
    // Layouts are compared after joining, so 2I 3R,4R equals 2I,7R. One that stops early or goes
    // on further is refused, although its start agrees.
    for (int mode : {1, 3})
        for (const Case& c : cases) {
            unit = 0;
            fbopen_direct(unit, path("d"), mode, c.layout, st);
            EXPECT_EQ(st, c.status) << c.layout << " mode " << mode;
            // A refused open must not leave its unit occupied.
            EXPECT_EQ(fb_unit(unit)->is_open(), st == 0);
            if (st == 0) fbclose(unit, st);
        }
}

TEST_F(RecDirect, ModesAndKinds) {
    int unit = 0, st = 0;
    fbopen_seq(unit, path("seq"), 2, st);
    fbwrite_next(unit, st);
    fbputi(1);
    fbclose(unit, st);
    unit = 0;
    fbopen_direct(unit, path("seq"), 1, "1I", st);
    EXPECT_EQ(st, ERR_BADMODE);
    unit = 0;
    fbopen_direct(unit, path("missing"), 1, "1I", st);
    EXPECT_EQ(st, ERR_NOFILE);
    // The failed open for reading must not have created the file.
    EXPECT_EQ(access(path("missing").c_str(), F_OK), -1);
    unit = 0;
    fbopen_direct(unit, path("d"), 3, "1I", st);  // created
    EXPECT_EQ(st, 0);
    fbwrite_direct(unit, 1, st);
    fbputi(4);
    fbclose(unit, st);
    unit = 0;
    fbopen_direct(unit, path("d"), 3, "1I", st);  // appended
    ASSERT_EQ(st, 0);
    // The open counts the existing record as current, so fbwrite_next makes record 2.
    EXPECT_EQ(fb_unit(unit)->current_record, 1);
    fbwrite_next(unit, st);
    fbputi(5);
    fbclose(unit, st);
    // 166 is the header with the descriptor "001I " and its NUL; record 0 and two records of 4
    // bytes follow.
    EXPECT_EQ(slurp(path("d")).size(), 166u + 128 + 8);
    unit = 0;
    fbopen_direct(unit, path("d"), 2, "1I", st);  // anew
    fbclose(unit, st);
    EXPECT_EQ(slurp(path("d")).size(), 166u + 128);
    unit = 0;
    fbopen_direct(unit, path("d"), 0, "1I", st);
    EXPECT_EQ(st, ERR_BADMODE);
    // A name of 130 characters is refused with the mode error rather than reported as a missing
    // file.
    fbopen_direct(unit, std::string(130, 'a'), 1, "1I", st);
    EXPECT_EQ(st, ERR_BADMODE);
    unit = 0;
    fbopen_direct(unit, path("d"), 1, "1Q", st);
    EXPECT_EQ(st, ERR_SYNTAX);
    // A busy unit is refused.
    int a = 0, b = 0;
    fbopen_direct(a, path("d"), 1, "1I", st);
    b = a;
    int st2 = 0;
    fbopen_direct(b, path("d"), 1, "1I", st2);
    EXPECT_EQ(st2, ERR_UNITBUSY);
    // The case of an existing name does not matter for reading.
    unit = 0;
    fbopen_direct(unit, path("D"), 1, "1I", st);
    EXPECT_EQ(st, 0);
}

TEST_F(RecDirect, CreateOverUndeletableFileFails) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("keep"), 2, "1I", st);
    fbwrite_direct(unit, 1, st);
    fbputi(77);
    fbclose(unit, st);
    std::string before = slurp(path("keep"));
    if (!make_undeletable(dir, path("keep"), true)) GTEST_SKIP() << "cannot protect the file";
    unit = 0;
    fbopen_direct(unit, path("keep"), 2, "1I", st);
    // Lifted before the checks, as the file or its directory would otherwise stay protected after
    // the test.
    make_undeletable(dir, path("keep"), false);
    EXPECT_EQ(st, ERR_NOFILE);
    EXPECT_FALSE(fb_unit(unit)->is_open());
    EXPECT_EQ(slurp(path("keep")), before);
}

// On a full disk a direct file's create fails and leaves nothing; records
// that could not be written make the close fail and are not counted.
TEST_F(RecDirect, FullDiskIsReportedAndNothingIsCounted) {
    int unit = 0, st = 0;
    {
        // 100 bytes do not even hold the header, so the create fails; the block ends the limit
        // before the file is made again.
        support_test::FileSizeLimit full(100);
        fbopen_direct(unit, path("f.dir"), 2, "2I,7R", st);
        EXPECT_EQ(st, ERR_WRITE);
    }
    EXPECT_FALSE(fb_exists(path("f.dir").c_str()));
    unit = 0;
    fbopen_direct(unit, path("f.dir"), 2, "2I,7R", st);
    ASSERT_EQ(st, 0);
    fbwrite_direct(unit, 1, st);
    fbputi(5);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    const std::string before = slurp(path("f.dir"));
    {
        // The limit equals the present size: the open succeeds, but no further record fits.
        support_test::FileSizeLimit full(before.size());
        unit = 0;
        fbopen_direct(unit, path("f.dir"), 3, "2I,7R", st);
        ASSERT_EQ(st, 0);
        // 299 records of 36 bytes are 10764 bytes too many. The status is checked after the close,
        // which has to report the loss whichever write failed.
        for (int r = 2; r <= 300; ++r) {
            fbwrite_direct(unit, r, st);
            fbputi(r);
        }
        fbclose(unit, st);
        EXPECT_EQ(st, ERR_WRITE);
    }
    // The count must still be 1, or a reader would look for records that are not there.
    EXPECT_EQ(le32(slurp(path("f.dir")), 16), 1);
    unit = 0;
    fbopen_direct(unit, path("f.dir"), 1, "2I,7R", st);
    fbread_direct(unit, 1, st);
    std::int32_t v = 0;
    fbgeti(v);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 5);
    fbclose(unit, st);
}

TEST_F(RecDirect, WfbopendPlainName) {
    int unit = 0, st = 0;
    // The trailing blanks are not part of the name, so the file is found under the plain one.
    wfbopend(unit, path("w") + "   ", 2, "3R", st);
    ASSERT_EQ(st, 0);
    fbclose(unit, st);
    EXPECT_EQ(slurp(path("w")).size(), 166u + 128);
}

}  // namespace
