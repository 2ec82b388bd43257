// The journal's text keys ("IP", "ER") in all their forms, the delete
// family of every key, the held forms and the in-memory entries by id.
#include "support/journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/status.h"
#include "support/tests/journal_fixture.h"

namespace {

using namespace support;
using support_test::exists;
using support_test::slurp;

using JournalKeys = support_test::JournalTest;

struct TextKey {
    const char* key;
    int id;
    void (*get)(int, int&, char*, int);
    void (*fget)(int, int&, char*, int);
    void (*put)(int, int&, const char*);
    void (*fput)(int, int&, const char*, int);
    void (*del)(int, int&);
};

const TextKey kTextKeys[] = {
    {"IP", 102, journal_get_ip, journal_fget_ip, journal_put_ip, journal_fput_ip, journal_del_ip},
    {"ER", 103, journal_get_er, journal_fget_er, journal_put_er, journal_fput_er, journal_del_er},
};

TEST_F(JournalKeys, TextKeysInEveryForm) {
    for (const TextKey& k : kTextKeys) {
        SCOPED_TRACE(k.key);
        const int N = k.id;  // a journal of its own for each key
        const TextKey& other = &k == &kTextKeys[0] ? kTextKeys[1] : kTextKeys[0];
        int n = 0;
        k.put(N, n, "first text");
        EXPECT_EQ(n, 1);
        n = 0;
        k.fput(N, n, "second and cut", 6);  // the declared length is kept
        EXPECT_EQ(n, 2);
        const std::string f = slurp(path("outil" + std::to_string(N) + ".inf"));
        EXPECT_EQ(f.substr(180, 3), std::string(" ") + k.key);

        char buf[40];
        n = 0;
        k.get(N, n, buf, sizeof buf);
        EXPECT_EQ(n, 1);
        EXPECT_STREQ(buf, "first text");
        k.get(N, n, buf, 5);  // after record 1, into a small buffer
        EXPECT_EQ(n, 2);
        EXPECT_STREQ(buf, "seco");
        char padded[10];
        n = 1;
        k.fget(N, n, padded, sizeof padded);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(std::string(padded, 10), "second    ");
        // The other text key is not this one.
        n = 0;
        other.get(N, n, buf, sizeof buf);
        EXPECT_EQ(n, ERR_EOF);
        n = 0;
        EXPECT_EQ(journal_get_id(N, n, k.id, buf, sizeof buf), 10);
        EXPECT_EQ(n, 1);

        // Deleting: by position, refused at a record of another key, all.
        n = 0;
        other.put(N, n, "other key");
        EXPECT_EQ(n, 3);
        n = 3;
        k.del(N, n);
        EXPECT_EQ(n, ERR_TYPE);
        n = 1;
        k.del(N, n);
        EXPECT_EQ(n, 1);
        n = 0;
        k.get(N, n, buf, sizeof buf);
        EXPECT_EQ(n, 2);
        n = -1;  // a write reusing the deleted record 1
        k.put(N, n, "reused");
        EXPECT_EQ(n, 1);
        n = 0;
        k.del(N, n);
        EXPECT_EQ(n, 0);
        n = 0;
        std::memset(padded, 'q', sizeof padded);
        k.fget(N, n, padded, sizeof padded);
        EXPECT_EQ(n, ERR_EOF);
        EXPECT_EQ(std::string(padded, 10), std::string(10, ' '));
        n = 0;
        other.get(N, n, buf, sizeof buf);
        EXPECT_EQ(n, 3);  // the other key's record stays
    }
}

struct PairKey {
    const char* key;
    void (*get)(int, int&, int&, int&);
    void (*put)(int, int&, int, int);
    void (*del)(int, int&);
    int other_pair;  // a live record of another pair key (0: none left)
};

// Records: 1 "PP", 2-3 "CO", 4-5 "CS", 6-7 "CR", 8 "PP".
const PairKey kPairKeys[] = {
    {"CO", journal_get_co, journal_put_co, journal_del_co, 4},
    {"CS", journal_get_cs, journal_put_cs, journal_del_cs, 6},
    {"CR", journal_get_cr, journal_put_cr, journal_del_cr, 0},
};

// The delete family of every fixed-size key: one record, a record of
// another layout (its descriptor does not read as the key's) or of another
// key of the same layout, a position beyond the journal, and every record
// of the key.
TEST_F(JournalKeys, DeleteFamilies) {
    const int N = 5;
    int n = 0;
    journal_put_pp(N, n, 1, 2, 3, 4, 5);  // record 1
    for (const PairKey& k : kPairKeys) {
        n = 0;
        k.put(N, n, 1, 2);
        n = 0;
        k.put(N, n, 3, 4);
    }
    n = 0;
    journal_put_pp(N, n, 6, 7, 8, 9, 10);  // record 8
    for (const PairKey& k : kPairKeys) {
        SCOPED_TRACE(k.key);
        int a = 0, b = 0, first = 0;
        n = 0;
        k.get(N, n, a, b);
        first = n;
        n = 1;  // record 1 is a "PP"
        k.del(N, n);
        EXPECT_EQ(n, ERR_SYNTAX);
        if (k.other_pair) {
            n = k.other_pair;
            k.del(N, n);
            EXPECT_EQ(n, ERR_TYPE);
        }
        n = 99;
        k.del(N, n);
        EXPECT_EQ(n, ERR_READ);
        n = first;
        k.del(N, n);
        EXPECT_EQ(n, first);
        n = 0;
        k.get(N, n, a, b);
        EXPECT_EQ(n, first + 1);
        EXPECT_EQ(a, 3);
        n = 0;
        k.del(N, n);
        n = 0;
        k.get(N, n, a, b);
        EXPECT_EQ(n, ERR_EOF);
    }
    float x, y, zmax, zmin;
    int type;
    n = 1;
    journal_del_pp(N, n);
    EXPECT_EQ(n, 1);
    n = 0;
    journal_get_pp(N, n, x, y, zmax, zmin, type);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(type, 10);
    n = 0;
    journal_del_pp(N, n);
    n = 0;
    journal_get_pp(N, n, x, y, zmax, zmin, type);
    EXPECT_EQ(n, ERR_EOF);
}

TEST_F(JournalKeys, HeldFormsAndClosingWhatIsNotOpen) {
    int st = -9;
    journal_open_c(6, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(exists(path("outil6.lck")));
    int n = 0;
    journal_put_er(6, n, "held");
    EXPECT_TRUE(exists(path("outil6.lck")));
    journal_close_c(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(path("outil6.lck")));
    journal_close_c(st);
    EXPECT_EQ(st, ERR_NOTOPEN);
}

// The in-memory entries by id: put, padded get and delete on the table of
// tool path N, written back at the end.
TEST_F(JournalKeys, MemoryEntriesById) {
    int n = 0;
    journal_put_er(7, n, "on file");
    int st = -9;
    journal_mem_begin(7, st);
    ASSERT_EQ(st, 0);
    n = 0;
    journal_mem_put(7, n, 103, "in memory", 9);
    EXPECT_EQ(n, 2);
    char padded[12];
    n = 1;
    journal_mem_fget(n, 103, padded, sizeof padded);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(padded, 12), "in memory   ");
    n = 1;
    journal_mem_del(7, n, 102);  // record 1 holds another key
    EXPECT_EQ(n, ERR_TYPE);
    n = 1;
    journal_mem_del(7, n, 103);
    EXPECT_EQ(n, 1);
    journal_mem_end(st);
    EXPECT_EQ(st, 0);

    char buf[20];
    n = 0;
    journal_get_er(7, n, buf, sizeof buf);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(buf, "in memory");
    n = 2;
    journal_get_er(7, n, buf, sizeof buf);
    EXPECT_EQ(n, ERR_EOF);
}

// Every key by id: written, found, read and deleted through the id entries,
// on file and then with the journal in memory (reads of the per-key
// entries go to the table there).
TEST_F(JournalKeys, EveryKeyById) {
    struct Id {
        int id;
        int bytes;  // 0 for a text
    };
    const Id ids[] = {{101, 20}, {102, 0}, {103, 0}, {104, 8}, {105, 8}, {106, 8}, {42, 0}};
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "in memory" : "on file");
        const int N = memory ? 12 : 11;
        int st = 0;
        if (memory) {
            int n = 0;
            journal_put_id(N, n, 77, "seed");  // a journal to load
            journal_mem_begin(N, st);
            ASSERT_EQ(st, 0);
        }
        for (const Id& c : ids) {
            SCOPED_TRACE(c.id);
            unsigned char value[20];
            for (int i = 0; i < 20; ++i) value[i] = static_cast<unsigned char>(c.id + i);
            const char* text = "by id text";
            int n = 0;
            if (c.bytes)
                journal_fput_id(N, n, c.id, value, c.bytes);
            else
                journal_put_id(N, n, c.id, text);
            ASSERT_GT(n, 0);
            const int record = n;
            n = 0;
            journal_find_id(N, n, c.id);
            EXPECT_EQ(n, record);
            unsigned char back[24] = {};
            n = 0;
            const int got = journal_get_id(N, n, c.id, back, sizeof back);
            EXPECT_EQ(n, record);
            if (c.bytes) {
                EXPECT_EQ(got, c.bytes);
                EXPECT_EQ(std::memcmp(back, value, static_cast<size_t>(c.bytes)), 0);
            } else {
                EXPECT_STREQ(reinterpret_cast<char*>(back), text);
            }
            n = record;
            journal_del_id(N, n, c.id);
            EXPECT_EQ(n, record);
            n = 0;
            journal_find_id(N, n, c.id);
            EXPECT_EQ(n, ERR_EOF);
        }
        if (memory) {
            // The per-key reads of a loaded table.
            int n = 0;
            journal_put_pp(N, n, 1, 2, 3, 4, 5);
            n = 0;
            journal_put_cs(N, n, 6, 7);
            n = 0;
            journal_put_er(N, n, "table text");
            float x = 0, y = 0, zmax = 0, zmin = 0;
            int type = 0, a = 0, b = 0;
            n = 0;
            journal_get_pp(N, n, x, y, zmax, zmin, type);
            EXPECT_EQ(x, 1.0f);
            EXPECT_EQ(type, 5);
            n = 0;
            journal_get_cs(N, n, a, b);
            EXPECT_EQ(b, 7);
            char buf[20];
            n = 0;
            journal_get_er(N, n, buf, sizeof buf);
            EXPECT_STREQ(buf, "table text");
            testing::internal::CaptureStdout();
            journal_mem_dump();
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("'CS' : 6 7\n"), std::string::npos) << out;
            EXPECT_NE(out.find("'ER' : table text\n"), std::string::npos) << out;
            journal_mem_end(st);
            EXPECT_EQ(st, 0);
            n = 0;
            journal_get_er(N, n, buf, sizeof buf);  // written back
            EXPECT_STREQ(buf, "table text");
        }
    }
}

}  // namespace
