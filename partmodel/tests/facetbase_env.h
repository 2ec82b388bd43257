// Shared set-up of the facet-base tests: a work zone, the identity
// calculation frame, and the process state of the part model reset around
// each test.
#pragma once

#include <gtest/gtest.h>

#include "partmodel/facetbase.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/runmarker.h"
#include "testing/zone_fixture.h"

namespace facettest {

class FacetBaseEnv : public ::testing::Test {
protected:
    qrltesting::ZoneFixture zone;
    int old_quiet = 0;
    void SetUp() override {
        old_quiet = support::set_quiet(1);
        reset();
        float mi[32];
        support::matrix_identity(mi);
        support::matrix_identity(mi + 16);
        support::frame_define_matrix(3, mi);
        partmodel::projctx().H = -100000.0f;
    }
    void TearDown() override {
        reset();
        support::set_quiet(old_quiet);
    }
    void reset() {
        partmodel::facetbase_reset_for_tests();
        partmodel::partbase_reset_for_tests();
        partmodel::projctx_reset_for_tests();
        partmodel::units_reset_for_tests();
        support::runmarker_reset_for_tests();
        support::frames_reset_for_tests();
        partmodel::facetbase_use_index(true);
    }
};

}  // namespace facettest
