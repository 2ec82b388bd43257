#include "programs/meshthin/program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "programs/meshthin/dialogue.h"
#include "programs/meshthin/failure.h"
#include "programs/meshthin/file_names.h"
#include "programs/meshthin/mesh_reader.h"
#include "programs/meshthin/qrl_writer.h"
#include "programs/meshthin/settings.h"
#include "programs/meshthin/stl_pipeline.h"
#include "programs/meshthin/triangulation.h"

namespace meshthin {

namespace {

const char* const kVersion = "1.0";
const char* const kStars = "**************************************************************\n";

std::FILE* g_output = nullptr;
std::string g_outputName;
bool g_outputIsFile = false;  // a regular file, not a device or a pipe
StlPipeline* g_reading = nullptr;

// A failed run leaves no half-written output behind. Only a regular file is removed:
// an output such as /dev/null or /dev/full stays in place.
void removeOutput() {
  // The reading threads first: the input stays theirs until they end.
  if (g_reading != nullptr) g_reading->stop();
  if (g_output == nullptr) return;
  std::fclose(g_output);
  g_output = nullptr;
  if (g_outputIsFile) std::remove(g_outputName.c_str());
}

// A dot counts only in the last path component: "dir.v2/part" has no extension and gives npos.
std::size_t extensionDot(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

// The count is printed with "%d", so larger values are capped at INT_MAX.
int shownCount(long long n) { return static_cast<int>(std::min<long long>(n, INT_MAX)); }

[[noreturn]] void unreadable(const std::string& name, long long line) {
  std::printf("\a*** ERROR : Cannot read file %s at line %lld.\n", name.c_str(), line);
  failRun();
}

// The "\r" puts the cursor back at the line start, so each count overwrites the previous one.
void progress(long long count) {
  if (count % 500 == 0) std::printf("*** Triangles : %7lld\r", count);
}

}  // namespace

std::string stemOf(const std::string& name) {
  const std::size_t dot = extensionDot(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The length test comes first because three characters after the dot are indexed: "part.st" is
// refused, "part.STLx" accepted.
bool isStlName(const std::string& name) {
  const std::size_t dot = extensionDot(name);
  if (dot == std::string::npos || name.size() - dot - 1 < 3) return false;
  return std::tolower(static_cast<unsigned char>(name[dot + 1])) == 's' &&
         std::tolower(static_cast<unsigned char>(name[dot + 2])) == 't' &&
         std::tolower(static_cast<unsigned char>(name[dot + 3])) == 'l';
}

int runMeshthin() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  resetSettings();
  RunSettings& s = settings();

  std::printf("\a\n");
  std::printf("***********************************************\n");
  std::printf("***  SIMPLIFICATION OF BIG STL-FILES\n");
  std::printf("***       Version : %s\n", kVersion);
  std::printf("***********************************************\n\n");

  const std::string inName = normaliseName(askString("Input filename (format STL|QRL)", "part.stl"));
  const std::string inPath = resolveExisting(inName);
  std::FILE* in = inPath.empty() ? nullptr : std::fopen(inPath.c_str(), "rb");
  struct stat inStat;
  if (in == nullptr || fstat(fileno(in), &inStat) != 0 || S_ISDIR(inStat.st_mode)) {
    if (in != nullptr) std::fclose(in);
    std::printf("\a*** ERROR : Cannot open file %s.\n", inName.c_str());
    failRun();
  }

  const bool stl = isStlName(inName);
  if (stl) {
    std::printf("*** Input file format ............. STL\n");
    if (isBinaryStl(in)) {
      std::printf("\a*** ERROR : File %s is a binary STL file; only ASCII STL can be read.\n", inName.c_str());
      failRun();
    }
    if (askChar("Unit (1:mm | 2:inch)...........", '1') == '1') {
      std::printf("*** Unit .......................... mm\n");
    } else {
      std::printf("*** Unit .......................... inch\n");
      s.unitFactor = 25.4;
      s.pointSetter = setScaledPoint;
    }
  } else {
    s.pointSetter = setPoint;
    std::printf("*** Input file format ............. QRL\n");
  }

  double tolerance;
  do {
    tolerance = askDouble("Tolerance (mm).................", 0.02);
  } while (!(tolerance > 0.0));
  setTolerance(tolerance);

  const std::string outName = normaliseName(askString("Output filename (format QRL)...", stemOf(inName) + "_1.qrl"));
  struct stat outStat;
  if (outName == inName || outName == inPath ||
      (stat(outName.c_str(), &outStat) == 0 && outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino)) {
    std::printf("\a*** ERROR : Output file %s is the input file.\n", outName.c_str());
    failRun();
  }
  g_output = std::fopen(outName.c_str(), "wb");
  if (g_output == nullptr) {
    std::printf("\a*** ERROR : Cannot create file %s.\n", outName.c_str());
    failRun();
  }
  g_outputName = outName;
  g_outputIsFile = fstat(fileno(g_output), &outStat) == 0 && S_ISREG(outStat.st_mode);
  setFailureCleanup(removeOutput);

  MeshReader reader(in);
  long long expected = askInt("UPPER bound of the number of triangles (-1=UNKNOWN)", -1);
  if (expected <= 0) {
    std::printf("\n*** COUNTING TRIANGLES...\n");
    expected = stl ? reader.countStlTriangles() : reader.countQrlTriangles();
    if (!reader.rewind()) unreadable(inName, 1);
  }
  std::printf("*** Number of input triangles : %d\n", shownCount(expected));

  Triangulation mesh(2 * (expected + 10) / 3, expected + 10, 997);
  QrlWriter out(g_output);
  out.groupLine();
  std::printf("\a\n*** BUILDING THE MESH...\n");

  // Counted apart from the settings, which the parsing threads read for every
  // point: a write there would bounce their cache line between the threads.
  long long inputCount = 0;
  auto build = [&](int result, const Point* p, const Point& normal) {
    progress(++inputCount);
    if (result == 1) mesh.addTriangle(p[0], p[1], p[2], normal);
  };
  // STL reading runs ahead on other threads while the mesh is built; without
  // them, the two take turns. The scan reads past a facet whose reals do not
  // parse, so it runs on regular files only: a pipe could keep it waiting.
  long long errorLine = 0;
  if (stl) {
    if (reader.skipLine()) {
      bool read = false;
      if (S_ISREG(inStat.st_mode)) {
        StlPipeline pipe(reader);
        if (pipe.start()) {
          g_reading = &pipe;
          // Each facet is added once the next one has arrived, whose vertices
          // the mesh fetches from memory meanwhile.
          Point p[2][3];
          Point normal[2];
          int r[2];
          int k = 0;
          r[0] = pipe.next(p[0], normal[0], errorLine);
          while (r[k] != 0) {
            const int n = k ^ 1;
            r[n] = pipe.next(p[n], normal[n], errorLine);
            if (r[n] == 1) {
              for (const Point& q : p[n]) mesh.prefetch(q);
            }
            build(r[k], p[k], normal[k]);
            k = n;
          }
          read = true;
          g_reading = nullptr;
        }
      }
      if (!read) {
        readStlFacets(reader, build);
        errorLine = reader.errorLine();
      }
    } else {
      errorLine = reader.errorLine();
    }
  } else {
    readQrlFacets(reader, build);
    errorLine = reader.errorLine();
  }
  s.inputCount = inputCount;
  if (errorLine != 0) unreadable(inName, errorLine);
  std::fclose(in);

  std::printf("\a\n\n");
  std::printf("%s", kStars);
  std::printf("*** Number of INPUT triangles......: %7lld\n", s.inputCount);
  if (s.inputCount > mesh.triangleCount()) {
    std::printf("*** Number of INVALID triangles....: %7lld\n", s.inputCount - mesh.triangleCount());
  }
  std::printf("%s", kStars);

  std::printf("\n*** SIMPLIFYING THE MESH...\n");
  mesh.simplification(out);
  bool written = out.flush();
  if (std::fclose(g_output) != 0) written = false;
  g_output = nullptr;
  if (!written) {
    if (g_outputIsFile) std::remove(outName.c_str());
    std::printf("\a*** ERROR : Cannot write file %s.\n", outName.c_str());
    failRun();
  }
  setFailureCleanup(nullptr);

  std::printf("\a\n\n");
  std::printf("%s", kStars);
  std::printf("*** Number of OUTPUT polygons......: %7d\n", s.faceCount);
  std::printf("%s", kStars);
  std::printf("\a*** DONE\n");
  return 0;
}

}  // namespace meshthin
