// Test fixture for the zone stores: a unique temporary directory as the work
// zone (zone.inf and zone.lck in it), the newest revision in force and the
// process services reset after each test. Fixtures for one store close it in
// their own TearDown before calling this one's.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/revision.h"
#include "support/tests/record_fixture.h"
#include "support/tests/tmpdir.h"
#include "support/zonemem.h"
#include "support/zonestore.h"

namespace support_test {

class ZoneDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        support::set_zone_dir(dir);
        support::select_revision(support::Revision::passlink33);
        inf = dir + "/zone.inf";
        lck = dir + "/zone.lck";
    }
    void TearDown() override {
        support::reset_zone_dir();
        support::select_revision(support::Revision::passlink33);
        support::process::reset();
    }
    std::string path(const std::string& name) const { return tmp.file(name); }

    TempDir tmp;
    std::string dir, inf, lck;
};

// The same, with the zone store let go after each test (its table freed,
// a hold ended).
class ZoneStoreTest : public ZoneDirTest {
protected:
    void TearDown() override {
        int st;
        support::zone_mem_free(st);
        support::zone_close(st);
        ZoneDirTest::TearDown();
    }
};

}  // namespace support_test
