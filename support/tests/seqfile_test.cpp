#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support/config.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "tmpdir.h"

using namespace support;
using support_test::slurp;
using support_test::spit;
using support_test::TempDir;

TEST(Opensq, ModesAndStatuses) {
    TempDir t;
    std::string name = t.file("f.txt");
    int st = -9;
    // Mode 1 on a missing file: 3, nothing open.
    opensq(3, name, 1, st);
    EXPECT_EQ(st, 3);
    EXPECT_FALSE(unit_is_open(3));
    // Mode 3 on a missing file creates it; writes follow the last line.
    opensq(3, name, 3, st);
    ASSERT_EQ(st, 0);
    text_unit(3)->write_line("one");
    close_unit(3);
    ouvseq(3, name, 3, st);
    ASSERT_EQ(st, 0);
    text_unit(3)->write_line("two");
    close_unit(3);
    EXPECT_EQ(slurp(name), "one\r\ntwo\r\n");
    // Mode 1 reads from the start.
    opensq(4, name, 1, st);
    ASSERT_EQ(st, 0);
    std::string line;
    EXPECT_EQ(text_unit(4)->read_line(line), OK);
    EXPECT_EQ(line, "one");
    close_unit(4);
    // Mode 2 replaces the old contents.
    opensq(3, name, 2, st);
    ASSERT_EQ(st, 0);
    text_unit(3)->write_line("new");
    close_unit(3);
    EXPECT_EQ(slurp(name), "new\r\n");
    // A blank name.
    opensq(3, "   ", 1, st);
    EXPECT_EQ(st, 3);
    opensq(3, "   ", 2, st);
    EXPECT_EQ(st, 1);
    // A file that cannot be created.
    opensq(3, t.file("no/dir/x"), 2, st);
    EXPECT_EQ(st, 1);
    EXPECT_FALSE(unit_is_open(3));
    // A name too long to be held whole is never cut into another name.
    std::string longname = t.file(std::string(250, 'n'));
    opensq(3, longname, 1, st);
    EXPECT_EQ(st, 3);
    opensq(3, longname, 2, st);
    EXPECT_EQ(st, 1);
    EXPECT_FALSE(unit_is_open(3));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path()), std::filesystem::directory_iterator()),
              1);  // f.txt only
    // Negative mode, success: status 0.
    opensq(3, name, -1, st);
    EXPECT_EQ(st, 0);
    close_unit(3);
}

// An append that cannot write: a directory stands where the file should be
// (a read-only file would not do, CI runs as root). The open fails and
// leaves the unit closed and the directory as it was.
TEST(Opensq, AppendWhereNoFileCanBeWrittenFails) {
    TempDir t;
    std::string name = t.file("log.prg");
    ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
    spit(name + "/inside", "kept");
    int st = 0;
    opensq(3, name, 3, st);
    EXPECT_EQ(st, 1);
    EXPECT_FALSE(unit_is_open(3));
    EXPECT_EQ(slurp(name + "/inside"), "kept");
    // The same name as a file appends.
    std::string file = t.file("log2.prg");
    spit(file, "old\r\n");
    opensq(3, file, 3, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(unit_is_open(3));
    close_unit(3);
}

TEST(Opensq, ExpandsTmpAndResolvesCase) {
    TempDir t;
    ::setenv("QRLTMPDIR", t.path().c_str(), 1);
    config_reset_for_tests();
    spit(t.file("Outil.PAR"), "x\n");
    int st;
    opensq(3, "$TMP/outil.par", 1, st);
    EXPECT_EQ(st, 0);
    close_unit(3);
    int flag = -1;
    existf("$TMP/outil.par", flag);
    EXPECT_EQ(flag, 1);
    existf("$TMP/none.par", flag);
    EXPECT_EQ(flag, 0);
    // A file whose expanded name is longer than 128 characters.
    std::string deep = t.file(std::string(100, 'd'));
    std::filesystem::create_directories(deep + "/" + std::string(60, 'e'));
    std::string far = deep + "/" + std::string(60, 'e') + "/erreur.tmp";
    spit(far, "x\r\n");
    existf(far, flag);
    EXPECT_EQ(flag, 1);
    existf(far + "x", flag);
    EXPECT_EQ(flag, 0);
    ::unsetenv("QRLTMPDIR");
    config_reset_for_tests();
}

TEST(Units, UnilibSkipsOpenUnits) {
    TempDir t;
    EXPECT_EQ(unilib(), 3);
    ASSERT_EQ(open_text_unit(3, t.file("a"), TextOpen::write_new), OK);
    ASSERT_EQ(open_direct_unit(4, t.file("b"), 16, DirectOpen::new_file), OK);
    EXPECT_EQ(unilib(), 5);
    EXPECT_NE(direct_unit(4), nullptr);
    EXPECT_EQ(text_unit(4), nullptr);
    close_unit(3);
    EXPECT_EQ(unilib(), 3);
    close_unit(4);
    EXPECT_EQ(open_text_unit(0, t.file("a"), TextOpen::either), ERR_BADUNIT);
}

TEST(Openuf, SegmentedFilesOnUnits) {
    TempDir t;
    std::string name = t.file("usi.x");
    int st = 0;
    openuf(7, name, 1, st);
    EXPECT_EQ(st, ERR_NOFILE);
    EXPECT_FALSE(unit_is_open(7));
    openuf(7, name, 2, st);
    ASSERT_NE(seg_unit(7), nullptr);
    seg_unit(7)->put_int(5);
    seg_unit(7)->end_record();
    close_unit(7);
    EXPECT_EQ(slurp(name), std::string("\x4b\x04\x05\0\0\0\x04\x82", 8));
    openuf(7, name, 1, st);
    EXPECT_EQ(st, OK);
    std::vector<unsigned char> rec;
    EXPECT_EQ(seg_unit(7)->read_record(rec), OK);
    EXPECT_EQ(rec.size(), 4u);
    close_unit(7);
}
