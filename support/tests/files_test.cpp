/*
 * Exercises file name expansion, searches that ignore case, directory listings, wildcard matching,
 * directory creation, moves and tool path names against real files in a test directory. Tests set
 * variables in env and create files first, then compare the returned name and status. The selected
 * revision and the working directory outlive a single call, so tests that change them choose the
 * revision before each dependent call and go back to the old directory afterwards.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/status.h"
#include "support/tests/config_fixture.h"
#include "support/text.h"
#include "support/toolpath_names.h"

using namespace support;

namespace {

class Files : public config_test::EnvTest {
protected:
    // Calls fexpname with a buffer of exactly len characters and no room added for a terminator,
    // then trims the blanks that pad the result. Status starts at 99 so that a call that never
    // sets it shows up.
    std::pair<std::string, int> expname(const std::string& name, std::size_t len = 200) {
        std::vector<char> buf(len);
        int status = 99;
        fexpname(name, buf.data(), len, status);
        return {std::string(trim_blanks(std::string_view(buf.data(), len))), status};
    }

    std::vector<std::string> listing(const std::string& pattern) {
        std::vector<std::string> out;
        Listing* l = dir_list(pattern);
        while (const char* n = dir_list_next(l)) out.emplace_back(n);
        // Counting after the walk shows that the count is the total, not what is left. A pattern
        // with no match must still give a listing that counts 0, because a null one counts -1 and
        // would fail here.
        EXPECT_EQ(dir_list_count(l), static_cast<int>(out.size()));
        dir_list_free(l);
        return out;
    }
};

// ?DATA is looked up in DATAPATH, a list split at semicolons with blanks around entries ignored.
// Directories are tried in order; when none holds the file, the name built from the first one
// comes back with ERR_NOFILE.
TEST_F(Files, FexpnameSearchesPathList) {
    mkdir("d1");
    mkdir("d2/sub");
    env["DATAPATH"] = path("d1") + "; " + path("d2");
    EXPECT_EQ(expname("?DATA/sub/file.dat"), std::make_pair(path("d1") + "/sub/file.dat", int(ERR_NOFILE)));
    write("d2/sub/file.dat", "x");
    EXPECT_EQ(expname("?DATA/sub/file.dat"), std::make_pair(path("d2") + "/sub/file.dat", int(OK)));
    write("d1/sub/FILE.DAT", "x");  // found ignoring case, first directory first
    // The result keeps the spelling asked for, file.dat, although the disk holds FILE.DAT, and the
    // backslashes come back as slashes.
    EXPECT_EQ(expname("?DATA\\sub\\file.dat"), std::make_pair(path("d1") + "/sub/file.dat", int(OK)));
    // Two different limits: ERR_TOOSMALL means the result does not fit the caller's buffer,
    // ERR_TOOLONG that the name passed in is itself too long.
    EXPECT_EQ(expname("?DATA/sub/file.dat", 10).second, ERR_TOOSMALL);
    EXPECT_EQ(expname(std::string(400, 'a')).second, ERR_TOOLONG);
}

TEST_F(Files, FexpnameWithoutList) {
    env["Z"] = dir;
    write("Part.BAS", "x");
    EXPECT_EQ(expname("$Z//part.bas"), std::make_pair(dir + "/part.bas", int(OK)));
    EXPECT_EQ(expname("$Z/other.bas"), std::make_pair(dir + "/other.bas", int(ERR_NOFILE)));
    // An unclosed parenthesis hands the name back unexpanded.
    EXPECT_EQ(expname("$(Z"), std::make_pair(std::string("$(Z"), int(ERR_SYNTAX)));

    char text[128];
    std::snprintf(text, sizeof text, "%s", "$Z/PART.bas");
    // Expands in place and does not look at the disk: PART.bas is accepted with its case
    // unchanged, although the file is called Part.BAS.
    EXPECT_EQ(expand_file_name(text, sizeof text), OK);
    EXPECT_EQ(std::string(text), dir + "/PART.bas");
    std::snprintf(text, sizeof text, "%s", "$Z/a??b");
    EXPECT_EQ(expand_file_name(text, sizeof text), ERR_UNRESOLVED);
}

// Trailing blanks are not part of the name. A name without wildcards must match in full, so
// outil1.res does not find Outil12.RES.
TEST_F(Files, ExistenceIgnoresCaseAndTakesWildcards) {
    env["Z"] = dir;
    write("Outil12.RES", "x");
    struct Case {
        std::string name;
        int status;
    } cases[] = {
        {"$Z/outil12.res", OK},          {"$Z/OUTIL12.res   ", OK},
        {"$Z/outil*.res", OK},           {"$Z/outil1??.res", OK},        // "??" is the escaped wildcard
        {"$Z/outil1??.dat", ERR_NOFILE}, {"$Z/outil1?.res", ERR_UNDEF},  // a bare ? is a path reference
        {"$Z/outil1.res", ERR_NOFILE},   {"$Z/" + std::string(130, 'x'), ERR_TOOSMALL},
    };
    for (const Case& c : cases) {
        int status = 99;
        fexist(c.name, status);
        EXPECT_EQ(status, c.status) << c.name;
    }
    EXPECT_TRUE(file_exists(dir + "/OUTIL12.res"));
    EXPECT_FALSE(file_exists(dir + "/missing/outil12.res"));
}

// Files are created out of order, so the expected order can only come from sorting: 'A' (65) comes
// before 'a' (97). A.RES and a.res must be two files, which needs a file system that tells case
// apart.
TEST_F(Files, ListingsInByteOrder) {
    mkdir("x");
    for (const char* n : {"b.res", "A.RES", "c.dat", "a.res"}) write(std::string("x/") + n, "");
    std::string x = path("x");
    EXPECT_EQ(listing(x + "/*.res"), (std::vector<std::string>{x + "/A.RES", x + "/a.res", x + "/b.res"}));
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // A pattern without a directory gives bare names. The working directory belongs to the whole
    // process, so it is put back before the test goes on.
    ASSERT_EQ(::chdir(x.c_str()), 0);
    EXPECT_EQ(listing("*.res"), (std::vector<std::string>{"A.RES", "a.res", "b.res"}));
    EXPECT_EQ(current_dir_name(), "x");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(listing("   ").empty());
    EXPECT_TRUE(listing(path("none") + "/*").empty());
    EXPECT_EQ(dir_list_count(nullptr), -1);
    EXPECT_EQ(dir_list_free(nullptr), -1);
}

TEST_F(Files, ListingHandles) {
    write("one.txt", "");
    write("two.txt", "");
    env["Z"] = dir;
    ListHandle h = 0;
    int status = 99;
    flistopen(h, "$Z/*.txt", status);
    ASSERT_EQ(status, OK);
    int count = 0;
    flistcount(h, count, status);
    EXPECT_EQ(count, 2);
    char small[4];
    // A buffer that is too small is filled with blanks, and the entry is used up all the same:
    // one.txt is lost and the next call gives two.txt.
    flistnext(h, small, sizeof small, status);
    EXPECT_EQ(status, ERR_TOOSMALL);
    EXPECT_EQ(std::string(small, 4), "    ");
    char name[200];
    flistnext(h, name, sizeof name, status);
    EXPECT_EQ(status, OK);
    EXPECT_EQ(std::string(trim_blanks(std::string_view(name, sizeof name))), dir + "/two.txt");
    // Reading past the last name closes the listing and sets the handle to 0, which is why the
    // flistclose that follows reports ERR_NOTOPEN.
    flistnext(h, name, sizeof name, status);
    EXPECT_EQ(status, ERR_NOTOPEN);
    EXPECT_EQ(h, 0);
    flistclose(h, status);
    EXPECT_EQ(status, ERR_NOTOPEN);
    ListHandle bogus = 12345;
    flistcount(bogus, count, status);
    EXPECT_EQ(status, ERR_NOTOPEN);
}

// Each row holds the answer under two revisions. In the early form '#' matches the digits 123 but
// not an empty run, and "##" matches a '#' itself. For "*ab" on "aab" the star must give up its
// first try at 'a' and take one more character, which the early form does not do.
TEST_F(Files, WildcardMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool exact;
        bool newest;
        bool early;
    } cases[] = {
        {"*.res", "outil.RES", false, true, true},
        {"*.res", "outil.RES", true, false, true},  // the early form always ignores case
        {"a*b*c", "aXbYbZc", false, true, true},
        {"*ab", "aab", false, true, false},  // needs backtracking
        {"a?c", "abc", false, true, true},
        {"a*", "a", false, true, false},  // the early '*' needs one more character
        {"f#.dat", "f123.dat", false, false, true},
        {"f##.dat", "f#.dat", false, false, true},
        {"f#.dat", "f.dat", false, false, false},
        {"abc", "ab", false, false, false},
        {"ab", "abc", false, false, false},
    };
    for (const Case& c : cases) {
        select_revision(Revision::passlink33);
        EXPECT_EQ(wildcard_match(c.pattern, c.name, c.exact), c.newest) << c.pattern << " " << c.name;
        select_revision(Revision::steepscan);
        EXPECT_EQ(wildcard_match(c.pattern, c.name, c.exact), c.early) << c.pattern << " " << c.name;
    }
    // Back to the newest rules for the checks below, since the loop ends on the early ones. A null
    // pattern matches.
    select_revision(Revision::passlink33);
    EXPECT_TRUE(wildcard_match(nullptr, "x", false));
    // Many stars against a long name stay fast.
    std::string name(5000, 'a');
    // The name has no 'b', so the match must fail. A matcher that retried every star in turn would
    // go through the ways to place seven a's among 5000, and the test would seem to hang.
    EXPECT_FALSE(wildcard_match("*a*a*a*a*a*a*a*b", name.c_str(), false));
}

TEST_F(Files, Directories) {
    mkdir("a");
    // Only b and c are missing; either separator, single or doubled, divides the levels.
    EXPECT_EQ(make_path(path("a\\b//c")), 0);
    EXPECT_TRUE(is_directory(path("a/b/c")));
    EXPECT_TRUE(is_directory(path("a\\b")));
    EXPECT_EQ(make_path(path("a/b/c")), 0);  // already there
    write("file", "x");
    // An existing regular file is an error, both as the directory to make and as a parent on the
    // way.
    EXPECT_EQ(make_directory(path("file")), -1);
    EXPECT_EQ(make_path(path("file/sub")), -1);
    EXPECT_EQ(make_directory(path("new")), 0);
    EXPECT_TRUE(is_directory_raw(path("new")));
    EXPECT_FALSE(is_directory(path("file")));
    EXPECT_EQ(normalize_separators("a\\\\b//c/"), "a/b/c/");

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(make_path("rel/x/y"), 0);  // a relative path from its first component
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(is_directory(path("rel/x/y")));
}

// An exact name wins; otherwise the first match in byte order that ignores case is taken. The
// files are added one by one so that each new one changes the answer for data.txt.
TEST_F(Files, ResolvedOpensAndMoves) {
    write("Data.TXT", "upper");
    write("data.txt2", "other");
    EXPECT_EQ(resolve_existing(path("data.txt")), path("Data.TXT"));
    write("DATA.txt", "first");  // 'D' 'A' sorts before 'D' 'a'
    EXPECT_EQ(resolve_existing(path("data.txt")), path("DATA.txt"));
    write("data.txt", "exact");
    EXPECT_EQ(resolve_existing(path("data.txt")), path("data.txt"));
    EXPECT_EQ(resolve_existing(path("nothing")), std::nullopt);
    // Three spellings exist by now and none is exactly DATA.TXT, so byte order picks DATA.txt,
    // whose content is "first".
    std::FILE* f = open_existing(path("DATA.TXT"), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 5, f), 5u);
    std::fclose(f);
    EXPECT_EQ(std::string(buf), "first");
    EXPECT_EQ(open_existing(path("nothing"), "rb"), nullptr);
    mkdir("Sub");
    write("Sub/In.dat", "in");
    // Directories on the way are matched ignoring case too, not just the last name.
    EXPECT_EQ(resolve_existing(path("sub/in.dat")), path("Sub/In.dat"));

    // A move replaces an existing target, while a missing source fails and leaves the target as it
    // was.
    EXPECT_EQ(jtmove(path("data.txt2"), path("data.txt")), 0);
    EXPECT_EQ(read("data.txt"), "other");
    EXPECT_FALSE(std::filesystem::exists(path("data.txt2")));
    EXPECT_EQ(jtmove(path("gone"), path("data.txt")), -1);
    EXPECT_EQ(read("data.txt"), "other");

    int status = 99;
    fchkname("plain.dat  ", status);
    EXPECT_EQ(status, OK);
    fchkname("dir/plain.dat", status);
    EXPECT_EQ(status, ERR_TOOSMALL);
}

// From 10000 up, the number is written as its remainder by 10000, a point, then the quotient:
// 30012 gives 12 and 3, so "12.3". Smaller numbers are written plainly and 0 gives no text.
TEST_F(Files, ToolPathNames) {
    struct Num {
        int n;
        const char* text;
    } nums[] = {{0, ""},
                {9, "9"},
                {9999, "9999"},
                {10000, "0.1"},
                {30012, "12.3"},
                {12345, "2345.1"},
                {2147483647, "3647.214748"}};
    for (const Num& c : nums) EXPECT_STREQ(crenom_numtext(c.n), c.text) << c.n;
    // The pointers are compared only after all five calls, so a single shared buffer would show
    // "5" five times.
    const char* held[5];
    for (int i = 0; i < 5; ++i) held[i] = crenom_numtext(i + 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::string(held[i]), std::to_string(i + 1));

    EXPECT_STREQ(crenom_file(12345, ".inf"), "outil2345.1.inf");
    EXPECT_STREQ(crenom_file(0, nullptr), "outil");
    // One directory ends in a slash and the other does not; both must be joined with exactly one.
    env["QRLZONE"] = "/zone/";
    env["QRLTMPDIR"] = "/t";
    EXPECT_STREQ(crenom_path(7, ".zma"), "/zone/outil7.zma");
    EXPECT_STREQ(crenom_path(0, ".par"), "/t/outil.par");

    // Reads the number back from a path: 12.3 gives 3 * 10000 + 12 = 30012. The newest revision
    // looks at the last outil in the file name alone, passlink32 at the first one anywhere in the
    // path, so /outil3/outil9.res gives 9 or 3.
    struct Back {
        const char* path;
        int newest;
        int passlink32;
    } backs[] = {
        {"outil12.3.res", 30012, 30012}, {"/z/outil7.inf", 7, 7}, {"/outil3/outil9.res", 9, 3},
        {"/outil3/x.res", 0, 3},         {"/z/outil.par", 0, 0},  {"a/outil5x.outil6", 6, 5},
    };
    for (const Back& b : backs) {
        select_revision(Revision::passlink33);
        EXPECT_EQ(crenom_number(b.path), b.newest) << b.path;
        select_revision(Revision::passlink32);
        EXPECT_EQ(crenom_number(b.path), b.passlink32) << b.path;
    }
}

}  // namespace
