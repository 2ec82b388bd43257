// Point store, loading and chaining of the steep zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "programs/steepzone/passfile.h"
#include "programs/steepzone/steepchain.h"
#include "support/revision.h"
#include "support/segfile.h"
#include "testing/steep_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace steepzone;
using qrltesting::PassData;

// Drives the loading and chaining code in process and compares what it emits with hand-worked
// records, or with slow plain searches. Passes are written to a pass file, read back through
// PassReader and lecusi into a PointStore, then chained by a Chainer that reports to a sink. The
// sink keeps the records in order with their groups and marks, so a test can compare the whole
// output. The remaining tests call the store, the loader or the two searches directly. The header
// has to be read before lecusi, and the store opened before loading and closed after chaining.
struct Rec {
  float coord, x, z;
  int code;
  // Compares the floats exactly, so expected values must be ones the chaining reproduces bit for
  // bit, such as 11.5f.
  bool operator==(const Rec&) const = default;
};

struct Collect : ChainSink {
  std::vector<Rec> recs;
  std::vector<std::pair<long long, long long>> groups;
  int marks = 0;
  void record(std::int64_t r, float coord, float x, float z, int code) override {
    // Record numbers start at 2 and run without a hole: with no record kept yet r must be 2, with
    // three kept it must be 5. The check has to come before the push_back, which changes the size.
    EXPECT_EQ(r, static_cast<std::int64_t>(recs.size()) + 2);
    recs.push_back({coord, x, z, code});
  }
  void group(std::int64_t first, std::int64_t last) override { groups.push_back({first, last}); }
  void group_mark() override { ++marks; }
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override { support::select_revision(support::Revision::steepchain); }
  // The selection is not held by the fixture object, so passlink33 is selected after each test for
  // whatever runs next in the process.
  void TearDown() override { support::select_revision(support::Revision::passlink33); }

  // Loads the passes through a pass file and chains them.
  Collect chain(const std::vector<PassData>& passes, bool up = false, float offset = 1.0f,
                std::int64_t in_memory = MEMORY_POINTS) {
    const std::string name = zone.tmp_path("outil.usi");
    qrltesting::write_bytes(name, qrltesting::pass_file(passes));
    support::SegFile f;
    EXPECT_EQ(f.open_read(name), 0);
    PassReader reader(f);
    PassHeader h;
    EXPECT_EQ(reader.header(h), 0);
    PointStore store(in_memory);
    store.open();
    std::vector<PassRange> slots;
    // Starts as true so that the check after lecusi fails if lecusi never sets it; the
    // damaged-file test starts from false for the same reason.
    bool damaged = true;
    lecusi(reader, store, slots, damaged);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(slots.size(), passes.size() + 2);  // slot 0 unused, one after the last
    Collect c;
    Chainer chainer(store, slots, up, offset);
    chainer.run(c);
    // The chainer works on the store, so the store may be closed only once run has returned; the
    // Collect holds its own copies.
    store.close_and_remove();
    return c;
  }

  qrltesting::ZoneFixture zone;
};

PassData pass(float coord, std::vector<qrltesting::XZ> pts) {
  PassData p;
  p.coord = coord;
  p.points = std::move(pts);
  return p;
}

TEST_F(ChainTest, NoZonesGivesTheEmptyGroupOnly) {
  Collect c = chain({pass(0, {}), pass(1, {})});
  EXPECT_TRUE(c.recs.empty());
  ASSERT_EQ(c.groups.size(), 1u);
  // An empty group has its last record one below its first: 2 to 1 holds nothing. The other tests
  // find this same group ahead of the real ones, and it brings no mark.
  EXPECT_EQ(c.groups[0], std::make_pair(2LL, 1LL));
  EXPECT_EQ(c.marks, 0);
}

TEST_F(ChainTest, TwoPassesOneGroupWithLiftedLink) {
  Collect c = chain({pass(1, {{10, 10}, {11, 8}, {12, 6}}), pass(2, {{13, 10}, {14, 8}, {15, 6}})}, false, 1.5f);
  const std::vector<Rec> expect = {
      {1, 10, 10, -1002},
      {1, 11, 8, -1003},
      {1, 12, 6, -1003},
      // Highest z over x 12 to 13 in both passes, neighbours included: 10.
      {99999, 99999, 11.5f, 9999},
      {2, 13, 10, -1002},
      {2, 14, 8, -1003},
      {2, 15, 6, -1003},
  };
  EXPECT_EQ(c.recs, expect);
  ASSERT_EQ(c.groups.size(), 2u);
  EXPECT_EQ(c.groups[0], std::make_pair(2LL, 1LL));
  // The link record lies inside the group: 3 points, 1 link and 3 points are 7 records, numbered 2
  // to 8.
  EXPECT_EQ(c.groups[1], std::make_pair(2LL, 8LL));
  EXPECT_EQ(c.marks, 1);
}

TEST_F(ChainTest, StartsTooFarApartGiveTwoGroups) {
  // The zones start at x 10 and 16, 6 apart, where the linked pair of the test above starts 3
  // apart. No link is written, so the six records split into 2 to 4 and 5 to 7, with one mark for
  // each.
  Collect c = chain({pass(1, {{10, 10}, {11, 8}, {12, 6}}), pass(2, {{16, 10}, {17, 8}, {18, 6}})});
  ASSERT_EQ(c.recs.size(), 6u);
  for (const Rec& r : c.recs) EXPECT_NE(r.code, 9999);
  ASSERT_EQ(c.groups.size(), 3u);
  EXPECT_EQ(c.groups[1], std::make_pair(2LL, 4LL));
  EXPECT_EQ(c.groups[2], std::make_pair(5LL, 7LL));
  EXPECT_EQ(c.marks, 2);
}

// Without the option each zone is cut from the top down (z 4, 2, 0), with it from the bottom up
// (0, 2, 4). The code follows the cutting order, not the order in the file: -1002 goes to the
// point cut first, even when that is the last one of the pass.
TEST_F(ChainTest, DirectionOfZonesAndTheOption) {
  const PassData rising = pass(1, {{10, 0}, {11, 2}, {12, 4}});
  const PassData falling = pass(1, {{10, 4}, {11, 2}, {12, 0}});
  const std::vector<Rec> backward = {{1, 12, 4, -1002}, {1, 11, 2, -1003}, {1, 10, 0, -1003}};
  const std::vector<Rec> forward = {{1, 10, 4, -1002}, {1, 11, 2, -1003}, {1, 12, 0, -1003}};
  const std::vector<Rec> up_forward = {{1, 10, 0, -1002}, {1, 11, 2, -1003}, {1, 12, 4, -1003}};
  const std::vector<Rec> up_backward = {{1, 12, 0, -1002}, {1, 11, 2, -1003}, {1, 10, 4, -1003}};
  // Without the option a rising zone is taken by the backward scan.
  EXPECT_EQ(chain({rising}).recs, backward);
  EXPECT_EQ(chain({falling}).recs, forward);
  // With it, rising zones go forward and falling ones backward.
  EXPECT_EQ(chain({rising}, true).recs, up_forward);
  EXPECT_EQ(chain({falling}, true).recs, up_backward);
}

TEST_F(ChainTest, ZoneThatRisesThenFallsKeepsBothParts) {
  Collect c = chain({pass(1, {{10, 0}, {11, 2}, {12, 4}, {13, 2}, {14, 0}})});
  const std::vector<Rec> expect = {
      // Forward: the falling part from the top.
      {1, 12, 4, -1002},
      {1, 13, 2, -1003},
      {1, 14, 0, -1003},
      // Backward: the rising part, down from the top.
      {1, 12, 4, -1002},
      {1, 11, 2, -1003},
      {1, 10, 0, -1003},
  };
  EXPECT_EQ(c.recs, expect);
  // The empty group plus one for each part: the two parts are not linked, though both start from
  // the top point (12, 4). That shared point is written twice, so 5 points give 6 records.
  EXPECT_EQ(c.groups.size(), 3u);
}

TEST_F(ChainTest, FallingThenRisingZoneSplitsAtTheBottom) {
  // Here the shared point is the bottom one, (12, 0), which ends both parts: the forward scan
  // comes down from x 10, the backward one from x 14.
  Collect c = chain({pass(1, {{10, 4}, {11, 2}, {12, 0}, {13, 2}, {14, 4}})});
  const std::vector<Rec> expect = {
      {1, 10, 4, -1002}, {1, 11, 2, -1003}, {1, 12, 0, -1003}, {1, 14, 4, -1002}, {1, 13, 2, -1003}, {1, 12, 0, -1003},
  };
  EXPECT_EQ(c.recs, expect);
}

// Zones whose direction turns: each stretch is machined once, the part
// after a turn included (it used to be marked done with the point before
// it and never taken).
TEST_F(ChainTest, EveryStretchMachinedOnce) {
  // Two peaks, at x 1 and 3, with a dip to 5 between them, so the direction turns three times
  // within one zone.
  const PassData m = pass(1, {{0, 0}, {1, 10}, {2, 5}, {3, 10}, {4, 0}});
  PassData m2 = m;
  m2.coord = 2;
  const struct {
    const char* name;
    std::vector<PassData> passes;
    bool up;
  } cases[] = {
      {"V", {pass(1, {{0, 10}, {2, 0}, {4, 10}})}, false},
      {"A", {pass(1, {{0, 0}, {2, 10}, {4, 0}})}, false},
      {"flat then wall", {pass(1, {{-0.5f, 0}, {-0.4f, 0}, {-0.4f, 10}})}, false},
      {"wall then flat", {pass(1, {{-0.5f, 10}, {-0.4f, 10}, {-0.4f, 0}})}, false},
      {"flat then wall down, option", {pass(1, {{-0.5f, 10}, {-0.4f, 10}, {-0.4f, 0}})}, true},
      {"V, option", {pass(1, {{0, 10}, {2, 0}, {4, 10}})}, true},
      {"two M", {m, m2}, false},
      {"two M, option", {m, m2}, true},
      {"zones and gaps", {pass(1, {{0, 10}, {2, 0}, {4, 10}, {4, 99999}, {6, 10}, {8, 0}, {9, 5}}), m2}, false},
  };
  for (const auto& c : cases) {
    const Collect got = chain(c.passes, c.up);
    std::vector<qrltesting::FinRecord> recs;
    // Links are handed over along with the cut points; the groups are not part of this check.
    for (const Rec& r : got.recs) recs.push_back({r.coord, r.x, r.z, r.code});
    EXPECT_EQ(qrltesting::machined_once(c.passes, recs), "") << c.name;
  }
}

// The searches of the chaining against plain scans of the store: cherpen
// from every point in both directions and modes, zmaxpass over spans of
// passes whose x rises, falls back or holds gaps; in memory and spilled.
TEST_F(ChainTest, SearchesMatchPlainScans) {
  std::vector<PassData> passes;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same passes on every
  // run, so a failure can be repeated. next(n) yields 0 to n - 1.
  unsigned seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int i = 0; i < 12; ++i) {
    PassData p;
    p.coord = static_cast<float>(i);
    float x = 0;
    // The pass with i = 3 stays empty to cover a range without points; the others have 1 to 150.
    const int count = i == 3 ? 0 : 1 + next(150);
    for (int k = 0; k < count; ++k) {
      // Passes 1, 5 and 9 step by -1.5 to 2.5, so their x can fall back. The others step by 0, 0.5
      // or 1: x may repeat but never decreases.
      x += i % 4 == 1 ? static_cast<float>(next(5)) - 1.5f : static_cast<float>(next(3)) * 0.5f;
      const bool gap = next(9) == 0;
      p.points.push_back({x, gap ? 99999.0f : static_cast<float>(next(40))});
    }
    passes.push_back(p);
  }
  for (std::int64_t in_memory : {MEMORY_POINTS, std::int64_t{100}}) {
    const std::string name = zone.tmp_path("outil.usi");
    qrltesting::write_bytes(name, qrltesting::pass_file(passes));
    support::SegFile f;
    ASSERT_EQ(f.open_read(name), 0);
    PassReader reader(f);
    PassHeader h;
    ASSERT_EQ(reader.header(h), 0);
    PointStore store(in_memory);
    store.open();
    std::vector<PassRange> slots;
    bool damaged = true;
    lecusi(reader, store, slots, damaged);
    Chainer chainer(store, slots, false, 1.0f);
    for (int p = 1; p < static_cast<int>(slots.size()); ++p) {
      const PassRange r = slots[static_cast<std::size_t>(p)];
      // The expected result of cherpen. Forward, the answer is the matching point itself, and the
      // last point of the pass is not tested; backward, the search begins at s - 1 and the answer
      // is the point after the match. From s = 5, a match at 7 gives 7 forward, a match at 3 gives
      // 4 backward. 0 means none.
      auto plain = [&](std::int64_t s, int d, int mode) -> std::int64_t {
        auto wanted = [&](std::int64_t i) {
          // The sign of the pen value does not count, and a value from 1.0 to 1.1 matches neither
          // mode.
          const float pen = std::fabs(store.getpen(i));
          return mode == 1 ? pen > 1.1f : pen < 1.0f;
        };
        if (d > 0) {
          for (std::int64_t i = s; i <= r.last - 1; ++i)
            if (wanted(i)) return i;
        } else {
          for (std::int64_t i = s - 1; i >= r.first; --i)
            if (wanted(i)) return i + 1;
        }
        return 0;
      };
      for (std::int64_t s = r.first; s <= r.last; ++s)
        for (int d : {1, -1})
          for (int mode : {1, -1}) ASSERT_EQ(chainer.cherpen(p, s, d, mode), plain(s, d, mode)) << p << " " << s;
      for (int k = 0; k < 40 && r.last >= r.first; ++k) {
        // x1 lies between -10 and 89.5 and x2 is 0 to 19 above it, so spans of zero width and
        // spans beyond the points occur too.
        const float x1 = static_cast<float>(next(200)) * 0.5f - 10.0f, x2 = x1 + static_cast<float>(next(20));
        // Both start from the same low value: when no height counts in the span, zmaxpass must
        // leave h as it was.
        float h = -99999.0f, want = -99999.0f;
        chainer.zmaxpass(p, x2, x1, h);
        for (std::int64_t j = r.first; j <= r.last; ++j) {
          const float x = store.getpt(j).x;
          if (x < x1 || x > x2) continue;
          // A point inside the span brings in its neighbours in the pass even when they lie
          // outside the span. With points at x 0, 5 and 9 and a span of 4 to 6, all three heights
          // count.
          for (std::int64_t n = std::max(j - 1, r.first); n <= std::min(j + 1, r.last); ++n) {
            const float z = store.getpt(n).z;
            if (z < 90000.0f) want = std::max(want, z);
          }
        }
        ASSERT_EQ(h, want) << p << " " << x1 << " " << x2;
      }
    }
    store.close_and_remove();
  }
}

TEST_F(ChainTest, LinkHeightIgnoresGapPoints) {
  // Pass 1: a zone, a gap record, a second zone far away.
  Collect c =
      chain({pass(1, {{10, 10}, {11, 8}, {12, 6}, {12.5f, 99999}, {30, 3}, {31, 2}}), pass(2, {{13, 7}, {14, 5}})},
            false, 2.0f);
  ASSERT_GE(c.recs.size(), 5u);
  EXPECT_EQ(c.recs[3].code, 9999);
  // Over x 12 to 13: pass 1 gives 8 (11, next to 12), 6 and 3 (30, next to
  // the gap point); pass 2 gives 7 and 5. The gap's 99999 does not count.
  EXPECT_FLOAT_EQ(c.recs[3].z, 10.0f);
  // Every point of both zones is machined once.
  int cut = 0;
  for (const Rec& r : c.recs) cut += r.code == -1002 || r.code == -1003;
  // 3 + 2 points of pass 1 and 2 of pass 2; the gap point gets no cutting record.
  EXPECT_EQ(cut, 7);
}

TEST_F(ChainTest, SpilledStoreGivesTheSameChaining) {
  // 8 passes of 6 points make 48, far beyond the 5 kept in memory in the second run. Odd passes
  // fall from 20 to 10, even ones rise from 20 to 30, so both scans have work.
  std::vector<PassData> passes;
  for (int i = 0; i < 8; ++i) {
    PassData p;
    p.coord = static_cast<float>(i);
    for (int k = 0; k < 6; ++k)
      p.points.push_back({10.0f + static_cast<float>(i % 3) + static_cast<float>(k),
                          20.0f - 2.0f * static_cast<float>(k) * (i % 2 ? 1.0f : -1.0f)});
    passes.push_back(p);
  }
  Collect all = chain(passes);
  Collect spilled = chain(passes, false, 1.0f, 5);
  // Two empty results would also compare equal, so the comparison needs this check first.
  EXPECT_FALSE(all.recs.empty());
  EXPECT_EQ(all.recs, spilled.recs);
  EXPECT_EQ(all.groups, spilled.groups);
}

TEST_F(ChainTest, PointStoreSpillFiles) {
  PointStore store(2);
  store.open();
  store.putpt(1, 1, 2, 3, 100);
  store.putpt(3, 4, 5, 6, 100);
  // Changes the pen value alone: the x read back next is still the 5 given to putpt.
  store.setpen(3, 0);
  EXPECT_FLOAT_EQ(store.getpt(3).x, 5);
  EXPECT_FLOAT_EQ(store.getpen(3), 0);
  EXPECT_FLOAT_EQ(store.getpt(1).z, 3);
  // Never written: comes back as no point.
  EXPECT_FLOAT_EQ(store.getpt(7).coord, 99999);
  EXPECT_FLOAT_EQ(store.getpen(7), 0);
  store.close_and_remove();
  EXPECT_FALSE(qrltesting::read_bytes(zone.tmp_path("qrlfin.new")).size() > 0);
}

TEST_F(ChainTest, DamagedFileStopsLoadingAndSaysSo) {
  const std::string name = zone.tmp_path("outil.usi");
  std::vector<unsigned char> bytes = qrltesting::pass_file({pass(1, {{10, 4}, {11, 2}, {12, 0}})});
  bytes.resize(bytes.size() - 5);  // cut inside the last record
  qrltesting::write_bytes(name, bytes);
  support::SegFile f;
  ASSERT_EQ(f.open_read(name), 0);
  PassReader reader(f);
  PassHeader h;
  ASSERT_EQ(reader.header(h), 0);
  PointStore store;
  store.open();
  std::vector<PassRange> slots;
  bool damaged = false;
  lecusi(reader, store, slots, damaged);
  EXPECT_TRUE(damaged);
  // An intact file of one pass would give 3 slots, as in chain(). The cut record is the one that
  // ends the pass, so the slot after the last is absent while all three points are kept.
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[1].last - slots[1].first + 1, 3);
  store.close_and_remove();
}

}  // namespace
