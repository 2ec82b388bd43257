/*
 * Spills passes to two direct-access files so that one can be fetched back by number. The caller
 * numbers the points from 1 across the whole run, and a pass record holds the range of its points,
 * which get_pass reads before the points themselves. create must come first, because a write to a
 * file that is not open stops the run.
 */
#include "programs/steepzone/scratch.h"

#include <bit>
#include <cstring>
#include <limits>

#include "support/console.h"
#include "support/expand.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/text.h"

namespace steepzone {

namespace {

// Here the unit numbers serve the error messages alone; the files are reached through BlockFile.
constexpr int kPassUnit = 30;
constexpr int kPointUnit = 31;

[[noreturn]] void scratch_stop(const char* operation, int unit, const std::string& name, const char* message) {
  // The first letter of operation picks the error number: 'w' gives the write error, anything else
  // the read error.
  support::runtime_error_stop('F', operation[0] == 'w' ? support::RTE_WRITE_FAILED : support::RTE_READ_FAILED,
                              operation, std::to_string(unit) + ", " + name, message);
}

}  // namespace

std::string expand_tmp(std::string_view name) {
  char buf[1024];
  int st = 0;
  support::fexppath(name, buf, sizeof buf, st);
  // The whole buffer is taken, not a null-terminated part, and trimming its blanks leaves the
  // name.
  return std::string(support::trim_blanks(std::string_view(buf, sizeof buf)));
}

void PassTable::create() {
  const std::string passes = expand_tmp("$TMP/opt1.tmp");
  const std::string points = expand_tmp("$TMP/opt2.tmp");
  int st = 0;
  // The status is not looked at; whether the file can be made shows when create runs.
  support::wfbdel(passes, st);
  support::wfbdel(points, st);
  if (passes_.create(passes, 16) != support::OK) scratch_stop("write", kPassUnit, passes, "cannot create file");
  if (points_.create(points, 8) != support::OK) scratch_stop("write", kPointUnit, points, "cannot create file");
}

void PassTable::put_point(std::int64_t k, float x, float z) {
  unsigned char rec[8];
  support::put_le32(rec, std::bit_cast<std::uint32_t>(x));
  support::put_le32(rec + 4, std::bit_cast<std::uint32_t>(z));
  if (points_.write(k, rec, sizeof rec) != support::OK)
    scratch_stop("write", kPointUnit, points_.path(), "write failed");
}

void PassTable::put_pass(int p, float coord, std::int64_t first, std::int64_t last) {
  // The indices are 4-byte integers in the file.
  if (last > std::numeric_limits<std::int32_t>::max())
    scratch_stop("write", kPointUnit, points_.path(), "more points than the file can number");
  // The three values fill 12 bytes of a 16-byte record, and BlockFile zeroes the rest.
  unsigned char rec[12];
  support::put_le32(rec, std::bit_cast<std::uint32_t>(coord));
  support::put_le32(rec + 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(first)));
  support::put_le32(rec + 8, static_cast<std::uint32_t>(static_cast<std::int32_t>(last)));
  if (passes_.write(p, rec, sizeof rec) != support::OK)
    scratch_stop("write", kPassUnit, passes_.path(), "write failed");
}

void PassTable::get_pass(int p, Pass& out) {
  unsigned char rec[16];
  if (passes_.read(p, rec) != support::OK) scratch_stop("read", kPassUnit, passes_.path(), "read failed");
  out.clear();
  out.coord = std::bit_cast<float>(support::get_le32(rec));
  const std::int32_t first = static_cast<std::int32_t>(support::get_le32(rec + 4));
  const std::int32_t last = static_cast<std::int32_t>(support::get_le32(rec + 8));
  // An empty pass with first = 5 and last = 4 gets through and the loop below runs zero times. A
  // pass number that was skipped reads as zeros, so first = last = 0 stops the run as a bad range.
  if (first < 1 || last > points_.record_count()) {
    if (last >= first) scratch_stop("read", kPassUnit, passes_.path(), "bad point range");
    return;
  }
  unsigned char pt[8];
  for (std::int32_t k = first; k <= last; ++k) {
    if (points_.read(k, pt) != support::OK) scratch_stop("read", kPointUnit, points_.path(), "read failed");
    out.add(std::bit_cast<float>(support::get_le32(pt)), std::bit_cast<float>(support::get_le32(pt + 4)));
  }
}

void PassTable::close() {
  // Both files are closed before either result is judged, so a failure of the first does not keep
  // the second from being closed.
  const bool a = passes_.close() == support::OK;
  const bool b = points_.close() == support::OK;
  if (!a || !b) scratch_stop("write", kPassUnit, passes_.path(), "write failed");
}

}  // namespace steepzone
