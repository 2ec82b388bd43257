// Forms of the support services that the linking programs call and no
// other test runs: single-value pool cells, texts in segmented records,
// the blank-padded path lookup and the environment table, the descriptor
// open of an existing file, the console clear, and a run started and ended
// under a program name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/config.h"
#include "support/console.h"
#include "support/files.h"
#include "support/ident.h"
#include "support/messages.h"
#include "support/pointpool.h"
#include "support/progress.h"
#include "support/runmarker.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/tests/config_fixture.h"
#include "support/tests/tmpdir.h"
#include "support/text.h"

using namespace support;
using support_test::slurp;
using support_test::spit;
using support_test::TempDir;

namespace {

TEST(PoolSingleCells, RealsAndIntegersInFillOrder) {
    cpoint_freeall();
    CPoint *first = nullptr, *cell = nullptr;
    cpoint_add1(2.5f, first);
    cpoint_add1(std::int32_t{-7}, cell);
    cpoint_add1(1e30f, cell);
    float a = 0;
    std::int32_t i = 0;
    CPoint* p = first;
    cpoint_get1(p, a, p);
    EXPECT_EQ(a, 2.5f);
    cpoint_get1(p, i, p);
    EXPECT_EQ(i, -7);
    cpoint_get1(p, a, p);
    EXPECT_EQ(a, 1e30f);
    EXPECT_EQ(cell, first + 2);  // cells of one block follow one another
    cpoint_freeall();
}

TEST(SegFileText, TextsAsTheyStand) {
    TempDir t;
    SegFile f;
    ASSERT_EQ(f.open_write(t.file("t.bin")), OK);
    f.put_text("ab  ");  // trailing blanks kept
    f.put_int(5);
    f.put_text("");
    ASSERT_EQ(f.end_record(), OK);
    ASSERT_EQ(f.close(), OK);
    SegFile r;
    ASSERT_EQ(r.open_read(t.file("t.bin")), OK);
    std::vector<unsigned char> rec;
    ASSERT_EQ(r.read_record(rec), OK);
    EXPECT_EQ(rec.size(), 8u);
    RecordReader rr(rec);
    char text[5] = {};
    EXPECT_EQ(rr.get_text(text, 4), OK);
    EXPECT_EQ(std::string(text, 4), "ab  ");
    std::int32_t v = 0;
    EXPECT_EQ(rr.get_int(v), OK);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(rr.get_text(text, 1), ERR_READ);  // nothing left
}

using ConfigForms = config_test::EnvTest;

TEST_F(ConfigForms, PathLookupBlankPadded) {
    env["DATAPATH"] = "/d1 /d2";
    char buf[12];
    int status = -9;
    pad_out(buf, sizeof buf, "DATA");
    getpath(buf, status, sizeof buf);
    EXPECT_EQ(status, OK);
    EXPECT_EQ(std::string(buf, sizeof buf), "/d1 /d2     ");
    pad_out(buf, sizeof buf, "NONE");
    getpath(buf, status, sizeof buf);
    EXPECT_EQ(status, ERR_UNDEF);
    env["LONGPATH"] = "/a/very/long/path";
    pad_out(buf, sizeof buf, "LONG");
    getpath(buf, status, sizeof buf);
    EXPECT_EQ(status, ERR_TOOSMALL);
}

TEST_F(ConfigForms, EnvironmentTableIsLoadedOnDemand) {
    write("home/config/environ.cfg", "[var]\nFROMCFG = here\n[path]\nENV = " + path("home/config") + "\n");
    EXPECT_EQ(msg_table_in_load(), nullptr);  // no load in progress
    MsgTable* t = environment_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(environment_table(), t);  // loaded once
    const int var = msg_section_index(t, "var");
    ASSERT_GE(var, 0);
    EXPECT_STREQ(msg_value(t, var, "FROMCFG"), "here");
    EXPECT_EQ(msg_table_in_load(), nullptr);
}

TEST(FilesForms, DescriptorOpenResolvesTheName) {
    TempDir t;
    spit(t.file("Data.TXT"), "abc");
    int fd = open_existing_fd(t.file("data.txt"), O_RDONLY);
    ASSERT_GE(fd, 0);
    char b[4] = {};
    EXPECT_EQ(::read(fd, b, 3), 3);
    EXPECT_STREQ(b, "abc");
    ::close(fd);
    EXPECT_EQ(open_existing_fd(t.file("none.txt"), O_RDONLY), -1);
}

TEST(ConsoleForms, ClearScreen) {
    testing::internal::CaptureStdout();
    clear_screen();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[H\033[2J");
}

// A program started under its name: the name stands in the run marker (cut
// to the length of the identification before it), which the end removes.
TEST(RunNames, StartedAndEndedUnderAName) {
    TempDir t;
    const std::string marker = t.file("erreur.tmp");
    const std::string out = t.file("stdout.txt");
    EXPECT_EXIT(
        {
            ::setenv("QRLTMPDIR", t.path().c_str(), 1);
            config_reset_for_tests();
            runmarker_reset_for_tests();
            ident_set("six ch");
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
            nomprg(0, "passlink33 long name");
            if (slurp(marker) != " passli\r\n") std::_Exit(3);
            finprg();
            std::_Exit(std::ifstream(marker).good() ? 4 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// A failed file operation of a caller without a status ends the process
// with the run-time error of its kind, naming the unit and its file.
TEST(IoCheck, EachStatusItsRunTimeError) {
    struct Case {
        int status;
        const char* line;
    };
    const Case cases[] = {
        {ERR_EOF, "run-time error F6007: read\\(unit 9\\)\n- end of file"},
        {ERR_NOFILE, "run-time error F6001: read\\(unit 9\\)\n- file not found"},
        {ERR_WRITE, "run-time error F6008: read\\(unit 9\\)\n- write failed"},
        {ERR_CREATE, "run-time error F6008: read\\(unit 9\\)\n- write failed"},
        {ERR_BADUNIT, "run-time error F6006: read\\(unit 9\\)\n- record number below 1"},
        {ERR_SYNTAX, "run-time error F6009: read\\(unit 9\\)\n- bad value in list input"},
        {ERR_NOTOPEN, "run-time error F6012: read\\(unit 9\\)\n- unit not open"},
        {ERR_READ, "run-time error F6011: read\\(unit 9\\)\n- read failed"},
    };
    io_check(OK, "read", 9);  // nothing happens
    for (const Case& c : cases) EXPECT_EXIT(io_check(c.status, "read", 9), testing::ExitedWithCode(1), c.line);
    // With a file open on the unit, its name too.
    TempDir t;
    spit(t.file("in.txt"), "x\n");
    int st = 0;
    opensq(9, t.file("in.txt"), 1, st);
    ASSERT_EQ(st, 0);
    EXPECT_EXIT(io_check(ERR_EOF, "read", 9), testing::ExitedWithCode(1), "unit 9, file .*in.txt\\)");
    close_unit(9);
}

}  // namespace
