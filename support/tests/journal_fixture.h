// Test fixture for the journals: the zone directory of ZoneDirTest, with any
// journal held open or loaded in memory let go after each test.
#pragma once

#include "support/journal.h"
#include "support/tests/zonedir_fixture.h"

namespace support_test {

class JournalTest : public ZoneDirTest {
protected:
    void TearDown() override {
        int st;
        support::journal_mem_free(st);
        support::journal_close(st);
        ZoneDirTest::TearDown();
    }
};

}  // namespace support_test
