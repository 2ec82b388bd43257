// Writer of the QRL polygon text: group, face and polygon elements with points
// written "%10.4lf%10.4lf%10.4lf" (a blank keeps a full-width field apart from
// the one before it). Buffered; keeps the text in memory when given no file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "programs/meshthin/settings.h"

namespace meshthin {

class QrlWriter {
 public:
  explicit QrlWriter(std::FILE* file = nullptr);
  QrlWriter(const QrlWriter&) = delete;
  QrlWriter& operator=(const QrlWriter&) = delete;

  void groupLine();                              // "2 2 40 0.0"
  void faceLine(const float normal[3]);          // "2 2 10 0.0" and the normal
  void polygonHeader(int pointLines);            // "%d 1 22 0.0"
  void pointLine(double x, double y, double z);  // three reals 10 wide, 4 decimals
  void pointLine(const Point& p) { pointLine(p.x, p.y, p.z); }

  // Writes out what is buffered; false once any write to the file has failed.
  bool flush();
  bool failed() const { return failed_; }

  // Text written so far (memory mode only).
  const std::string& text() const { return buffer_; }

 private:
  std::size_t real10(double v, bool first, bool afterOverflow);
  void maybeFlush();

  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

// Writes a loop of n points (thinned first) as one polygon, closed by its first point again.
void writePolygon(QrlWriter& out, std::vector<Point>& points, int n);

// Writes a face of one triangle: its three vertices and the first again.
void writeTriangleFace(QrlWriter& out, const Point& a, const Point& b, const Point& c);

// Loop thinning: drops points within the boundary tolerance of the chord of their neighbours.
// Kept on purpose: a chord reaches at most 50 points past its anchor, so a long straight
// edge keeps one point in every 50; the polygons written before were thinned so.
void thinLoop(int& n, std::vector<Point>& points);

// Whether p lies within the boundary tolerance of the segment from a to b.
bool withinChord(const Point& a, const Point& b, const Point& p);

}  // namespace meshthin
