#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/config.h"
#include "support/ident.h"
#include "support/process.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "tmpdir.h"

using namespace support;
using support_test::slurp;
using support_test::spit;
using support_test::TempDir;

// Each scenario runs in a child process (the routines end the process); the
// child's standard output goes to a file the test reads afterwards.
class RunMarker : public testing::Test {
protected:
    // The fixture is built anew for each test, so no marker or log passes from one test to
    // another. Within a test they stay between child processes, which the second-run scenario
    // depends on.
    TempDir dir;
    std::string tmp, out;
    void SetUp() override {
        tmp = dir.file("tmp");
        std::filesystem::create_directory(tmp);
        out = dir.file("stdout.txt");
    }
    // Child set-up: fresh process-wide state, $TMP here, stdout to the file.
    void child(const char* ident, const std::string& tmpdir) const {
        ::setenv("QRLTMPDIR", tmpdir.c_str(), 1);
        // The variable is set before this reset, so that configuration read from here on finds the
        // test's directory.
        config_reset_for_tests();
        runmarker_reset_for_tests();
        ident_set(ident);
        // 99 is not among the exit codes expected below, so a failed redirection cannot pass as a
        // result.
        if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
        // tm_mon counts from 0 and tm_year from 1900, so this is 3 April 1999, 9:05:07. Reports
        // pad it with blanks: " 3/ 4/1999 -  9: 5: 7".
        process::services().localtime = [] {
            std::tm t{};
            t.tm_mday = 3;
            t.tm_mon = 3;
            t.tm_year = 99;
            t.tm_hour = 9;
            t.tm_min = 5;
            t.tm_sec = 7;
            return t;
        };
    }
    std::string marker() const { return tmp + "/erreur.tmp"; }
    std::string log() const { return tmp + "/qrlerror.prg"; }
};

TEST_F(RunMarker, NormalRunLeavesNoMarker) {
    // The marker is compared inside the child because fintrt deletes it before the parent could
    // look. Code 3 reports a wrong text.
    EXPECT_EXIT(
        {
            child("prog normal", tmp);
            debtrt(0);
            if (slurp(marker()) != " prog normal\r\n") std::exit(3);
            fintrt();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_EQ(slurp(out), "");
}

TEST_F(RunMarker, SecondRunRefusesAfterAnError) {
    spit(tmp + "/journal", "old log");
    EXPECT_EXIT(
        {
            child("passlink33 test 1.0", tmp);
            debtrt(0);
            trterr(11, "sub lecture_rec var sec   ");
        },
        testing::ExitedWithCode(0), "");
    // Standard output gets an introduction, the three report lines and a stop line, ended by LF.
    // The log gets just the three report lines, ended by CR LF. Blanks at the end of the message
    // are dropped, and the number is set right in four columns.
    EXPECT_EQ(slurp(out),
              " *** The following error(s) occurred ***\n"
              " 3/ 4/1999 -  9: 5: 7\n"
              " Error number   11 : sub lecture_rec var sec\n"
              " in program : passlink33 test 1.0\n"
              "Stop - Program terminated.\n");
    EXPECT_EQ(slurp(log()),
              " 3/ 4/1999 -  9: 5: 7\r\n"
              " Error number   11 : sub lecture_rec var sec\r\n"
              " in program : passlink33 test 1.0\r\n");
    EXPECT_FALSE(std::filesystem::exists(tmp + "/journal"));
    EXPECT_TRUE(std::filesystem::exists(marker()));

    spit(tmp + "/journal", "new log");
    EXPECT_EXIT(
        {
            child("second program", tmp);
            debtrt(0);
            std::exit(5);  // not reached
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out),
              " A previous error has been detected. Previous program was:\n"
              " -  passlink33 test 1.0\n"
              "Stop - Program terminated.\n");
    // A refused start also deletes the journal, but the marker keeps the name of the program that
    // failed first, not of the one refused.
    EXPECT_FALSE(std::filesystem::exists(tmp + "/journal"));
    EXPECT_EQ(slurp(marker()), " passlink33 test 1.0\r\n");

    // A second report appends three more lines after the first three.
    EXPECT_EXIT(
        {
            child("third", tmp);
            trterr(100000, "TABLEAU points");
        },
        testing::ExitedWithCode(0), "");
    std::string l = slurp(log());
    // 100000 has six digits and the field four columns, so asterisks are printed instead.
    const std::string last = " Error number **** : TABLEAU points\r\n in program : third\r\n";
    ASSERT_GT(l.size(), last.size());
    EXPECT_EQ(l.substr(l.size() - last.size()), last);
    // Three lines come from the first run and three from the third. The refused run in between
    // adds none.
    EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 6);
}

TEST_F(RunMarker, BlankMarkerIsUnknown) {
    // An endless marker (no line end ever) is unreadable, so blank as well.
    for (const char* content : {"", "   \r\n", "/dev/zero"}) {
        std::filesystem::remove(marker());
        if (content[0] == '/')
            std::filesystem::create_symlink(content, marker());
        else
            spit(marker(), content);
        EXPECT_EXIT(
            {
                child("p", tmp);
                debtrt(0);
                std::exit(5);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(slurp(out),
                  " A previous error has been detected. Previous program was:\n"
                  " - <unknown>\n"
                  "Stop - Program terminated.\n");
    }
}

TEST_F(RunMarker, TrterrBeforeDebtrtLeavesTheMarker) {
    // No marker exists beforehand, so trterr has to write it. An error before debtrt thereby
    // blocks the next run too.
    EXPECT_EXIT(
        {
            child("early failure", tmp);
            trterr(11, "sub x");
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(marker()), " early failure\r\n");
}

TEST_F(RunMarker, MarkerThatCannotBeCreatedIsNoSuccess) {
    std::string missing = dir.file("no/such/dir");
    // Without a marker a later run could not be stopped, so this ends with code 1. The program
    // name is filled up to 80 columns, 6 + 74.
    EXPECT_EXIT(
        {
            child("prog x", missing);
            debtrt(0);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(out), "prog x" + std::string(74, ' ') + "\nCannot open erreur.tmp\nStop - Program terminated.\n");
}

TEST_F(RunMarker, ErrorLogThatCannotBeOpened) {
    std::filesystem::create_directory(log());  // a directory in its place
    // trtmsg shows its message, reports the log failure and returns; code 7 proves the return.
    EXPECT_EXIT(
        {
            child("p", tmp);
            trtmsg("hello  ");
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(slurp(out), " hello\n Error opening qrlerror.prg.           1           3\n");
}

TEST_F(RunMarker, TrtmsgAppendsOneLine) {
    spit(log(), "old\r\n");
    EXPECT_EXIT(
        {
            child("p", tmp);
            trtmsg("a message");
            trtmsg("two");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out), " a message\n two\n");
    EXPECT_EQ(slurp(log()), "old\r\n a message\r\n two\r\n");
}

TEST_F(RunMarker, ErrfatSubstitutesInItsTemplateOnly) {
    // Percent signs in the text take the values in order. A blank routine name drops the heading
    // line. The smallest int is written as -2147483647 - 1 because 2147483648 is not an int
    // literal.
    struct {
        const char* routine;
        const char* text;
        std::vector<int> values;
        const char* shown;
    } cases[] = {
        // The text keeps its own blanks at both ends.
        {"sub1", " a=% b=%! ", {7, -120}, "Fatal error in sub1 : \n a=7 b=-120! \n"},
        {"    ", "no routine", {}, "no routine\n"},
        {"r", "big %", {-2147483647 - 1}, "Fatal error in r : \nbig -2147483648\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                child("p", tmp);
                errfat(c.routine, c.text, c.values);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(slurp(out), std::string(c.shown) + "Program terminated.\nStop - Program terminated.\n") << c.text;
    }
    EXPECT_FALSE(std::filesystem::exists(log()));
    // Both calls would exit with 0, so it is the printed index, 11 and not 10, that shows which of
    // them stopped.
    EXPECT_EXIT(
        {
            child("p", tmp);
            tabovf("addpt", "points", 10, 10);  // not over: returns
            tabovf("addpt", "points", 10, 11);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out),
              "Fatal error in addpt : \nTable points overflow, index=11 > max=10\n"
              "Program terminated.\nStop - Program terminated.\n");
}

TEST_F(RunMarker, OpensqFatalModesKeepTheFileName) {
    // The percent sign would be taken for a place to fill if the name were made part of the
    // template.
    std::string name = dir.file("a%b.txt");
    // A minus before the mode makes a failed open fatal. The file does not exist, and the message
    // shows the mode without its sign.
    EXPECT_EXIT(
        {
            child("p", tmp);
            int st;
            opensq(unilib(), name, -1, st);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out), "Fatal error in opensq : \nFichier " + name +
                              " iomode= 1, err= 3\nProgram terminated.\nStop - Program terminated.\n");
    // 4 is not a mode opensq takes, and that is fatal with or without the minus.
    for (int mode : {4, -4}) {
        EXPECT_EXIT(
            {
                child("p", tmp);
                int st;
                opensq(3, name, mode, st);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(slurp(out),
                  "Fatal error in opensq(" + name + ") : \nmode=4\nProgram terminated.\nStop - Program terminated.\n");
    }
}

TEST(Clock, UnknownLocalTimeGivesNines) {
    // A zeroed tm has day 0, which no real date has, whereas zero hours, minutes and seconds alone
    // would be midnight.
    process::services().localtime = [] { return std::tm{}; };  // localtime failed
    int h = 0, mi = 0, s = 0, d = 0, mo = 0, y = 0;
    get_time(h, mi, s);
    get_date(d, mo, y);
    // The lines are built before the reset because they need the failing clock. This test runs in
    // the test process itself, so without the reset later tests would get nines as well.
    std::vector<std::string> lines = error_report_lines(11, "x");
    process::reset();
    EXPECT_EQ(std::vector<int>({h, mi, s, d, mo, y}), std::vector<int>({99, 99, 99, 99, 99, 9999}));
    EXPECT_EQ(lines[0], "99/99/9999 - 99:99:99");
}

TEST(Clock, MachineTables) {
    int v;
    get_system_type(v);
    EXPECT_EQ(v, 4);
    os_query_one(v);
    EXPECT_EQ(v, 1);
    // The array index is the machine code, so the twelve entries must stay in step with the loop
    // from 0 to 11.
    const int classes[] = {0, 1, 2, 3, 3, 3, 3, 3, 3, 0, 1, 0};
    for (int code = 0; code <= 11; ++code) {
        machine_class(code, v);
        EXPECT_EQ(v, classes[code]) << code;
    }
    const int flags[] = {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0};
    for (int code = 0; code <= 11; ++code) {
        machine_flag(code, v);
        EXPECT_EQ(v, flags[code]) << code;
    }
    int d, m, y;
    get_date(d, m, y);
    EXPECT_GE(y, 2000);
    EXPECT_TRUE(m >= 1 && m <= 12);
}
