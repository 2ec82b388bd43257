/*
 * Serves point records from one file held open in the shared state g, reading them in blocks so
 * that neighbouring records cost no new read. open_point_file sets g.records, the bound that
 * check_record and load_block rely on, so it must come before the reads. read_record answers from
 * the held block and turns to check_record and load_block only on a miss. close_point_file resets
 * the whole state.
 */
#include "programs/passlink/early/pointfile.h"

#include <sys/stat.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/expand.h"
#include "support/files.h"
#include "support/runmarker.h"
#include "support/segfile.h"
#include "support/text.h"

namespace earlylink {

namespace {

constexpr std::int64_t REC_LEN = 16;
constexpr std::int64_t BLOCK = 4096;  // records a cached block

struct Cache {
  std::FILE* fp = nullptr;
  std::int64_t records = 0;
  std::int64_t first = 0;  // first record held (0: none)
  std::int64_t count = 0;
  std::vector<unsigned char> bytes;
} g;

[[noreturn]] void missing() { support::trterr(11, "FILE QRLCON.RES NOT FIND"); }

// Centres the block on rec, so a curve followed in either direction stays in it, then cuts it at
// the ends of the file: with 10000 records, rec 5000 loads 2952 to 7047 and rec 10000 loads 7952
// to 10000.
void load_block(std::int64_t rec) {
  std::int64_t start = rec - BLOCK / 2;
  if (start < 1) start = 1;
  std::int64_t n = g.records - start + 1;
  if (n > BLOCK) n = BLOCK;
  g.bytes.resize(static_cast<std::size_t>(n * REC_LEN));
  // No block counts as held until the read succeeds, since the old bytes are about to be
  // overwritten.
  g.first = 0;
  if (fseeko(g.fp, static_cast<off_t>((start - 1) * REC_LEN), SEEK_SET) != 0 ||
      std::fread(g.bytes.data(), 1, g.bytes.size(), g.fp) != g.bytes.size())
    support::trterr(11, "FILE QRLCON.RES NOT READ");
  g.first = start;
  g.count = n;
}

}  // namespace

bool open_point_file() {
  close_point_file();
  char buf[512];
  int st = 0;
  support::fexppath("$TMP/qrlcon.res", buf, sizeof buf, st);
  const std::string name(support::trim_blanks(std::string_view(buf, sizeof buf)));
  if (support::is_directory(name)) return false;
  g.fp = support::open_existing(name, "rb");
  if (g.fp == nullptr) return false;
  struct stat sb;
  if (::fstat(fileno(g.fp), &sb) != 0) {
    close_point_file();
    return false;
  }
  // A partial record at the end is not counted: 50 bytes give 3 records.
  g.records = static_cast<std::int64_t>(sb.st_size) / REC_LEN;
  return true;
}

bool point_file_open() { return g.fp != nullptr; }
std::int64_t point_records() { return g.records; }

float header_real() {
  if (g.fp == nullptr) missing();
  if (g.records < 1) support::trterr(11, "FILE QRLCON.RES TOO SHORT");
  if (g.first != 1) load_block(1);
  return std::bit_cast<float>(support::get_le32(g.bytes.data()));
}

void check_record(std::int64_t rec) {
  if (g.fp == nullptr) missing();
  if (rec < 2 || rec > g.records) support::trterr(11, "FILE QRLCON.RES TOO SHORT");
}

P3 read_record(std::int64_t rec) {
  if (g.first == 0 || rec < g.first || rec >= g.first + g.count) {
    check_record(rec);
    load_block(rec);
  }
  const unsigned char* p = g.bytes.data() + (rec - g.first) * REC_LEN;
  return {std::bit_cast<float>(support::get_le32(p)), std::bit_cast<float>(support::get_le32(p + 4)),
          std::bit_cast<float>(support::get_le32(p + 8))};
}

void close_point_file() {
  if (g.fp != nullptr) std::fclose(g.fp);
  g = Cache{};
}

}  // namespace earlylink
