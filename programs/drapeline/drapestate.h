// Run state and tables of drapeline: the two height grids (lines of constant
// x from $TMP/usi.x, of constant y from $TMP/usi.y, with the lines beyond
// 148,000 points in memory spilled to $TMP/usi1.tmp / usi2.tmp), the level
// points of the niv<i>.tmp files (beyond 50,000 spilled to $TMP/cpniv.tmp),
// the point file $TMP/qrlcon.res and the curve list file $TMP/qrlcon.tab.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "partmodel/boxgrid.h"

namespace drapeline {

constexpr int GRID_SPILL_AT = 148000;
constexpr int LEVEL_HELD = 50000;
constexpr int POLYLINE_MAX = 5000;
constexpr int CROSSINGS_MAX = 5000;
constexpr float UNSET = 99999.0f;  // an unset point or a crossing without height
constexpr float NO_CONTACT = -99999.0f;

// A row of three reals: a point (x, y, z) or, in a segment's frame, (across,
// along, height).
struct Row {
  float a = 0, b = 0, c = 0;
};

// One grid line: its points (memory indices from 0, or spill records from 1),
// the line's constant coordinate and whether its points ascend along it.
struct GridLine {
  std::int64_t first = 0, last = 0;
  float value = 0;
  bool ascending = true;
  bool spilled = false;
};

struct Grid {
  bool constant_x = true;   // usi.x (pairs y, z) or usi.y (pairs x, z)
  std::string file_text;    // the error text naming the grid file
  std::vector<Row> points;  // memory points (x, y, z)
  std::vector<GridLine> lines;
  std::vector<int> by_value;  // line indices sorted by value (then number)
  // Spill file.
  bool spilled = false;
  std::string spill_path;
  std::FILE* spill = nullptr;
  std::int64_t spill_records = 0;
  // Pages of spill records read back (4096 records a page, 256 pages).
  struct SpillPage {
    std::int64_t first = 0;  // first record; 0 when empty
    std::vector<unsigned char> bytes;
  };
  mutable std::vector<SpillPage> spill_pages;
  // Spill record k (from 1) as (x, y, z): false when it cannot be read.
  bool spill_point(std::int64_t k, Row& out) const;

  // Height at position t along line l: false when no pair of consecutive
  // points brackets t (the last bracketing pair gives the height).
  bool height_on_line(const GridLine& l, float t, float& z, std::vector<Row>& scratch) const;
  // Lines whose value lies strictly between lo and hi, in line order.
  void lines_between(float lo, float hi, std::vector<int>& out) const;
  // Closes the spill file and deletes it.
  void drop_spill();
};

// Level points of all files in reading order.
struct Levels {
  std::vector<Row> points;  // the first 50,000
  std::int64_t total = 0;   // points read, spilled included
  bool spilled = false;
  std::string spill_path;                 // $TMP/cpniv.tmp expanded
  std::vector<std::int64_t> file_starts;  // number (from 1) of the first point of files 2, 3 ...
  // True when points i and i + 1 (numbers from 1) lie in different files.
  bool file_edge(std::int64_t i) const;

  // Index of the level edges held (i, i + 1 of one level, one file, no
  // separator): a grid over XY of the edges' boxes by i (long diagonal
  // edges are its wide boxes). Built at the first use.
  mutable bool indexed = false;
  mutable partmodel::BoxGrid grid;
  void build_index() const;
  // Edges (i from 1) whose box may meet [x0, x1] x [y0, y1], ascending.
  void edges_near(float x0, float x1, float y0, float y1, std::vector<std::int64_t>& out) const;
};

// Point file: 16-byte records written in order from record 1.
class PointFile {
 public:
  ~PointFile();
  // Creates the file anew: false when it cannot be created.
  bool create(const std::string& path);
  // Record rec (the next one) holding x, y, z and four zero bytes.
  void put(std::int64_t rec, float x, float y, float z);
  // The same, false when the write fails (no stop: for the exit path).
  bool try_put(float x, float y, float z);
  void close();
  const std::string& path() const { return path_; }

 private:
  std::FILE* fp_ = nullptr;
  std::string path_;
};

struct Run {
  float h = 0;
  std::int64_t rec = 1, cs = 2, ce = 1;
  int c = 0;
  Row S{UNSET, UNSET, UNSET}, E{UNSET, UNSET, UNSET};
  float g = 0;
  int f = 0, p = 0;
  // Whether the end of the last segment draped touched the part (E is then
  // that end).
  bool end_touched = false;

  Grid gx, gy;
  Levels levels;
  PointFile points;
  int tab_unit = 0;
  Row last_point;  // the last draped point written

  // Scratch tables of one segment.
  std::vector<Row> grid_rows, level_rows, thinned, merged, crossings, line_pts;
  std::vector<Row> dropped, inserted, profile;
  std::vector<float> dropped_along;
  std::vector<int> line_ids;

  // Set while a curve is built when the merge or the writing dropped a row
  // of it; put_curve then checks its chords against the tool.
  bool check_chords = false;

  // A draped point: the next record of the point file (held until the
  // curve ends; a stop before that writes the points held, unchecked, so
  // that it leaves every point draped before it).
  void put_point(float x, float y, float z);
  ~Run();
  // The curve cs to ce, when it holds a point, under the polyline counter;
  // the next curve starts after ce. With check_chords, a chord where the
  // curve bends down gets the points of the part where it would pass below
  // the tool (counted in ce).
  void put_curve();
  // Writes the points held, unchecked (a stop's exit path).
  void write_held();

 private:
  std::vector<Row> curve_;   // points of the curve being built
  std::size_t written_ = 0;  // of them, those put_curve has written
  std::vector<Row> chord_extra_, chord_profile_;
};

// Expanded name of a file (200 characters at most).
std::string expand_name(const std::string& name);

// Loads the grid read from the segmented file open on unit u.
void load_grid(Grid& grid, int u);
// Reads the level files $TMP/niv1.tmp, niv2.tmp ... up to the first missing.
void load_levels(Levels& levels);

}  // namespace drapeline
