// Every key of the zone store through its own per-key entries: each text
// key in its get, fget, put, fput and del forms, each integer, real and
// pair key in its get, put and del forms, each at its own record with the
// key characters and the id it answers to.
#include "support/zonestore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/status.h"
#include "support/tests/zonedir_fixture.h"
#include "support/zonemem.h"

namespace {

using namespace support;
using support_test::slurp;

using ZoneKeys = support_test::ZoneStoreTest;

struct TextKey {
    const char* key;
    int id;
    void (*get)(int&, char*, int);
    void (*fget)(int&, char*, int);
    void (*fput)(int&, const char*, int);
    void (*put)(int&, const char*);
    void (*del)(int&);
};

const TextKey kTextKeys[] = {
    {"PJ", 101, zone_get_pj, zone_fget_pj, zone_fput_pj, zone_put_pj, zone_del_pj},
    {"PG", 102, zone_get_pg, zone_fget_pg, zone_fput_pg, zone_put_pg, zone_del_pg},
    {"CM", 103, zone_get_cm, zone_fget_cm, zone_fput_cm, zone_put_cm, zone_del_cm},
    {"SU", 104, zone_get_su, zone_fget_su, zone_fput_su, zone_put_su, zone_del_su},
    {"GE", 108, zone_get_ge, zone_fget_ge, zone_fput_ge, zone_put_ge, zone_del_ge},
};

// Text records are 160 + 4 + 16 + 3 + (1 + 80) bytes apart: record r's key
// characters stand at 160 + (r - 1) * 104 + 21.
std::string key_at(const std::string& file, int r) {
    return file.substr(160 + static_cast<size_t>(r - 1) * 104 + 21, 2);
}

TEST_F(ZoneKeys, TextKeys) {
    int r = 0;
    for (const TextKey& k : kTextKeys) {
        SCOPED_TRACE(k.key);
        int n = 0;
        k.put(n, (std::string(k.key) + " text").c_str());
        EXPECT_EQ(n, ++r);
        EXPECT_EQ(key_at(slurp(inf), r), k.key);
        char buf[40];
        n = 0;
        k.get(n, buf, sizeof buf);
        EXPECT_EQ(n, r);
        EXPECT_EQ(std::string(buf), std::string(k.key) + " text");
        n = 0;
        EXPECT_EQ(zone_get_id(n, k.id, buf, sizeof buf), 7);
        EXPECT_EQ(n, r);
        // Replaced in place through the padded forms.
        n = r;
        k.fput(n, "replaced and cut", 8);
        EXPECT_EQ(n, r);
        char padded[12];
        n = 0;
        k.fget(n, padded, sizeof padded);
        EXPECT_EQ(n, r);
        EXPECT_EQ(std::string(padded, 12), "replaced    ");
    }
    // Deleted, each leaves the others.
    for (const TextKey& k : kTextKeys) {
        SCOPED_TRACE(k.key);
        int n = 0;
        k.del(n);
        EXPECT_EQ(n, 0);
        char padded[6];
        std::memset(padded, 'q', sizeof padded);
        n = 0;
        k.fget(n, padded, sizeof padded);
        EXPECT_EQ(n, ERR_EOF);
        EXPECT_EQ(std::string(padded, 6), std::string(6, ' '));
    }
    EXPECT_EQ(support_test::count_of(slurp(inf)), 5);
}

struct IntKey {
    const char* key;
    int id;
    void (*get)(int&, int&);
    void (*put)(int&, int);
    void (*del)(int&);
};

const IntKey kIntKeys[] = {
    {"CN", 105, zone_get_cn, zone_put_cn, zone_del_cn},
    {"TB", 107, zone_get_tb, zone_put_tb, zone_del_tb},
    {"DS", 111, zone_get_ds, zone_put_ds, zone_del_ds},
    {"CH", 112, zone_get_ch, zone_put_ch, zone_del_ch},
};

struct PairKey {
    const char* key;
    int id;
    void (*get)(int&, int&, int&);
    void (*put)(int&, int, int);
    void (*del)(int&);
};

const PairKey kPairKeys[] = {
    {"CB", 109, zone_get_cb, zone_put_cb, zone_del_cb},
    {"RE", 110, zone_get_re, zone_put_re, zone_del_re},
};

TEST_F(ZoneKeys, IntegerRealAndPairKeys) {
    int r = 0;
    for (const IntKey& k : kIntKeys) {
        SCOPED_TRACE(k.key);
        int n = 0;
        k.put(n, k.id * 10);
        EXPECT_EQ(n, ++r);
        int v = 0;
        n = 0;
        k.get(n, v);
        EXPECT_EQ(n, r);
        EXPECT_EQ(v, k.id * 10);
        std::int32_t by_id = 0;
        n = 0;
        EXPECT_EQ(zone_get_id(n, k.id, &by_id, 4), 4);
        EXPECT_EQ(by_id, k.id * 10);
        EXPECT_EQ(zone_id_key(k.id), k.key);
    }
    for (const PairKey& k : kPairKeys) {
        SCOPED_TRACE(k.key);
        int n = 0;
        k.put(n, -k.id, k.id);
        EXPECT_EQ(n, ++r);
        int a = 0, b = 0;
        n = 0;
        k.get(n, a, b);
        EXPECT_EQ(n, r);
        EXPECT_EQ(a, -k.id);
        EXPECT_EQ(b, k.id);
        EXPECT_EQ(zone_id_key(k.id), k.key);
    }
    int n = 0;
    zone_put_ec(n, 0.25f);
    EXPECT_EQ(n, ++r);

    // A key's delete at a record of another key of the same kind is refused.
    n = 1;  // "CN"
    zone_del_ch(n);
    EXPECT_EQ(n, ERR_TYPE);
    for (const IntKey& k : kIntKeys) {
        SCOPED_TRACE(k.key);
        n = 0;
        k.del(n);
        EXPECT_EQ(n, 0);
        int v = 0;
        n = 0;
        k.get(n, v);
        EXPECT_EQ(n, ERR_EOF);
    }
    for (const PairKey& k : kPairKeys) {
        SCOPED_TRACE(k.key);
        n = 0;
        k.del(n);
        int a, b;
        n = 0;
        k.get(n, a, b);
        EXPECT_EQ(n, ERR_EOF);
    }
    float ec = 0;
    n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(n, r);  // the real stays
    EXPECT_EQ(ec, 0.25f);
}

TEST_F(ZoneKeys, HeldFormsAndTextRoom) {
    int st = -9;
    zone_open_c(st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(support_test::exists(lck));
    zone_close_c(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(support_test::exists(lck));
    // The padded room of a text: whole 80-byte steps above its length.
    const int rooms[][2] = {{0, 80}, {79, 80}, {80, 160}, {159, 160}, {160, 240}, {239, 240}};
    for (const auto& c : rooms) EXPECT_EQ(zone_text_room(c[0]), c[1]) << c[0];
}

// Every key by id, on file and with the store in memory: written with
// zone_fput_id, found, read back through the id and the key's own entry,
// and deleted.
TEST_F(ZoneKeys, EveryKeyById) {
    struct Id {
        int id;
        int bytes;  // 0 for a text
    };
    const Id ids[] = {{101, 0}, {102, 0}, {103, 0}, {104, 0}, {105, 4}, {106, 4}, {107, 4},
                      {108, 0}, {109, 8}, {110, 8}, {111, 4}, {112, 4}, {31, 0}};
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "in memory" : "on file");
        int st = 0;
        if (memory) {
            int n = 0;
            zone_put_id(n, 77, "seed");  // a store to load
            zone_mem_begin(st);
            ASSERT_EQ(st, 0);
        }
        for (const Id& c : ids) {
            SCOPED_TRACE(c.id);
            unsigned char value[8];
            for (int i = 0; i < 8; ++i) value[i] = static_cast<unsigned char>(c.id + i);
            int n = 0;
            if (c.bytes)
                zone_fput_id(n, c.id, value, c.bytes);
            else
                zone_fput_id(n, c.id, "id text and more", 7);
            ASSERT_GT(n, 0);
            const int record = n;
            n = 0;
            zone_find_id(n, c.id);
            EXPECT_EQ(n, record);
            char back[12];
            n = 0;
            zone_fget_id(n, c.id, back, sizeof back);
            EXPECT_EQ(n, record);
            if (c.bytes)
                EXPECT_EQ(std::memcmp(back, value, static_cast<size_t>(c.bytes)), 0);
            else
                EXPECT_EQ(std::string(back, sizeof back), "id text     ");
            n = record;
            zone_del_id(n, c.id);
            EXPECT_EQ(n, record);
            n = 0;
            zone_find_id(n, c.id);
            EXPECT_EQ(n, ERR_EOF);
        }
        if (memory) {
            // The per-key reads of a loaded table.
            int n = 0;
            zone_put_re(n, 3, 4);
            n = 0;
            zone_put_cm(n, "comment");
            int a = 0, b = 0;
            n = 0;
            zone_get_re(n, a, b);
            EXPECT_EQ(a, 3);
            EXPECT_EQ(b, 4);
            char buf[12];
            n = 0;
            zone_get_cm(n, buf, sizeof buf);
            EXPECT_STREQ(buf, "comment");
            zone_mem_end(st);
            EXPECT_EQ(st, 0);
            n = 0;
            zone_get_cm(n, buf, sizeof buf);  // written back
            EXPECT_STREQ(buf, "comment");
        }
    }
}

}  // namespace
