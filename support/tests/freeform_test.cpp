/*
 * Reads free-form values from text lines into typed items, writes values back as laid-out lines,
 * and runs both through text files on disk. A read takes its items in order and reports one
 * status, so the tests check the status together with the variables, which may have been filled in
 * part. A FreeLine gathers fields and breaks them into lines, which write_free passes to an open
 * TextFile. Expected strings are compared blank for blank.
 */
#include <gtest/gtest.h>

#include "support/freeform.h"
#include "support/status.h"
#include "tmpdir.h"

using namespace support;
using support_test::slurp;
using support_test::spit;
using support_test::TempDir;

// The starting values are distinct so that an untouched item shows. In "2*,3" the repeat count has
// no value, so two items are skipped: 7 and 8 stay and only the third becomes 3. A slash ends the
// read and leaves the remaining items as they were.
TEST(FreeRead, NullsRepeatsAndSlash) {
    struct {
        const char* text;
        std::vector<int> before, after;
        int status;
    } cases[] = {
        {"1,,3\n", {7, 8, 9}, {1, 8, 3}, OK},
        {"2*5\n", {0, 0}, {5, 5}, OK},
        {"4/\n", {7, 8, 9}, {4, 8, 9}, OK},
        {"4 /5 6\n", {7, 8, 9}, {4, 8, 9}, OK},
        {",2\n", {7, 8}, {7, 2}, OK},
        {"1, ,3\n", {7, 8, 9}, {1, 8, 3}, OK},
        {"2*,3\n", {7, 8, 9}, {7, 8, 3}, OK},
        {"2* 3\n", {7, 8, 9}, {7, 8, 3}, OK},
        {"1 , 2\t3\n", {0, 0, 0}, {1, 2, 3}, OK},
        {"1\n\n  2\r\n3 4\n5\n", {0, 0, 0}, {1, 2, 3}, OK},  // several lines, blank one
        {"3*1\n", {0, 0}, {1, 1}, OK},                       // extra copies are dropped
        {"-12 +3\n", {0, 0}, {-12, 3}, OK},
        {"1 2\n", {0, 0, 9}, {1, 2, 9}, ERR_EOF},
        {"0*5\n", {7}, {7}, ERR_SYNTAX},
        {"2*3*4\n", {7, 8}, {7, 8}, ERR_SYNTAX},
        {"1.5\n", {7}, {7}, ERR_SYNTAX},
        {"'1'\n", {7}, {7}, ERR_SYNTAX},
        {"99999999999\n", {7}, {7}, ERR_SYNTAX},
    };
    for (const auto& c : cases) {
        StringLines src(c.text);
        std::vector<std::int32_t> v(c.before.begin(), c.before.end());
        std::vector<FreeItem> items;
        for (auto& x : v) items.push_back(item(x));
        EXPECT_EQ(free_read(src, items.data(), items.size()), c.status) << c.text;
        // Values are compared after failures too: "1 2" with three items stores 1 and 2, keeps the
        // 9 and then reports ERR_EOF.
        EXPECT_EQ(std::vector<int>(v.begin(), v.end()), c.after) << c.text;
    }
}

TEST(FreeRead, EveryReadStartsOnANewLine) {
    StringLines src("1 2 3\n4 5 6\n");
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(free_read(src, {item(a)}), OK);
    // The first read took only the 1; the unread "2 3" is dropped with its line, so b gets 4.
    ASSERT_EQ(free_read(src, {item(b)}), OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(free_read(src, {item(a)}), ERR_EOF);
}

TEST(FreeRead, RealsAndTexts) {
    // D serves as an exponent letter like E. The read stops once z has its 3, so the incomplete
    // "1E" behind it does no harm.
    StringLines src("1.5D2, -.25e-1 3 1E 'a, b' \"it\"\"s\" plain/x\n");
    float x = 0, y = 0;
    double z = 0;
    std::string s1, s2, s3;
    EXPECT_EQ(free_read(src, {item(x), item(y), item(z)}), OK);
    EXPECT_EQ(x, 150.0f);
    EXPECT_EQ(y, -0.025f);
    EXPECT_EQ(z, 3.0);

    StringLines s("'a, b' \"it\"\"s\" plain/x\n");
    char buf[6];
    EXPECT_EQ(free_read(s, {item(s1), item(s2), item(buf, sizeof buf)}), OK);
    EXPECT_EQ(s1, "a, b");
    EXPECT_EQ(s2, "it\"s");
    // The slash ends the text after five characters; the sixth is a padding blank and no
    // terminator is stored, hence the explicit length.
    EXPECT_EQ(std::string(buf, 6), "plain ");

    struct {
        const char* text;
        bool ok;
        double value;
    } reals[] = {{"1.25D-2", true, 0.0125}, {"+.5", true, 0.5},  {"7.", true, 7.0}, {"2E", false, 0}, {"E5", false, 0},
                 {"1.2.3", false, 0},       {"1E2.5", false, 0}, {"-", false, 0},   {".", false, 0}};
    for (const auto& r : reals) {
        double v = -1;
        // Digits are needed before the exponent and after its letter, so "E5" and "2E" fail while
        // "7." and "+.5" pass.
        EXPECT_EQ(parse_free_double(r.text, v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_DOUBLE_EQ(v, r.value) << r.text;
        }
    }
}

TEST(FreeWrite, FieldsAndLineBreaks) {
    EXPECT_EQ(FreeLine().i(5).lines(), std::vector<std::string>{"           5"});
    EXPECT_EQ(FreeLine().i(1).i(-2).lines(), std::vector<std::string>{"           1          -2"});
    EXPECT_EQ(FreeLine().r(1.5f).r(0.5f).lines(), std::vector<std::string>{"        1.500000    5.000000E-01"});
    EXPECT_EQ(FreeLine().text("ab").l(true).d(1.5).lines(), std::vector<std::string>{" abT        1.500000000000000"});
    // Right after a text an integer takes 11 characters, without the separating blank that makes
    // it 12 elsewhere; the one blank before its field is the text's own.
    EXPECT_EQ(FreeLine().text("Error opening qrlerror.prg. ").i(1).i(3).lines(),
              std::vector<std::string>{" Error opening qrlerror.prg.           1           3"});
    // Six integers of 12 characters fill 72; the seventh goes to a new line.
    auto l = FreeLine().i(1).i(2).i(3).i(4).i(5).i(6).i(7).lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].size(), 72u);
    EXPECT_EQ(l[1], "           7");
    // A number that ends at column 79 stays on the line; one more goes on.
    auto fit = FreeLine().text(std::string(67, 'x')).i(5).lines();
    ASSERT_EQ(fit.size(), 1u);
    // The leading blank, 67 letters and 11 for the number make 79; one letter more would make 80.
    EXPECT_EQ(fit[0].size(), 79u);
    auto over = FreeLine().text(std::string(68, 'x')).i(5).lines();
    EXPECT_EQ(over, (std::vector<std::string>{" " + std::string(68, 'x'), "           5"}));
    // A long text continues on the next line.
    auto t = FreeLine().text(std::string(100, 'x')).lines();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], " " + std::string(78, 'x'));
    EXPECT_EQ(t[1], " " + std::string(22, 'x'));
}

TEST(TextFile, LinesEndWithCrLfAndAppendFollowsLastLine) {
    TempDir t;
    std::string name = t.file("f.txt");
    TextFile f;
    ASSERT_EQ(f.open(name, TextOpen::write_new), OK);
    EXPECT_EQ(f.write_line("one"), OK);
    EXPECT_EQ(write_free(f, FreeLine().i(2)), OK);
    f.close();
    EXPECT_EQ(slurp(name), "one\r\n           2\r\n");

    spit(name, "a\nb");  // last line without its end
    // The unfinished "b" must be ended before "c" is added, or the two would join; the bare line
    // feed after "a" is kept.
    ASSERT_EQ(f.open(name, TextOpen::append), OK);
    EXPECT_EQ(f.write_line("c"), OK);
    f.close();
    EXPECT_EQ(slurp(name), "a\nb\r\nc\r\n");

    ASSERT_EQ(f.open(name, TextOpen::read_old), OK);
    std::string line;
    std::vector<std::string> got;
    while (f.read_line(line) == OK) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(f.rewind(), OK);
    std::string first;
    EXPECT_EQ(free_read(f, {item(first)}), OK);
    EXPECT_EQ(first, "a");
    f.close();
    EXPECT_EQ(f.open(t.file("missing"), TextOpen::read_old), ERR_NOFILE);

    // Two processes appending to one log at once keep both their lines.
    for (bool exists : {true, false}) {
        std::string log = t.file(exists ? "log.txt" : "new.txt");
        if (exists) spit(log, "old\r\n");
        TextFile a, b;
        ASSERT_EQ(a.open(log, TextOpen::append), OK);
        // Both files are open before either writes, so b must add at the end as it is when it
        // writes, not as it was when it opened.
        ASSERT_EQ(b.open(log, TextOpen::append), OK);
        EXPECT_EQ(a.write_line("from a"), OK);
        EXPECT_EQ(b.write_line("from b"), OK);
        EXPECT_EQ(a.close(), OK);
        EXPECT_EQ(b.close(), OK);
        EXPECT_EQ(slurp(log), std::string(exists ? "old\r\n" : "") + "from a\r\nfrom b\r\n");
    }
}
