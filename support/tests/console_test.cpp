/*
 * Checks console output and the two ways a program ends through it. The console remembers whether
 * the current line has text, so that a message can start on its own line, and both endings close
 * the open file units first. The ending tests run in a child process and compare the files it
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "support/console.h"
#include "support/process.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "tmpdir.h"

using namespace support;
using support_test::slurp;
using support_test::TempDir;

TEST(ConsoleDeathTest, OrderlyStopStartsItsOwnLineAndClosesFiles) {
    TempDir t;
    std::string out = t.file("out.txt"), seg = t.file("s.bin");
    // The child sends its stdout to a file, since EXPECT_EXIT matches stderr only. A closing
    // carriage return still counts as a pending line, hence the newline before the stop message.
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
            open_seg_unit(3, seg, true);
            seg_unit(3)->put_int(1);
            seg_unit(3)->end_record();
            console_write("\r ****\r");
            orderly_stop();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out), "\r ****\r\nStop - Program terminated.\n");
    EXPECT_EQ(slurp(seg), std::string("\x4b\x04\x01\0\0\0\x04\x82", 8));
}

// The new direct file has no records, so the open passes io_check and the read of record 1 fails.
// Unit 3 is left open on purpose.
TEST(ConsoleDeathTest, UnhandledFileErrorEndsWithStatusOne) {
    TempDir t;
    std::string seg = t.file("s.bin");
    EXPECT_EXIT(
        {
            open_seg_unit(3, seg, true);
            seg_unit(3)->write_record("ab", 2);
            int st = open_direct_unit(4, t.file("d.bin"), 16, DirectOpen::new_file);
            unsigned char rec[16];
            io_check(st, "open", 4);
            io_check(direct_unit(4)->read(1, rec), "read", 4);
        },
        testing::ExitedWithCode(1), "\nrun-time error F6007: read\\(unit 4, file .*d.bin\\)\n- end of file\n");
    // The file being written still got its end mark.
    EXPECT_EQ(slurp(seg), std::string("\x4b\x02"
                                      "ab"
                                      "\x02\x82",
                                      6));
}

TEST(Console, PauseReadsOneLineAndNeverWaitsWithoutConsole) {
    int reads = 0;
    process::services().read_line = [&reads]() -> std::optional<std::string> {
        ++reads;
        return std::nullopt;  // end of input
    };
    testing::internal::CaptureStdout();
    console_pause();
    std::string shown = testing::internal::GetCapturedStdout();
    process::reset();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(shown, " Enter an empty line to continue.\n");
}

// The text abc is pending, so x starts a new line; y follows a finished line and adds none. After
// the written newline nothing is pending, and the last call prints nothing.
TEST(Console, LinesTrackTheColumn) {
    testing::internal::CaptureStdout();
    console_write("abc");
    console_line("x");
    console_line("y");
    console_write("\n");
    console_newline_if_pending();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\nx\ny\n\n");
}
