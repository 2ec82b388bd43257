// Readers of the simplifier's inputs: ASCII STL facets and the triangle facets of
// QRL polygon text, with the check that keeps only well-shaped triangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "programs/meshthin/line_reader.h"
#include "programs/meshthin/settings.h"

namespace meshthin {

// Checks p0, p1, p2: every edge longer than 0.01 and a height over the longest edge
// above 0.01. Gives 1 and the unit normal (p1 - p0) x (p2 - p0), or -1 (also when
// the normal is not finite).
int checkTriangle(const Point& p0, const Point& p1, const Point& p2, Point& normal);

// Whether an STL file is binary: its size matches the triangle count after the
// 80-byte header, or its first bytes hold a NUL. Leaves the file at its start.
bool isBinaryStl(std::FILE* file);

// One ASCII STL facet as the scan leaves it for the parse: the texts holding its
// reals (after the normal's 'l' and each vertex's 'x'), in the order they are read.
struct StlFacetText {
  struct Reals {
    long long line = 0;
    bool parsed = false;  // a long text is parsed by the scan: ok and values
    bool ok = false;
    std::uint8_t length = 0;
    char text[48];
    double values[3];
  };
  static constexpr std::size_t kShortText = sizeof(Reals::text);

  int count = 0;  // texts read (0 to 4)
  // After them: 0 the facet is whole; -1 the facets end (no error); above 0 the
  // line at which the input stopped being readable.
  long long end = 0;
  Reals reals[4];
};

// The parse of a scanned facet, as readStlFacet gives it: 1 valid, -1 invalid,
// or 0 with `stopLine` the line where the input stopped being readable (0 when
// the facets just ended).
int parseStlFacet(const StlFacetText& t, Point p[3], Point& normal, long long& stopLine);

class MeshReader {
 public:
  explicit MeshReader(std::FILE* file) : lines_(file) {}

  // 1 valid triangle, -1 invalid, 0 at the end of the facets. Several solids are read
  // one after another; text after the last one is not read. 0 on a line that is not
  // a facet (or cannot be read) sets errorLine().
  int readStlFacet(Point p[3], Point& normal);
  // readStlFacet in two steps, so the parse can run apart: reads the lines of the
  // next facet and keeps the texts of its reals. False once the scan is over (the
  // facet `t` then ends the facets, or a text without its letter stops them).
  bool scanStlFacet(StlFacetText& t);
  // Number of lines divided by 7.
  long long countStlTriangles();
  // Reads and drops one line; false when there is none.
  bool skipLine();

  // Code of the next element header (blank lines are passed over), or 0 at the end
  // of the file or when the line is not a header (which sets errorLine()).
  int readQrlElement();
  // Reads the next line as the unit factor; the factor stays 1.0 when that fails.
  void readQrlUnit(double& factor);
  // 1 valid, -1 invalid, 0 when the element is not a triangle facet (sets errorLine()).
  int readQrlFacet(Point p[4], Point& normal);
  // Skips the body of an element of another code (a polygon's point lines, a unit's
  // factor); false when the body is not there (sets errorLine()).
  bool skipQrlElement(int code);
  // Number of header lines whose integers are 4, 1 and 22.
  long long countQrlTriangles();

  bool rewind();
  // Line at which the input stopped being readable before its end; 0 when none.
  long long errorLine() const { return errorLine_; }

 private:
  bool nextLine(std::string_view& line);
  int stopAt(long long line);
  int readPointLine(Point& p);

  LineReader lines_;
  long long errorLine_ = 0;
  int header_[3] = {0, 0, 0};
};

// Header of a QRL element: three integers and a real ("%d%d%d%lf").
bool parseQrlHeader(std::string_view line, int ints[3], double& real);
// Three reals from the start of `text`.
bool parseThreeReals(std::string_view text, double out[3]);

}  // namespace meshthin
