// Part-database routines the linking programs call that no other test
// runs: the single-field getters and setters, the entity's record number,
// the box base written back, a group switched on; and the result file named
// by its tool path.
#include <gtest/gtest.h>

#include <string>

#include "partmodel/partbase.h"
#include "partmodel/resfile.h"
#include "partmodel/tests/projtest_env.h"
#include "support/diag.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/seqfile.h"
#include "support/textnum.h"
#include "testing/zone_fixture.h"

using namespace partmodel;

namespace {

class PartFields : public projtest::ProjEnv {
protected:
    void SetUp() override {
        ProjEnv::SetUp();
        float id[32];
        support::matrix_identity(id);
        support::matrix_identity(id + 16);
        support::frame_define_matrix(3, id);
    }
    // Two entities, 10 and 11, in a new base.
    void two_entities() {
        int number = 0, st = 0;
        crentite(1, number, st);
        ASSERT_EQ(number, 10);
        crentite(1, number, st);
        ASSERT_EQ(number, 11);
    }
};

struct IntField {
    int k;
    void (*set)(int, int, int&);  // null: set through ecchamp
    void (*get)(int, int&, int&);
};

const IntField kIntFields[] = {
    {3, ecch3, lich3},   {4, ecch4, lich4},   {5, ecch5, lich5},     {6, ecch6, lich6},
    {8, nullptr, lich8}, {9, nullptr, lich9}, {11, nullptr, lich11},
};

TEST_F(PartFields, SingleFieldsOfAnEntity) {
    two_entities();
    int st = -9;
    for (const IntField& f : kIntFields) {
        const int value = 1000 * f.k + 7;
        if (f.set)
            f.set(10, value, st);
        else
            ecchamp(10, f.k, static_cast<float>(value), st);
        EXPECT_EQ(st, 0) << f.k;
    }
    ecch7(10, -2.75f, st);
    // Each field reads back its own value; entity 11 is untouched.
    for (const IntField& f : kIntFields) {
        int v = -1;
        f.get(10, v, st);
        EXPECT_EQ(st, 0) << f.k;
        EXPECT_EQ(v, 1000 * f.k + 7) << f.k;
        f.get(11, v, st);
        EXPECT_NE(v, 1000 * f.k + 7) << f.k;
    }
    float h = 0;
    lich7(10, h, st);
    EXPECT_EQ(h, -2.75f);
    // A real field read as an integer is rounded.
    ecchamp(10, 4, 2.6f, st);
    int v = 0;
    lich4(10, v, st);
    EXPECT_EQ(v, 3);
    // Beyond the last entity: status 1, the value kept.
    for (const IntField& f : kIntFields) {
        v = 42;
        f.get(12, v, st);
        EXPECT_EQ(st, 1) << f.k;
        EXPECT_EQ(v, 42) << f.k;
        if (f.set) {
            f.set(12, 1, st);
            EXPECT_EQ(st, 1) << f.k;
        }
    }
}

TEST_F(PartFields, RecordNumberOpensTheBase) {
    two_entities();
    fermbase();
    modbase(1);
    int record = 0, st = -9;
    nument(11, record, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(record, 11);
    EXPECT_TRUE(gbpiece.open);
    EXPECT_EQ(gbpiece.count, 11);
    // No base at all: the open's status.
    partbase_reset_for_tests();
    std::remove(zone.zone_path("basepart.bas").c_str());
    nument(10, record, st);
    EXPECT_EQ(st, 1);
}

TEST_F(PartFields, BoxesWrittenBackAndUndefinedBoxes) {
    two_entities();
    int st = -9;
    const float box[6] = {0, 10, -5, 5, 1, 2};
    ecdim(10, box, st);
    EXPECT_EQ(st, 0);
    ecch3(11, 1, st);
    const float undefined[6] = {99999, -99999, 99999, -99999, 99999, -99999};
    ecdim(11, undefined, st);
    EXPECT_EQ(st, 0);
    float back[6] = {};
    lidim(10, back, st);
    EXPECT_EQ(st, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], box[i]) << i;
    // An undefined box sets the entity's state to 2.
    int state = 0;
    lich3(11, state, st);
    EXPECT_EQ(state, 2);
    lich3(10, state, st);
    EXPECT_NE(state, 2);
}

TEST_F(PartFields, GroupSwitchedBackOn) {
    two_entities();
    int st = 0;
    ecch5(10, 4001, st);  // group 4
    ecch5(11, 5001, st);  // group 5
    ecch3(11, 2, st);
    grpch3_off(4);
    int state = 0;
    lich3(10, state, st);
    EXPECT_EQ(state, 3);
    grpch3_on(4);
    lich3(10, state, st);
    EXPECT_EQ(state, 1);
    lich3(11, state, st);
    EXPECT_EQ(state, 2);  // another group's entity keeps its state
}

TEST_F(PartFields, ResultFileOfAToolPath) {
    int unit = support::unilib();
    crores(7, unit, 4.5f, 2);
    ecores(unit, 1, 2, 3, MOVE_CUT);
    support::close_unit(unit);
    const std::string name = support::nomout(7, ".res");
    EXPECT_EQ(zone.read_file(name), "      4.50         2\r\n     1.000     2.000     3.000 -1003\r\n");
    float r = 0;
    int i = 0;
    ouores(7, unit, r, i);
    EXPECT_EQ(r, 4.5f);
    EXPECT_EQ(i, 2);
    support::close_unit(unit);
    ouores(8, unit, r, i);  // no such tool path
    EXPECT_EQ(r, -1.0f);
    EXPECT_EQ(i, -1);
}

}  // namespace
