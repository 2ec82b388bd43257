// Shared set-up of the projection tests: a work zone, the process state of
// the part model reset around each test, and the tool-path files.
#pragma once

#include <gtest/gtest.h>

#include "partmodel/facetbase.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/pointpool.h"
#include "support/seqfile.h"
#include "testing/zone_fixture.h"

namespace projtest {

class ProjEnv : public ::testing::Test {
protected:
    qrltesting::ZoneFixture zone;
    int old_quiet = 0;
    void SetUp() override {
        old_quiet = support::set_quiet(1);
        reset();
    }
    void TearDown() override {
        clear();
        support::set_quiet(old_quiet);
    }
    void clear() {
        for (int u : {18, 28, 43})
            if (support::unit_is_open(u)) support::close_unit(u);
        partmodel::projctx_reset_for_tests();
        partmodel::facetbase_reset_for_tests();
        partmodel::partbase_reset_for_tests();
        partmodel::units_reset_for_tests();
        support::cpoint_freeall();
        support::frames_reset_for_tests();
    }
    void reset() { clear(); }
    // outil.par of the current tool path (number 1) and its .mul window.
    void write_tool(float par3, float par4, float par10, float par17, float xmin = -1000.0f, float xmax = 1000.0f,
                    float ymin = -1000.0f, float ymax = 1000.0f) {
        qrltesting::ParFile f;
        f.numbers[2] = 1.0f;
        f.numbers[3] = par3;
        f.numbers[4] = par4;
        f.numbers[10] = par10;
        f.numbers[13] = xmin;
        f.numbers[14] = xmax;
        f.numbers[15] = ymin;
        f.numbers[16] = ymax;
        f.numbers[17] = par17;
        zone.write_par(0, f);
        zone.write_mul(1, xmin, xmax, ymin, ymax);
    }
};

}  // namespace projtest
