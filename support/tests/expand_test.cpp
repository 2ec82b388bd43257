/*
 * Checks the expansion of $NAME and ?NAME references in blank-padded, NUL-terminated and
 * std::string buffers. Variables come from the fixture's fake environment, and a value that holds
 * references is expanded in turn. The path forms also turn backslashes into slashes and drop
 * doubled slashes and inner "." steps. An undefined name is replaced by a substitute and reported,
 * while a syntax or size error leaves the caller's text as it was.
 */
#include "support/expand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/status.h"
#include "support/tests/config_fixture.h"
#include "support/text.h"

using namespace support;

namespace {

class Expand : public config_test::EnvTest {
protected:
    // Expands text in a blank-padded buffer of len bytes; returns the text
    // left in the buffer (trailing blanks cut) and the status.
    std::pair<std::string, int> run(const std::string& text, std::size_t len, bool path = false) {
        std::vector<char> buf(len);
        pad_out(buf.data(), len, text);
        // Starts at 99 so that a call that leaves the status alone is noticed.
        int status = 99;
        if (path) {
            exppath(buf.data(), status, len);
        } else {
            expchaine(buf.data(), status, len);
        }
        return {std::string(trim_blanks(std::string_view(buf.data(), len))), status};
    }
};

// A '?' name is looked up with PATH added, so ?DATA reads DATAPATH. A defined but empty variable
// expands to nothing with status OK, unlike an undefined one.
TEST_F(Expand, ReferenceForms) {
    env["QRLZONE"] = "/zone";
    env["A"] = "$B/c";
    env["B"] = "/b";
    env["DATAPATH"] = "/d1;/d2";
    env["EMPTY"] = "";
    struct Case {
        const char* in;
        const char* out;
        int status;
    } cases[] = {
        {"$QRLZONE.bak", "/zone.bak", OK},
        {"$(QRLZONE)x", "/zonex", OK},
        {"${QRLZONE}x", "/zonex", OK},
        {"a$$b??c", "a$b?c", OK},
        {"$A", "/b/c", OK},  // a value holding a reference is expanded again
        {"?DATA/f", "/d1;/d2/f", OK},
        {"?(DATA)", "/d1;/d2", OK},
        {"?{DATA}x", "/d1;/d2x", OK},
        {"[$EMPTY/]", "[/]", OK},
        {"$QRLZONE]", "Undefined_QRLZONE]", ERR_UNDEF},  // only the listed characters end a name
        {"$NOPE/x", "Undefined_NOPE/x", ERR_UNDEF},
        {"?NOPE", "Undefined_NOPE", ERR_UNDEF},
        {"$(QRLZONE", "$(QRLZONE", ERR_SYNTAX},  // buffer left as it was
        {"?{DATA", "?{DATA", ERR_SYNTAX},
    };
    for (const Case& c : cases) {
        auto [out, status] = run(c.in, 64);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(status, c.status) << c.in;
    }
}

TEST_F(Expand, QrlnullSubstitute) {
    // A '$' in QRLNULL stands for the undefined name; without one, the text is used unchanged. The
    // status stays ERR_UNDEF either way.
    env["QRLNULL"] = "<$>";
    EXPECT_EQ(run("$NOPE/x", 64), std::make_pair(std::string("<NOPE>/x"), int(ERR_UNDEF)));
    env["QRLNULL"] = "none";
    EXPECT_EQ(run("a$NOPE", 64), std::make_pair(std::string("anone"), int(ERR_UNDEF)));
}

// P and Q grow the text by one x in each round ($P, $Q, x$P, x$Q, xx$P), so expansion must be
// stopped by a limit, not by a repeated text. The original text is then put back.
TEST_F(Expand, SelfReferenceEndsWithSyntaxStatus) {
    env["A"] = "$A";
    env["P"] = "$Q";
    env["Q"] = "x$P";
    env["QRLNULL"] = "$$";  // a substitute that refers to itself again
    for (const char* text : {"$A", "$P", "$NOPE"}) {
        auto [out, status] = run(text, 384);
        EXPECT_EQ(status, ERR_SYNTAX) << text;
        EXPECT_EQ(out, text);
    }
}

// One character of the buffer must stay free: nine fit in ten, ten do not, even when the text
// holds no reference.
TEST_F(Expand, BufferRoom) {
    env["V9"] = "123456789";
    env["V10"] = "1234567890";
    EXPECT_EQ(run("$V9", 10), std::make_pair(std::string("123456789"), int(OK)));
    EXPECT_EQ(run("$V10", 10), std::make_pair(std::string("$V10"), int(ERR_TOOSMALL)));
    EXPECT_EQ(run("123456789$$", 10).second, ERR_TOOSMALL);
    EXPECT_EQ(run("1234567890", 10).second, ERR_TOOSMALL);
}

TEST_F(Expand, UndefinedWarnsWhenNotQuiet) {
    set_quiet(0);
    testing::internal::CaptureStderr();
    run("$NOPE", 32);
    run("?NOPE", 32);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Undefined variable : '$NOPE'\nUndefined path : '?NOPE'\n");
}

// Only "." steps between slashes go: a leading "./", a ".." and a closing slash are kept.
// Backslashes brought in by a variable's value are converted too.
TEST_F(Expand, PathNormalisation) {
    env["X"] = "C:\\x";
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:/x//y/./z", "C:/x/y/z"},
        {"$X\\\\y\\.\\z", "C:/x/y/z"},
        {"a/../b", "a/../b"},
        {"a/././b/", "a/b/"},
        {"./a", "./a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.in, 64, true), std::make_pair(std::string(c.out), int(OK))) << c.in;
    }
}

TEST_F(Expand, NulTerminatedAndSeparateResultForms) {
    env["Z"] = "/zone";
    char text[32] = "$Z//a.dat";
    EXPECT_EQ(exppath_c(text, sizeof text), OK);
    EXPECT_STREQ(text, "/zone/a.dat");

    char small[6] = "$Z/a";
    EXPECT_EQ(expchaine_c(small, sizeof small), ERR_TOOSMALL);  // "/zone/a" is 7
    EXPECT_STREQ(small, "$Z/a");
    // Here the text itself has 4 characters in a buffer of 5, so it is refused before any
    // expansion, with ERR_TOOLONG instead of ERR_TOOSMALL.
    char exact[5] = "abcd";  // size - 1 characters: refused by the path form
    EXPECT_EQ(exppath_c(exact, sizeof exact), ERR_TOOLONG);

    std::string s = "$Z/./b";
    EXPECT_EQ(exppath_c(s, 128), OK);
    EXPECT_EQ(s, "/zone/b");

    char res[12];
    int status = 0;
    // The blanks at the end of the input are dropped first; the 7 characters of the result are
    // then padded to 12.
    fexppath("$Z/x    ", res, sizeof res, status);
    EXPECT_EQ(status, OK);
    EXPECT_EQ(std::string(res, sizeof res), "/zone/x     ");
    fexpchaine("0123456789abc", res, sizeof res, status);
    EXPECT_EQ(status, ERR_TOOSMALL);
}

TEST_F(Expand, HighBytesCutOnlyInOlderRevisions) {
    env["Z"] = "/z";
    std::string text = "$Z/a\xE9";
    EXPECT_EQ(run(text, 32).first, "/z/a\xE9");
    // The revision is global; TearDown selects the default one again for the next test.
    select_revision(Revision::drapeline);
    EXPECT_EQ(run(text, 32).first, "/z/a");
}

TEST_F(Expand, WfbdelDeletesTheExpandedName) {
    env["W"] = dir;
    write("Gone.TMP", "x");
    int status = 99;
    wfbdel("$W/gone.tmp", status);  // letter case ignored as for every existing file
    EXPECT_EQ(status, OK);
    EXPECT_FALSE(std::filesystem::exists(path("Gone.TMP")));
    wfbdel("$W/gone.tmp", status);
    EXPECT_EQ(status, ERR_NOFILE);

    // Through a path list: the file is found along the list and deleted.
    mkdir("d1");
    mkdir("d2");
    write("d2/f.dat", "x");
    env["LPATH"] = path("d1") + "," + path("d2");
    // The file is absent from d1, the first directory of LPATH, so the search has to go on to d2.
    wfbdel("?L/f.dat", status);
    EXPECT_EQ(status, OK);
    EXPECT_FALSE(std::filesystem::exists(path("d2/f.dat")));
}

}  // namespace
