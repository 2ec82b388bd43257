#include "programs/meshthin/qrl_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace meshthin {

namespace {
constexpr std::size_t kFlushSize = 1 << 20;
}

QrlWriter::QrlWriter(std::FILE* file) : file_(file) {
  if (file_ != nullptr) buffer_.reserve(kFlushSize + 4096);
}

void QrlWriter::maybeFlush() {
  if (file_ != nullptr && buffer_.size() >= kFlushSize) flush();
}

bool QrlWriter::flush() {
  if (file_ == nullptr) return !failed_;
  if (!buffer_.empty()) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

void QrlWriter::groupLine() {
  buffer_ += "2 2 40 0.0\n";
  maybeFlush();
}

void QrlWriter::faceLine(const float normal[3]) {
  buffer_ += "2 2 10 0.0\n";
  pointLine(normal[0], normal[1], normal[2]);
}

void QrlWriter::polygonHeader(int pointLines) {
  char tmp[32];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, pointLines);
  buffer_.append(tmp, r.ptr);
  buffer_ += " 1 22 0.0\n";
  maybeFlush();
}

namespace {

// "%.4f" of a value that is a float below 1e9 in size (every coordinate and
// normal written): its 24-bit significand times 10000 is exact in a double, so
// rounding that product to an integer (ties to even) gives printf's digits.
// 0 for any other value.
std::size_t fixed4(double v, char* out) {
  if (!(std::fabs(v) < 1e9) || static_cast<double>(static_cast<float>(v)) != v) return 0;
  auto n = static_cast<std::uint64_t>(std::nearbyint(std::fabs(v) * 10000.0));
  char digits[24];
  char* const end = digits + sizeof digits;
  char* p = end;
  for (int i = 0; i < 4; ++i) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (std::signbit(v)) *--p = '-';
  const auto len = static_cast<std::size_t>(end - p);
  std::memcpy(out, p, len);
  return len;
}

}  // namespace

// "%10.4lf": to_chars with a precision gives exactly what printf gives. Fields
// that fit keep their columns byte for byte. Where a field overflows its width
// the columns are lost, and a number starting with a digit next to it would run
// into it ("100250.000030000.0000"), so it gets one blank before it.
std::size_t QrlWriter::real10(double v, bool first, bool afterOverflow) {
  char tmp[400];
  std::size_t len = fixed4(v, tmp);
  if (len == 0) {
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 4);
    if (r.ec == std::errc()) {
      len = static_cast<std::size_t>(r.ptr - tmp);
    } else {
      len = static_cast<std::size_t>(std::snprintf(tmp, sizeof tmp, "%.4f", v));
    }
  }
  if (len < 10) {
    buffer_.append(10 - len, ' ');
  } else if (!first && tmp[0] != '-' && (len > 10 || afterOverflow)) {
    buffer_ += ' ';
  }
  buffer_.append(tmp, len);
  return len;
}

void QrlWriter::pointLine(double x, double y, double z) {
  const std::size_t lx = real10(x, true, false);
  const std::size_t ly = real10(y, false, lx > 10);
  real10(z, false, ly > 10);
  buffer_ += '\n';
  maybeFlush();
}

bool withinChord(const Point& a, const Point& b, const Point& p) {
  const double tol2 = settings().boundaryTolerance2;
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double dz = static_cast<double>(b.z) - a.z;
  const double ex = static_cast<double>(p.x) - a.x;
  const double ey = static_cast<double>(p.y) - a.y;
  const double ez = static_cast<double>(p.z) - a.z;
  const double dd = dx * dx + dy * dy + dz * dz;
  const double ee = ex * ex + ey * ey + ez * ez;
  const double de = dx * ex + dy * ey + dz * ez;
  // Distance to the segment: beyond either end it is the distance to that end,
  // so a point far out along a short chord (a spike) is never within.
  if (de <= 0.0 || dd <= 0.0) return ee <= tol2;
  if (de >= dd) {
    const double fx = static_cast<double>(p.x) - b.x;
    const double fy = static_cast<double>(p.y) - b.y;
    const double fz = static_cast<double>(p.z) - b.z;
    return fx * fx + fy * fy + fz * fz <= tol2;
  }
  return ee - de * de / dd <= tol2;
}

void thinLoop(int& n, std::vector<Point>& points) {
  if (n <= 2) return;
  int anchor = 0;
  int kept = 1;  // point 0 stays in place
  for (int i = 1; i <= n - 2; ++i) {
    bool drop = i + 1 - anchor <= 50;
    for (int k = anchor + 1; drop && k <= i; ++k) {
      drop = withinChord(points[anchor], points[i + 1], points[k]);
    }
    if (!drop) {
      // Packing writes at or before i: every point still to be read lies beyond.
      points[kept++] = points[i];
      anchor = i;
    }
  }
  points[kept++] = points[n - 1];
  n = kept;
}

void writePolygon(QrlWriter& out, std::vector<Point>& points, int n) {
  thinLoop(n, points);
  out.polygonHeader(n + 1);
  for (int i = 0; i < n; ++i) out.pointLine(points[i]);
  out.pointLine(points[0]);
}

void writeTriangleFace(QrlWriter& out, const Point& a, const Point& b, const Point& c) {
  out.polygonHeader(4);
  out.pointLine(a);
  out.pointLine(b);
  out.pointLine(c);
  out.pointLine(a);
}

}  // namespace meshthin
