/*
 * Exercises the catalogues and the file cache on real files in a temporary zone. The tests write
 * their files through the zone fixture, point the path variables at them where needed, then call
 * the loaders and compare the blank-padded buffers they fill. The tables and the cache last as
 * long as the process, so the fixture empties them around each test; otherwise the cached files of
 * one test would count against the limit of the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "partmodel/textcat.h"
#include "support/diag.h"
#include "testing/zone_fixture.h"

using namespace partmodel;
using qrltesting::ZoneFixture;

namespace {

class TextCatTest : public ::testing::Test {
protected:
    ZoneFixture zone;
    int old_quiet = 0;
    void SetUp() override {
        old_quiet = support::set_quiet(1);
        textcat_reset_for_tests();
    }
    void TearDown() override {
        textcat_reset_for_tests();
        support::set_quiet(old_quiet);
    }
    std::string lines(int n) {
        std::string t;
        for (int i = 1; i <= n; ++i) t += "line " + std::to_string(i) + "\r\n";
        return t;
    }
};

// The string is built with the explicit size because chtext fills all 80 characters with text and
// blanks.
std::string ask(const std::string& file, int n, int& length) {
    char text[80];
    chtext(file, n, text, sizeof text, length);
    return std::string(text, sizeof text);
}

}  // namespace

TEST_F(TextCatTest, ChtextLinesAndMessages) {
    std::string f = zone.tmp_path("a.txt");
    zone.write_file(f, lines(3));
    int len = 0;
    std::string t = ask(f, 2, len);
    EXPECT_EQ(t.substr(0, 7), "line 2 ");
    EXPECT_EQ(len, 6);
    struct Case {
        int n;
        const char* expected;
    };
    const Case cases[] = {{0, "0"}, {4, "4"}};
    for (const auto& c : cases) {
        t = ask(f, c.n, len);
        // chtext cuts its message at 70 characters, so a long temporary path shortens what is seen
        // of the line number; sizing the expected text to 70 makes the same cut.
        std::string want = "No text in file \"" + f + "\" at line " + c.expected;
        want.resize(70, ' ');
        EXPECT_EQ(t.substr(0, 70), want.substr(0, 70)) << c.n;
    }
    // A missing file: "(file not found)" on the call that found it missing.
    std::string m = zone.tmp_path("m.txt");
    std::string first = ask(m, 1, len);
    std::string msg = "No text in file \"" + m + "\" at line 1";
    // The digit is the first of the 30 characters kept for the number, so 29 blanks come between
    // it and the text that follows.
    msg.resize(msg.size() - 1 + 30, ' ');
    msg += "(file not found)";
    EXPECT_EQ(first.substr(0, 70), msg.substr(0, 70));
    // The first call cached the missing file with no lines, so this one finds the entry and no
    // longer says why it is empty.
    std::string second = ask(m, 1, len);
    EXPECT_EQ(second.find("(file not found)"), std::string::npos);
}

TEST_F(TextCatTest, EleventhFileStops) {
    // None of the eleven files exists, yet each takes a cache slot: f0 to f9 fill the ten and f10
    // is refused. Exit status 3 would show that it was accepted.
    auto run = [this]() {
        int len = 0;
        for (int i = 0; i < 11; ++i) ask(zone.tmp_path("f" + std::to_string(i)), 1, len);
        std::exit(3);
    };
    // The stop's text is on the console (sent to stderr here to be matched).
    auto run_shown = [&run]() {
        // Flushed first so that output already pending does not follow the redirection. The death
        // test runs this in a child process, so the other tests keep their stdout.
        std::fflush(stdout);
        dup2(2, 1);
        run();
    };
    EXPECT_EXIT(run_shown(), ::testing::ExitedWithCode(0),
                "Fatal error in chtext \\(chtexg\\) : \n"
                "Cannot load \".*/f10\" - maximum of 10 files only\\.");
}

TEST_F(TextCatTest, LirtxtCapacity) {
    std::string f = zone.tmp_path("b.txt");
    zone.write_file(f, lines(11));
    std::vector<char> arr(20 * 20, '#');
    int count = 0, status = 0;
    lirtxt(f, arr.data(), 20, 10, count, status);
    EXPECT_EQ(status, -1);
    // The eleventh line is counted before it is found not to fit, hence 11 with only ten lines
    // stored.
    EXPECT_EQ(count, 11);
    EXPECT_EQ(std::string(arr.data() + 9 * 20, 20), "line 10             ");
    lirtxt(f, arr.data(), 20, 20, count, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 11);
    lirtxt(zone.tmp_path("none"), arr.data(), 20, 20, count, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(count, 0);
}

TEST_F(TextCatTest, CatalogueLoading) {
    std::string cat;
    for (int i = 1; i <= 3; ++i) {
        std::string line = "text " + std::to_string(i);
        line.resize(70, ' ');
        cat += line + (i == 2 ? " 4" : "  ") + "\r\n";
    }
    cat += std::string(70, 'x') + "ab\r\n";  // not a length: loading stops
    cat += "never\r\n";
    zone.write_file(zone.tmp_path("texte.fr"), cat);
    zone.set_env("TXTPATH", zone.tmp());
    zone.set_env("QRLLANG", "fr");
    litexte();
    EXPECT_EQ(tbtext.count[0], 3);
    EXPECT_EQ(tbtext.length[0][0], 6);
    EXPECT_EQ(tbtext.length[0][1], 4);
    EXPECT_EQ(std::string(catalogue_line(0, 3).substr(0, 6)), "text 3");
    int len = 0;
    char text[70];
    chtexte(2, text, sizeof text, len);
    EXPECT_EQ(std::string(text, 6), "text 2");
}

TEST_F(TextCatTest, SecondCatalogueAndConfigTexts) {
    std::string line = "second 1";
    line.resize(70, ' ');
    zone.write_file(zone.tmp_path("textg.en"), line + "  \r\n");
    zone.set_env("TXTPATH", zone.tmp());
    zone.set_env("QRLLANG", "en");
    litextg();
    EXPECT_EQ(tbtext.count[1], 1);
    // Loading the second catalogue must leave the main one unloaded.
    EXPECT_EQ(tbtext.count[0], 0);
    EXPECT_EQ(std::string(catalogue_line(1, 1).substr(0, 8)), "second 1");
    int len = 0;
    char text[70];
    chtextg(1, text, sizeof text, len);
    EXPECT_EQ(len, 8);

    // "CFG?" + the name: "CFG" then the path variable D and "/c.txt".
    ASSERT_EQ(::mkdir((zone.tmp() + "/CFGsub").c_str(), 0700), 0);
    zone.write_file(zone.tmp() + "/CFGsub/c.txt", "one\r\ntwo\r\n");
    zone.set_env("DPATH", "sub");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The expanded name is relative, so the file is found only from the zone's directory. The old
    // directory comes back before the checks on the results.
    ASSERT_EQ(::chdir(zone.tmp().c_str()), 0);
    std::vector<char> arr(4 * 10, '#');
    int count = 0, status = 0;
    lirtxcfg("D/c.txt   ", arr.data(), 10, 4, count, status);
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(arr.data() + 10, 10), "two       ");
}
