#include "programs/meshthin/mesh_reader.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace meshthin {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

const char* skipSpace(const char* p, const char* e) {
  while (p < e && isSpace(*p)) ++p;
  return p;
}

// Exact powers of ten of a double.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimal numbers of at most 19 digits and a small exponent: the digits and
// the power of ten are both exact doubles, so one multiplication or division gives
// the correctly rounded value, the same as from_chars. Anything else: false.
bool fastReal(const char*& p, const char* e, double& out) {
  const char* q = p;
  bool negative = false;
  if (q < e && *q == '-') {
    negative = true;
    ++q;
  }
  std::uint64_t m = 0;
  int digits = 0;
  int exponent = 0;
  while (q < e && *q >= '0' && *q <= '9') {
    m = m * 10 + static_cast<unsigned>(*q++ - '0');
    ++digits;
  }
  if (q < e && *q == '.') {
    ++q;
    while (q < e && *q >= '0' && *q <= '9') {
      m = m * 10 + static_cast<unsigned>(*q++ - '0');
      ++digits;
      --exponent;
    }
  }
  if (digits == 0 || digits > 19) return false;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    bool negExp = false;
    if (x < e && (*x == '+' || *x == '-')) negExp = *x++ == '-';
    if (x < e && *x >= '0' && *x <= '9') {
      int ev = 0;
      int n = 0;
      while (x < e && *x >= '0' && *x <= '9') {
        ev = ev * 10 + (*x++ - '0');
        if (++n > 4) return false;
      }
      exponent += negExp ? -ev : ev;
      q = x;
    }
  }
  if (m > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  double v = static_cast<double>(m);
  v = exponent < 0 ? v / kPow10[-exponent] : v * kPow10[exponent];
  out = negative ? -v : v;
  p = q;
  return true;
}

bool startsWithWord(const char* p, const char* e, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (p == e || (*p & ~0x20) != *word) return false;
  }
  return true;
}

// Infinities and NaNs as older Windows C libraries print them after "1.": "#INF00",
// "#IND00", "#QNAN0", "#SNAN0", with digits and an exponent after them. `p` is at
// the '#'; on a match it moves past the token and `out` gets the value.
void windowsSpecial(const char*& p, const char* e, double& out) {
  const char* q = p + 1;
  bool inf = false;
  if (startsWithWord(q, e, "INF")) {
    inf = true;
    q += 3;
  } else if (startsWithWord(q, e, "IND")) {
    q += 3;
  } else if (startsWithWord(q, e, "QNAN") || startsWithWord(q, e, "SNAN")) {
    q += 4;
  } else {
    return;
  }
  while (q < e && *q >= '0' && *q <= '9') ++q;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    if (x < e && (*x == '+' || *x == '-')) ++x;
    if (x < e && *x >= '0' && *x <= '9') {
      while (x < e && *x >= '0' && *x <= '9') ++x;
      q = x;
    }
  }
  out = inf ? std::copysign(HUGE_VAL, out) : std::copysign(std::nan(""), out);
  p = q;
}

// A real in free form, as "%lf" reads it.
bool parseReal(const char*& p, const char* e, double& out) {
  p = skipSpace(p, e);
  const char* start = p;
  if (p < e && *p == '+') {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) return false;
  }
  if (!fastReal(p, e, out)) {
    const auto r = std::from_chars(p, e, out);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the range of a double: strtod's value (infinity or zero).
      std::string token(start, r.ptr);
      out = std::strtod(token.c_str(), nullptr);
    }
    p = r.ptr;
  }
  if (p < e && *p == '#' && p[-1] == '.') windowsSpecial(p, e, out);
  return true;
}

// An integer in free form, as "%d" reads it; out of range does not parse.
bool parseInt(const char*& p, const char* e, int& out) {
  p = skipSpace(p, e);
  if (p < e && *p == '+') {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) return false;
  }
  const auto r = std::from_chars(p, e, out);
  if (r.ec != std::errc()) return false;
  p = r.ptr;
  return true;
}

bool isBlank(std::string_view line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

char firstLetter(std::string_view line) {
  const char* p = skipSpace(line.data(), line.data() + line.size());
  return p < line.data() + line.size() ? *p : '\0';
}

// The three reals after the first `lower` of the line (an `upper` when it has none).
bool realsAfter(std::string_view line, char lower, char upper, double out[3]) {
  std::size_t at = line.find(lower);
  if (at == std::string_view::npos) at = line.find(upper);
  if (at == std::string_view::npos) return false;
  return parseThreeReals(line.substr(at + 1), out);
}

double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

bool parseThreeReals(std::string_view text, double out[3]) {
  const char* p = text.data();
  const char* e = p + text.size();
  for (int i = 0; i < 3; ++i) {
    if (!parseReal(p, e, out[i])) return false;
  }
  return true;
}

bool parseQrlHeader(std::string_view line, int ints[3], double& real) {
  const char* p = line.data();
  const char* e = p + line.size();
  for (int i = 0; i < 3; ++i) {
    if (!parseInt(p, e, ints[i])) return false;
  }
  return parseReal(p, e, real);
}

// In double precision: the squared cross product of float coordinates overflows a
// float for edges above about 3e9, never a double.
int checkTriangle(const Point& p0, const Point& p1, const Point& p2, Point& normal) {
  const double ux = double(p1.x) - p0.x, uy = double(p1.y) - p0.y, uz = double(p1.z) - p0.z;
  const double vx = double(p2.x) - p0.x, vy = double(p2.y) - p0.y, vz = double(p2.z) - p0.z;
  const double e0 = length(ux, uy, uz);
  const double e1 = length(double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z);
  const double e2 = length(vx, vy, vz);
  if (!(e0 > 0.01) || !(e1 > 0.01) || !(e2 > 0.01)) return -1;
  double longest = e0;
  if (e1 > longest) longest = e1;
  if (e2 > longest) longest = e2;
  const double nx = uy * vz - uz * vy;
  const double ny = uz * vx - ux * vz;
  const double nz = ux * vy - uy * vx;
  const double len = length(nx, ny, nz);
  // |n| / longest edge is the triangle's height over that edge.
  if (!(len / longest > 0.01)) return -1;
  const Point unit{static_cast<float>(nx / len), static_cast<float>(ny / len), static_cast<float>(nz / len)};
  if (!std::isfinite(unit.x) || !std::isfinite(unit.y) || !std::isfinite(unit.z)) return -1;
  normal = unit;
  return 1;
}

bool isBinaryStl(std::FILE* file) {
  unsigned char head[84];
  std::rewind(file);
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  if (std::memchr(head, 0, got) != nullptr) return true;
  struct stat st;
  if (got == sizeof head && fstat(fileno(file), &st) == 0) {
    const std::uint64_t count = static_cast<std::uint64_t>(head[80]) | static_cast<std::uint64_t>(head[81]) << 8 |
                                static_cast<std::uint64_t>(head[82]) << 16 | static_cast<std::uint64_t>(head[83]) << 24;
    if (84 + 50 * count == static_cast<std::uint64_t>(st.st_size)) return true;
  }
  return false;
}

bool MeshReader::nextLine(std::string_view& line) { return lines_.next(line); }

// Records where the input stopped being readable: the line just read, or the line
// after the last one when the file ended or could not be read.
int MeshReader::stopAt(long long line) {
  errorLine_ = line;
  return 0;
}

bool MeshReader::rewind() {
  errorLine_ = 0;
  return lines_.rewind();
}

bool MeshReader::skipLine() {
  std::string_view line;
  if (nextLine(line)) return true;
  if (lines_.readError()) stopAt(lines_.lineNumber() + 1);
  return false;
}

int MeshReader::readStlFacet(Point p[3], Point& normal) {
  std::string_view line;
  for (;;) {
    if (!nextLine(line)) return lines_.readError() ? stopAt(lines_.lineNumber() + 1) : 0;
    if (isBlank(line)) continue;
    const char c = firstLetter(line);
    if (c == 'f' || c == 'F') break;
    if (c != 'e' && c != 'E') return stopAt(lines_.lineNumber());
    // End of a solid: another solid may follow; any other text after it (an
    // exporter's comment or padding) is not read.
    for (;;) {
      if (!nextLine(line)) return lines_.readError() ? stopAt(lines_.lineNumber() + 1) : 0;
      if (isBlank(line)) continue;
      const char s = firstLetter(line);
      if (s == 's' || s == 'S') break;
      return 0;
    }
  }

  double r[3];
  if (!realsAfter(line, 'l', 'L', r)) return stopAt(lines_.lineNumber());
  normal = Point{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
  if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1);  // outer loop
  for (int i = 0; i < 3; ++i) {
    if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1);
    if (!realsAfter(line, 'x', 'X', r)) return stopAt(lines_.lineNumber());
    settings().pointSetter(p[i], r[0], r[1], r[2]);
  }
  for (int i = 0; i < 2; ++i) {  // endloop, endfacet
    if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1);
  }
  return checkTriangle(p[0], p[1], p[2], normal);
}

namespace {

// The text after the first `lower` of the line (an `upper` when it has none) into
// r: kept when short, else parsed at once. False when the letter is missing.
bool keepReals(std::string_view line, char lower, char upper, long long lineNumber, StlFacetText::Reals& r) {
  r.line = lineNumber;
  std::size_t at = line.find(lower);
  if (at == std::string_view::npos) at = line.find(upper);
  if (at == std::string_view::npos) {
    r.parsed = true;
    r.ok = false;
    return false;
  }
  const std::string_view text = line.substr(at + 1);
  if (text.size() <= StlFacetText::kShortText) {
    r.parsed = false;
    r.length = static_cast<std::uint8_t>(text.size());
    std::memcpy(r.text, text.data(), text.size());
  } else {
    r.parsed = true;
    r.ok = parseThreeReals(text, r.values);
  }
  return true;
}

}  // namespace

// The steps of readStlFacet up to the parse of the reals; each stop of the reading
// is kept in `end` after the texts read before it.
bool MeshReader::scanStlFacet(StlFacetText& t) {
  t.count = 0;
  t.end = 0;
  std::string_view line;
  auto ended = [&](long long end) {
    t.end = end;
    return false;
  };
  for (;;) {
    if (!nextLine(line)) return ended(lines_.readError() ? lines_.lineNumber() + 1 : -1);
    if (isBlank(line)) continue;
    const char c = firstLetter(line);
    if (c == 'f' || c == 'F') break;
    if (c != 'e' && c != 'E') return ended(lines_.lineNumber());
    for (;;) {
      if (!nextLine(line)) return ended(lines_.readError() ? lines_.lineNumber() + 1 : -1);
      if (isBlank(line)) continue;
      const char s = firstLetter(line);
      if (s == 's' || s == 'S') break;
      return ended(-1);
    }
  }
  t.count = 1;
  if (!keepReals(line, 'l', 'L', lines_.lineNumber(), t.reals[0])) return false;
  if (!nextLine(line)) return ended(lines_.lineNumber() + 1);  // outer loop
  for (int i = 1; i <= 3; ++i) {
    if (!nextLine(line)) return ended(lines_.lineNumber() + 1);
    t.count = i + 1;
    if (!keepReals(line, 'x', 'X', lines_.lineNumber(), t.reals[i])) return false;
  }
  for (int i = 0; i < 2; ++i) {  // endloop, endfacet
    if (!nextLine(line)) return ended(lines_.lineNumber() + 1);
  }
  return true;
}

int parseStlFacet(const StlFacetText& t, Point p[3], Point& normal, long long& stopLine) {
  for (int i = 0; i < t.count; ++i) {
    const StlFacetText::Reals& r = t.reals[i];
    double v[3];
    bool ok = r.ok;
    if (r.parsed) {
      v[0] = r.values[0];
      v[1] = r.values[1];
      v[2] = r.values[2];
    } else {
      ok = parseThreeReals(std::string_view(r.text, r.length), v);
    }
    if (!ok) {
      stopLine = r.line;
      return 0;
    }
    if (i == 0) {
      normal = Point{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    } else {
      settings().pointSetter(p[i - 1], v[0], v[1], v[2]);
    }
  }
  if (t.count < 4 || t.end != 0) {
    stopLine = t.end > 0 ? t.end : 0;
    return 0;
  }
  return checkTriangle(p[0], p[1], p[2], normal);
}

long long MeshReader::countStlTriangles() { return lines_.countLines() / 7; }

int MeshReader::readQrlElement() {
  std::string_view line;
  for (;;) {
    if (!nextLine(line)) return lines_.readError() ? stopAt(lines_.lineNumber() + 1) : 0;
    if (!isBlank(line)) break;
  }
  double real;
  if (!parseQrlHeader(line, header_, real)) return stopAt(lines_.lineNumber());
  return header_[2];
}

void MeshReader::readQrlUnit(double& factor) {
  factor = 1.0;
  std::string_view line;
  if (!nextLine(line)) return;
  const char* p = line.data();
  double f;
  if (parseReal(p, line.data() + line.size(), f)) factor = f;
}

int MeshReader::readPointLine(Point& p) {
  std::string_view line;
  if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1);
  double r[3];
  if (!parseThreeReals(line, r)) return stopAt(lines_.lineNumber());
  settings().pointSetter(p, r[0], r[1], r[2]);
  return 1;
}

int MeshReader::readQrlFacet(Point p[4], Point& normal) {
  std::string_view line;
  if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1);
  double r[3];
  if (!parseThreeReals(line, r)) return stopAt(lines_.lineNumber());
  normal = Point{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])};
  if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1);
  int ints[3];
  double real;
  if (!parseQrlHeader(line, ints, real) || ints[0] != 4 || ints[1] != 1 || ints[2] != 22) {
    return stopAt(lines_.lineNumber());
  }
  for (int i = 0; i < 4; ++i) {
    if (readPointLine(p[i]) == 0) return 0;
  }
  return checkTriangle(p[0], p[1], p[2], normal);
}

bool MeshReader::skipQrlElement(int code) {
  long long body = 0;
  if (code == 22) {
    if (header_[0] < 0) return stopAt(lines_.lineNumber()) != 0;
    body = header_[0];
  } else if (code == 100) {
    body = 1;
  }
  std::string_view line;
  for (long long i = 0; i < body; ++i) {
    if (!nextLine(line)) return stopAt(lines_.lineNumber() + 1) != 0;
  }
  return true;
}

long long MeshReader::countQrlTriangles() {
  std::string_view line;
  long long n = 0;
  int ints[3];
  double real;
  while (nextLine(line)) {
    if (parseQrlHeader(line, ints, real) && ints[0] == 4 && ints[1] == 1 && ints[2] == 22) ++n;
  }
  return n;
}

}  // namespace meshthin
