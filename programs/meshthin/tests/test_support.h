// Helpers of the meshthin tests: the temporary directory (qrltesting), files, STL text, running
// the program with piped answers, and parsing its QRL output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/tempdir.h"

namespace meshthin_test {

// Used both for STL corners and for points read back from QRL text, so the measuring helpers below
// serve either side.
struct P3 {
  double x, y, z;
};
using Tri = std::array<P3, 3>;

using qrltesting::TempDir;

// Any earlier content is replaced. The stream closes on return, so the text is on file before a
// program started afterwards reads it.
inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string stlText(const std::vector<Tri>& tris, const char* name = "part") {
  std::string s = std::string("solid ") + name + "\n";
  char line[200];
  for (const Tri& t : tris) {
    s += "  facet normal 0 0 0\n    outer loop\n";
    for (const P3& p : t) {
      // Nine significant digits are enough to bring a float back exactly, so float coordinates
      // survive the trip through text.
      std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", p.x, p.y, p.z);
      s += line;
    }
    s += "    endloop\n  endfacet\n";
  }
  s += std::string("endsolid ") + name + "\n";
  return s;
}

// The twelve facets of the cube [0, 10]^3.
inline std::vector<Tri> cubeFacets() {
  // Corners 0 to 3 go round the bottom, and corner i + 4 lies directly above corner i.
  const P3 v[8] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
  // Each facet runs counter-clockwise seen from outside, so its cross product points out of the
  // cube: {0, 2, 1} gives -z and {4, 5, 6} gives +z.
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<Tri> out;
  for (const auto& t : f) out.push_back(Tri{v[t[0]], v[t[1]], v[t[2]]});
  return out;
}

// Unit squares (side `size`) of a grid in the plane z = 0, two triangles each,
// for every cell (i, j) that `keep` accepts.
template <class Keep>
std::vector<Tri> gridSquares(int n, double size, Keep keep) {
  std::vector<Tri> out;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (!keep(i, j)) continue;
      // Corners come from index times size, not from a running sum, so neighbouring cells get
      // identical coordinates for the corners they share.
      const P3 a{i * size, j * size, 0}, b{(i + 1) * size, j * size, 0};
      const P3 c{(i + 1) * size, (j + 1) * size, 0}, d{i * size, (j + 1) * size, 0};
      // Both triangles share the diagonal a-c and, for a positive size, turn counter-clockwise
      // seen from +z.
      out.push_back(Tri{a, b, c});
      out.push_back(Tri{a, c, d});
    }
  }
  return out;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs meshthin in `dir` with the answers piped to its standard input.
inline RunResult runProgram(const TempDir& dir, const std::string& answers) {
  writeFile(dir.file("answers.txt"), answers);
  const std::string cmd = "cd '" + dir.path() + "' && '" MESHTHIN_PROGRAM "' < answers.txt > stdout.txt 2> stderr.txt";
  // The call waits for the shell to end, so both output files are complete when they are read
  // below.
  const int raw = std::system(cmd.c_str());
  RunResult r;
  // Exit codes lie in 0 to 255 (exit(-1) arrives as 255), so -1 can only mean that there was no
  // normal exit.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = readFile(dir.file("stdout.txt"));
  r.err = readFile(dir.file("stderr.txt"));
  return r;
}

struct QrlFace {
  std::array<double, 3> normal{};
  std::vector<std::vector<P3>> polygons;
};

// Check ok first: when it is false, the other members may hold only what was read before the bad
// line.
struct QrlOutput {
  int groupLines = 0;
  std::vector<int> groupBeforeFace;  // face numbers (from 1) a group line precedes
  std::vector<QrlFace> faces;
  bool ok = true;
};

inline QrlOutput parseQrl(const std::string& text) {
  QrlOutput q;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int n, a, code;
    double r;
    if (std::sscanf(line.c_str(), "%d%d%d%lf", &n, &a, &code, &r) != 4) {
      q.ok = false;
      return q;
    }
    if (code == 40) {
      ++q.groupLines;
      // With 1999 faces read so far, the group line precedes face 2000.
      q.groupBeforeFace.push_back(static_cast<int>(q.faces.size()) + 1);
    } else if (code == 10) {
      QrlFace f;
      std::getline(in, line);
      if (std::sscanf(line.c_str(), "%lf%lf%lf", &f.normal[0], &f.normal[1], &f.normal[2]) != 3) q.ok = false;
      // The face is stored even when its normal is malformed, so that the polygons after it still
      // have an owner.
      q.faces.push_back(f);
    } else if (code == 22 && !q.faces.empty()) {
      std::vector<P3> poly;
      // The header's first number says how many point lines follow; a closed square has 5.
      for (int i = 0; i < n; ++i) {
        std::getline(in, line);
        P3 p{};
        if (std::sscanf(line.c_str(), "%lf%lf%lf", &p.x, &p.y, &p.z) != 3) q.ok = false;
        poly.push_back(p);
      }
      q.faces.back().polygons.push_back(poly);
    } else {
      // An unknown code ends up here, and so does a polygon that comes before any face.
      q.ok = false;
      return q;
    }
  }
  return q;
}

// Area of a closed polygon (last point repeats the first) seen along `normal`.
inline double polygonArea(const std::vector<P3>& poly, const std::array<double, 3>& normal) {
  double sx = 0, sy = 0, sz = 0;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    const P3& a = poly[i];
    const P3& b = poly[i + 1];
    sx += a.y * b.z - a.z * b.y;
    sy += a.z * b.x - a.x * b.z;
    sz += a.x * b.y - a.y * b.x;
  }
  // The summed cross products are projected on the normal, which must have unit length. A square
  // of side 10 in z = 0 sums to 200 and gives 100. The absolute value drops the direction of
  // travel, so holes count as positive too.
  return std::fabs(sx * normal[0] + sy * normal[1] + sz * normal[2]) / 2.0;
}

// The closing edge counts only if the last point repeats the first.
inline double polygonLength(const std::vector<P3>& poly) {
  double s = 0;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    s += std::hypot(poly[i + 1].x - poly[i].x, poly[i + 1].y - poly[i].y, poly[i + 1].z - poly[i].z);
  }
  return s;
}

// Half the length of the cross product of two edges; a collapsed triangle gives 0.
inline double triangleArea(const Tri& t) {
  const double ux = t[1].x - t[0].x, uy = t[1].y - t[0].y, uz = t[1].z - t[0].z;
  const double vx = t[2].x - t[0].x, vy = t[2].y - t[0].y, vz = t[2].z - t[0].z;
  return std::hypot(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx) / 2.0;
}

}  // namespace meshthin_test
