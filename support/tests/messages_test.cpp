/*
 * Checks how message files are loaded, looked up, changed and written back. A test writes small
 * files through the fixture, loads them into a MsgTable, possibly several on top of each other,
 * and compares values, entry texts, origins and stored files. A '+' in a value stands for the
 * value it replaces, so the order of loads matters throughout. Fatal load errors are run in a
 * child process with EXPECT_EXIT, or in one test turned into an exception. The path and file
 * tables behind the getters are process-wide, so the fixture frees them after each test.
 */
#include "support/messages.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/status.h"
#include "support/tests/config_fixture.h"
#include "support/text.h"

using namespace support;

namespace {

class Messages : public config_test::EnvTest {
protected:
    // Tables this fixture has to free. Tables obtained without load() are pushed by the test
    // itself.
    std::vector<MsgTable*> tables;

    // The store mark goes back to 1 because it is global too and decides whether later program
    // entries are stored.
    void TearDown() override {
        for (MsgTable* t : tables) msg_table_free(t);
        free_path_messages();
        free_file_messages();
        set_store_mark(1);
        EnvTest::TearDown();
    }

    MsgTable* load(MsgTable* t, const std::string& name, const std::string& text) {
        write(name, text);
        MsgTable* r = load_messages(t, path(name));
        // Only a first load creates a table. Loading over t returns t itself, and recording that
        // again would free it twice.
        if (!t && r) tables.push_back(r);
        return r;
    }

    // Turns a missing value into "<null>", since a null pointer cannot be made into a std::string.
    static std::string value(MsgTable* t, const char* section, const char* key) {
        const char* v = msg_value(t, msg_section_index(t, section), key);
        return v ? v : "<null>";
    }
};

TEST_F(Messages, ReplacingValueRefersToTheOldOne) {
    MsgTable* t = load(nullptr, "first.msg", "[var]\nA = 1\nB = only first\nX+Y = x\n");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(load(t, "second.msg", "[var]\nA = +;2\nC = new\nX+Y = +y\n"), t);
    // The second file's "+;2" has its '+' replaced by the older value "1", which gives "1;2". B is
    // not mentioned there and keeps its first value.
    EXPECT_EQ(value(t, "var", "A"), "1;2");
    EXPECT_EQ(value(t, "var", "B"), "only first");
    EXPECT_EQ(value(t, "var", "X+Y"), "xy");  // a '+' of the key is no reference
    std::string origin;
    int var = msg_section_index(t, "var");
    EXPECT_EQ(msg_key_origin(origin, t, var, "A"), 0);
    EXPECT_EQ(origin, "from '" + path("second.msg") + "' line 2");

    // Storing the second file writes its own lines back, references bare.
    write("second.msg", "# comment\n[var]\nA = +;2\nC = new\nX+Y = +y\n");
    // The file on disk was just rewritten with a comment, but storing works from the table, so the
    // comment is gone afterwards. B is left out because it came from first.msg.
    EXPECT_EQ(store_messages(t, path("second.msg")), 0);
    // X+Y replaced the entry in slot 2, while C was new and went into slot 3 behind it. The order
    // therefore differs from that of the file.
    EXPECT_EQ(read("second.msg"), "[var]\nA = +;2\nX+Y = +y\nC = new\n");  // in slot order
    // Storing goes through messages.tmp in the target's directory, which must not remain.
    EXPECT_FALSE(std::filesystem::exists(path("messages.tmp")));
    EXPECT_EQ(value(t, "var", "A"), "1;2");

    // A third level refers through the second to the first.
    ASSERT_EQ(load(t, "third.msg", "[var]\nA = <+>\n"), t);
    EXPECT_EQ(value(t, "var", "A"), "<1;2>");
}

TEST_F(Messages, ValuesAndComments) {
    std::string long_name(40, 'S');
    MsgTable* t = load(nullptr, "m.msg",
                       "ignored before any section\n"
                       "[v]\n"
                       "PLUS = x++y\n"
                       "LONE = +\n"
                       "HASH = a##b #comment\n"
                       "   KEY   =    spaced value  \n"
                       "   indented plain text\n"
                       "# whole comment\n"
                       "//not a directive = 1\n"
                       "  [" +
                           long_name +
                           "] trailing\n"
                           "K=v\n");
    ASSERT_NE(t, nullptr);
    // A doubled "++" is a literal plus sign.
    EXPECT_EQ(value(t, "v", "PLUS"), "x+y");
    // A single '+' with no older value to refer to gives this marker text instead of failing.
    EXPECT_EQ(value(t, "v", "LONE"), "$(QRLNULL)");
    // "##" is a literal '#' and a single one starts a comment. The blank before the comment stays
    // in the value, whereas blanks at the end of the KEY line are dropped.
    EXPECT_EQ(value(t, "v", "HASH"), "a#b ");
    EXPECT_EQ(value(t, "v", "KEY"), "spaced value");
    EXPECT_EQ(value(t, "v", "//not a directive"), "1");
    EXPECT_EQ(value(t, "v", "NONE"), "<null>");
    int v = msg_section_index(t, "v");
    // Leading whitespace of a line is not part of its entry.
    EXPECT_STREQ(msg_text_at(t, v, 3), "KEY   =    spaced value");
    EXPECT_STREQ(msg_text_at(t, v, 4), "indented plain text");
    // The section holds six entries, 0 to 5. Plain text takes an index like any key, the
    // whole-line comment takes none.
    EXPECT_EQ(msg_text_at(t, v, 6), nullptr);
    EXPECT_EQ(msg_text_at(t, 9, 0), nullptr);
    // Section names are cut to 31 characters, so the 40 letter name is found by its first 31.
    EXPECT_EQ(msg_section_index(t, long_name.substr(0, 31)), 1);
    EXPECT_STREQ(msg_section_name(t, 1), long_name.substr(0, 31).c_str());
    EXPECT_EQ(value(t, long_name.substr(0, 31).c_str(), "K"), "v");
    EXPECT_EQ(msg_section_index(nullptr, "v"), -1);

    std::string origin;
    // Any pointer into an entry's text will do, not just its start: entry 2 is the HASH line, the
    // fifth line of the file.
    EXPECT_EQ(msg_entry_origin(origin, t, msg_text_at(t, v, 2) + 5), 0);
    EXPECT_EQ(origin, "from '" + path("m.msg") + "' line 5");
    // Text that does not belong to the table is refused, and the origin left from the call before
    // is cleared.
    EXPECT_EQ(msg_entry_origin(origin, t, "elsewhere"), -1);
    EXPECT_EQ(origin, "");
}

TEST_F(Messages, ReferencesOnlyToEntryStartsAndBounded) {
    const std::string p = path("ref.msg");
    // Rounds the path length plus its NUL up to a multiple of 4. A path of 21 characters needs 22
    // bytes and takes (21 + 1 + 3) / 4 * 4 = 24.
    const int path_room = static_cast<int>((p.size() + 1 + 3) / 4 * 4);
    // The path comes first, then the header of the first entry, then its text. This is the offset
    // of SELF's own text, so the test depends on that layout and on SELF being the first entry.
    const int first_text = path_room + static_cast<int>(sizeof(MsgEntryHeader));
    char self[64];
    // The form "+(XXXXXXXX)" names the referred entry by its offset in hexadecimal. Here SELF is
    // made to refer to itself.
    std::snprintf(self, sizeof self, "+(%08X)", first_text);
    char inside[64];
    // Two bytes into the same text: a valid position, but not the start of an entry.
    std::snprintf(inside, sizeof inside, "+(%08X)", first_text + 2);
    MsgTable* t =
        load(nullptr, "ref.msg",
             std::string("[s]\nSELF = ") + self + "\nPATH = +(00000000)\nIN = " + inside + "\nLOW = +(0000000c)\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(value(t, "s", "SELF"), std::string("$(QRLNULL)") + (self + 1));  // a loop stops at the bound
    // Offset 0 holds the file's path and not an entry. The '+' becomes the marker and the rest of
    // the reference stays as plain text, which is why the other checks append self + 1 and inside
    // + 1.
    EXPECT_EQ(value(t, "s", "PATH"), "$(QRLNULL)(00000000)");
    EXPECT_EQ(value(t, "s", "IN"), std::string("$(QRLNULL)") + (inside + 1));
    EXPECT_EQ(value(t, "s", "LOW"), "$(QRLNULL)(0000000c)");
}

TEST_F(Messages, Conditions) {
    env["SET"] = "yes";
    // Warnings have to be switched on, since the exact text on stderr is compared below.
    set_quiet(0);
    testing::internal::CaptureStderr();
    MsgTable* t = load(nullptr, "c.msg",
                       "[s]\n"
                       "/if SET\nA = bare\n/endif\n"
                       "/if (SET == yes)\nB = paren\n/else\nB = wrong\n/endif\n"
                       "/if {SET != yes}\nC = wrong\n/else\nC = else\n/endif\n"
                       "/if UNSET\nD = wrong\n/endif\n"
                       "/if UNSET == x\nE = wrong\n/endif\n"
                       "/if UNSET\n/if SET\n/bogus inside a false region\nF = wrong\n/endif\n"
                       "/else\nF = after\n/endif\n");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(value(t, "s", "A"), "bare");
    EXPECT_EQ(value(t, "s", "B"), "paren");
    EXPECT_EQ(value(t, "s", "C"), "else");
    EXPECT_EQ(value(t, "s", "D"), "<null>");
    EXPECT_EQ(value(t, "s", "E"), "<null>");
    // Inside the false region the nested /if is still counted, so its /endif does not close the
    // outer one and /else belongs to /if UNSET. The unknown /bogus is skipped there without an
    // error.
    EXPECT_EQ(value(t, "s", "F"), "after");
    // Only the comparison form warns about the undefined variable.
    EXPECT_EQ(err, "load_messages: file '" + path("c.msg") + "' line 18, unknown variable : /if UNSET == x\n\n");
}

TEST_F(Messages, NestingLimit) {
    env["T"] = "1";
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += "/if T\n";
    seven += "A = deep\n";
    for (int i = 0; i < 7; ++i) seven += "/endif\n";
    MsgTable* t = load(nullptr, "seven.msg", "[s]\n" + seven);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(value(t, "s", "A"), "deep");
    EXPECT_EXIT(load(nullptr, "eight.msg", "[s]\n/if T\n" + seven + "/endif\n"), testing::ExitedWithCode(255),
                "load_messages: file '.*eight.msg', line 9 : too many nested conditions: /if T");
}

TEST_F(Messages, LoadErrorsAreFatal) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[s]\n/else\n", "line 2 : '/else' without '/if'"},
        {"[s]\n/endif\n", "line 2 : '/endif' without '/if'"},
        {"[s]\n/include x\n", "line 2 : Unknown keyword : '/include x'"},
        {"[s]\n/if T\nA = 1\n", "line -1 : '/if' without '/endif' at end of file."},
        {"[s]\n/if NOPE\nA = 1\n", "line 3 : '/if' without '/endif'"},
        {"[s]\n/if T <> 1\n/endif\n", "line 2 : invalid condition: /if T <> 1"},
    };
    // T has to be defined before the loop, as the cases use it as the true condition and NOPE as
    // the undefined one.
    env["T"] = "1";
    for (const Case& c : cases) {
        EXPECT_EXIT(load(nullptr, "bad.msg", c.text), testing::ExitedWithCode(255),
                    std::string("load_messages: file '.*bad.msg', ") + c.message)
            << c.text;
    }
    // The older revision prints the line number without a blank before the colon.
    select_revision(Revision::passlink32);
    EXPECT_EXIT(load(nullptr, "bad.msg", "[s]\n/else\n"), testing::ExitedWithCode(255),
                "load_messages: file '.*bad.msg', line 2: '/else' without '/if'");
    select_revision(Revision::passlink33);
    // A directory in the place of a message file reads nothing: it is a
    // file that cannot be opened, for a first load and for one over a table.
    mkdir("dir.msg");
    EXPECT_EXIT(load_messages(nullptr, path("dir.msg")), testing::ExitedWithCode(255),
                "load_messages: file '.*dir.msg', line 0 : Error opening file - currently used\\?");
    MsgTable* t = load(nullptr, "a.msg", "[s]\nA = 1\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EXIT(load_messages(t, path("dir.msg")), testing::ExitedWithCode(255), "Error opening file - currently used");
    // A read that fails part-way is a failed load, not the end of the file.
    EXPECT_EXIT(load_messages(nullptr, "/proc/self/mem"), testing::ExitedWithCode(255),
                "load_messages: file '/proc/self/mem', line 0 : Error loading file.");
}

// A stop that unwinds (an exit replaced by one that throws) finds the file
// closed and no table left in load.
TEST_F(Messages, LoadErrorCaughtLeavesNothingOpen) {
    struct Stopped {};
    // The loader does not expect exit to return. Throwing leaves it in the middle of its work, as
    // exit would, but keeps this process alive to look at what remains.
    process::services().exit = [](int) { throw Stopped{}; };
    // Counts the open descriptors below 1024: F_GETFD fails on a number that is not open. Equal
    // counts before and after show that the message file was closed.
    auto descriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    const int before = descriptors();
    // One error raised in the middle of the file and two found only at its end, with a true and a
    // false condition left open.
    for (const char* text : {"[s]\n/endif\n", "[s]\nA = 1\n/if T\n", "[s]\n/if NOPE\nA = 1\n"}) {
        write("bad.msg", text);
        EXPECT_THROW(load_messages(nullptr, path("bad.msg")), Stopped) << text;
        EXPECT_EQ(msg_table_in_load(), nullptr) << text;
        EXPECT_EQ(descriptors(), before) << text;
    }
    MsgTable* t = load(nullptr, "a.msg", "[s]\nA = 1\n");
    write("bad.msg", "[s]\n/else\n");
    EXPECT_THROW(load_messages(t, path("bad.msg")), Stopped);
    // A failed load over an existing table leaves the values loaded earlier readable.
    EXPECT_EQ(value(t, "s", "A"), "1");
    EXPECT_EQ(descriptors(), before);
    // Removes the throwing exit, which would otherwise still be in place while TearDown runs.
    process::reset();
}

TEST_F(Messages, PlainLinesOnlyInFirstLoads) {
    MsgTable* t = load(nullptr, "a.msg", "[s]\nplain text\n");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(msg_text_at(t, 0, 0), "plain text");
    // A plain line has no key that could be matched against the existing table, so only a first
    // load accepts it.
    EXPECT_EXIT(load(t, "b.msg", "[s]\nplain again\n"), testing::ExitedWithCode(255),
                "load_messages: file '.*b.msg', line 0 : Error loading file.");
    // A missing file changes nothing.
    EXPECT_EQ(load_messages(nullptr, path("missing.msg")), nullptr);
    // A missing file hands back the table that was passed in, null or not, whereas a directory in
    // its place is fatal.
    EXPECT_EQ(load_messages(t, path("missing.msg")), t);
}

TEST_F(Messages, LongLinesAreReadInPieces) {
    std::string long_line = "A = " + std::string(300, 'x');
    MsgTable* t = load(nullptr, "l.msg", "[s]\n" + long_line + "\nB = after\n");
    ASSERT_NE(t, nullptr);
    // The line has 4 + 300 = 304 characters and a piece holds 254 of them: "A = " and 250 letters.
    // The other 50 have no '=' and become a plain entry of their own.
    EXPECT_EQ(value(t, "s", "A"), std::string(250, 'x'));
    EXPECT_STREQ(msg_text_at(t, 0, 1), std::string(50, 'x').c_str());
    std::string origin;
    msg_key_origin(origin, t, 0, "B");
    EXPECT_EQ(origin, "from '" + path("l.msg") + "' line 4");
}

TEST_F(Messages, ProgramChangesAndStores) {
    MsgTable* t = load(nullptr, "p.msg", "[s]\nA = 1\nB = 2\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(set_parameter(t, 0, "A = +0"), 0);
    // The '+' refers to the loaded value "1", and with the 0 behind it the result is "10".
    EXPECT_EQ(value(t, "s", "A"), "10");
    EXPECT_EQ(set_parameter(t, 0, "no equals"), -1);
    EXPECT_EQ(set_parameter(t, 5, "X = 1"), -1);
    // Returns the mark that was set before. Entries made while it is 0 can be read like others but
    // are left out by store_messages.
    int mark = set_store_mark(0);
    EXPECT_EQ(mark, 1);
    EXPECT_EQ(set_parameter(t, 0, "HIDDEN = 1"), 0);
    set_store_mark(1);
    EXPECT_EQ(set_parameter(t, 0, "NEW = 3"), 0);
    // Only the key counts for a removal; the text from '=' on is ignored.
    EXPECT_EQ(remove_parameter(t, 0, "B = whatever"), 0);
    EXPECT_EQ(value(t, "s", "B"), "<null>");
    // The removed entry's slot stays, as an empty text, so the indexes behind it do not shift.
    EXPECT_STREQ(msg_text_at(t, 0, 1), "");
    EXPECT_EQ(remove_parameter(t, 0, "Q"), -2);
    EXPECT_EQ(remove_parameter(t, 3, "Q"), -1);
    // Slots 0 to 3 are in use (A, B, HIDDEN, NEW), so writing slot 6 fills 4 and 5 with a
    // placeholder text.
    EXPECT_EQ(msg_set_text_at(t, 0, 6, "six"), 0);
    EXPECT_STREQ(msg_text_at(t, 0, 5), "undefined message");
    EXPECT_STREQ(msg_text_at(t, 0, 6), "six");

    // Program entries are stored when marked, references bare; removed and
    // unmarked ones are left out.
    EXPECT_EQ(store_messages(t, path("p.msg")), 0);
    EXPECT_EQ(read("p.msg"), "[s]\nA = +0\nNEW = 3\nundefined message\nundefined message\nsix\n");
    std::string origin;
    msg_key_origin(origin, t, 0, "NEW");
    // Storing gives program entries an origin: NEW is now the third line of the written p.msg.
    EXPECT_EQ(origin, "from '" + path("p.msg") + "' line 3");
    // Storing all ignores both the mark and the removal, so HIDDEN appears and B comes back with
    // its loaded value.
    EXPECT_EQ(store_all_messages(t, path("all.msg")), 0);
    EXPECT_EQ(read("all.msg"), "[s]\nA = +0\nB = 2\nHIDDEN = 1\nNEW = 3\nundefined message\nundefined message\nsix\n");
    EXPECT_EXIT(store_messages(t, path("nodir/p.msg")), testing::ExitedWithCode(255),
                "Store messages : error opening file '.*nodir/messages.tmp'");
}

TEST_F(Messages, PathAndFileTablesAndGetters) {
    mkdir("d1");
    mkdir("d2");
    write("d1/app.msg", "[m]\nHELLO = one\n");
    write("d2/app.msg", "[m]\nHELLO = two\nONLY2 = +x\n");
    // Directories may be separated by ';' or, as used further down, by a blank, and a trailing
    // slash is accepted.
    env["LIST"] = path("d1") + ";" + path("d2") + "/";
    int status = 99;
    floadmsgpath("app.msg", "$LIST", status);
    EXPECT_EQ(status, OK);
    // The directory named first wins when both files define the same key.
    EXPECT_STREQ(message_lookup("m", "HELLO"), "one");
    EXPECT_STREQ(message_lookup("m", "ONLY2"), "$(QRLNULL)x");
    char buf[8];
    fgetmsg("m", "HELLO", buf, sizeof buf, status);
    EXPECT_EQ(status, OK);
    // The buffer is filled up with blanks and not ended by a NUL: three letters and five blanks.
    // It therefore has to be compared with an explicit length.
    EXPECT_EQ(std::string(buf, sizeof buf), "one     ");
    fgetmsg("m", "ABSENT", buf, sizeof buf, status);
    EXPECT_EQ(status, ERR_UNDEF);
    char tiny[2];
    fgetmsg("m", "HELLO", tiny, sizeof tiny, status);
    EXPECT_EQ(status, ERR_TOOSMALL);

    floadmsgfile("app.msg", path("d2"), status);
    EXPECT_EQ(status, OK);
    fgetmsgi("m", 0, buf, sizeof buf, status);
    EXPECT_EQ(status, ERR_TOOSMALL);  // "HELLO = two" has 11 characters
    char wide[16];
    fgetmsgi("m", 0, wide, sizeof wide, status);
    EXPECT_EQ(std::string(trim_blanks(std::string_view(wide, sizeof wide))), "HELLO = two");
    fgetmsgi("m", 7, wide, sizeof wide, status);
    EXPECT_EQ(status, ERR_UNDEF);
    // This table is separate from the path table, where HELLO is still "one".
    EXPECT_STREQ(file_message_lookup("m", "HELLO"), "two");
    floadmsgfile("absent.msg", path("d2"), status);
    EXPECT_EQ(status, ERR_READ);

    MsgTable* none = load_path_list(nullptr, path("d1") + " " + path("d2"), "zzz.msg");
    // Unlike load_messages, which returns null for a missing file, this one always hands over a
    // table here, and the test has to free it.
    ASSERT_NE(none, nullptr);  // nothing loaded: an empty table
    tables.push_back(none);
    EXPECT_EQ(msg_section_index(none, "m"), -1);

    // A list that does not fit its 384 characters, or does not expand,
    // loads nothing.
    const std::string too_long = path("d1") + " " + std::string(400, 'x');
    // The long list begins with a directory that does hold app.msg, so the missing section shows
    // that the whole list was dropped and not just its end.
    for (const std::string& list : {too_long, std::string("$(LIST")}) {
        MsgTable* t = load_path_list(nullptr, list, "app.msg");
        ASSERT_NE(t, nullptr);
        tables.push_back(t);
        EXPECT_EQ(msg_section_index(t, "m"), -1) << list.size();
    }
}

TEST_F(Messages, UnescapeNewlines) {
    char text[] = "a\\nb\\\\nc\\";
    unescape_newlines(text);
    // Of the doubled backslash the first is kept, and the second forms a newline with the 'n'
    // behind it, so doubling does not protect it. A backslash at the end stays. The text can only
    // get shorter, so it is changed in place.
    EXPECT_STREQ(text, "a\nb\\\nc\\");
    MsgTable* t = load(nullptr, "n.msg", "[s]\nA = x\\ny\n");
    msg_unescape_table(t);
    EXPECT_EQ(value(t, "s", "A"), "x\ny");
}

}  // namespace
