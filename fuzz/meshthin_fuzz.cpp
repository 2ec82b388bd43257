// The simplifier's mesh readers, as its run uses them: the triangle count
// of the counting pass, the rewind, every facet of the building pass
// through the program's own reading loops, then the mesh simplified into a
// scratch output. STL facets are read a second
// time through the reading threads of a run, which must give the same. MESHTHIN_STL selects ASCII
// STL (meshthin_stl) or QRL polygon text (meshthin_qrl).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "programs/meshthin/failure.h"
#include "programs/meshthin/mesh_reader.h"
#include "programs/meshthin/program.h"
#include "programs/meshthin/qrl_writer.h"
#include "programs/meshthin/settings.h"
#include "programs/meshthin/stl_pipeline.h"
#include "programs/meshthin/triangulation.h"

using namespace meshthin;

namespace {

// The failed run ends in the harness's stop instead of the process exit.
void failure_stop() { qrlfuzz::throw_stop(-1); }

std::FILE* g_in = nullptr;
std::FILE* g_out = nullptr;

void close_files() {
    if (g_in) std::fclose(g_in);
    if (g_out) std::fclose(g_out);
    g_in = g_out = nullptr;
}

struct Facet {
    int result;
    Point p[3];
    Point normal;
};

bool same(const Point& a, const Point& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The threads of a run read the same facets and stop at the same line.
void pipelined_reading(const std::vector<Facet>& facets, long long error_line) {
    const long long at = std::ftell(g_in);
    std::rewind(g_in);
    MeshReader again(g_in);
    qrlfuzz::check(again.skipLine(), "solid line read once only");
    StlPipeline pipe(again);
    qrlfuzz::check(pipe.start(), "no reading threads");
    Point p[3];
    Point normal;
    long long stop = 0;
    std::size_t k = 0;
    int r;
    while ((r = pipe.next(p, normal, stop)) != 0) {
        qrlfuzz::check(k < facets.size() && facets[k].result == r, "pipelined facet result");
        if (r == 1) {
            const Facet& f = facets[k];
            qrlfuzz::check(same(f.p[0], p[0]) && same(f.p[1], p[1]) && same(f.p[2], p[2]) && same(f.normal, normal),
                           "pipelined facet points");
        }
        ++k;
    }
    qrlfuzz::check(k == facets.size() && stop == error_line, "pipelined end of the facets");
    std::fseek(g_in, at, SEEK_SET);
}

void run(const std::string& path, std::size_t size) {
    resetSettings();
    setTolerance(0.02);
    RunSettings& s = settings();
    g_in = std::fopen(path.c_str(), "rb");
    qrlfuzz::check(g_in != nullptr, "input not opened");
    if (MESHTHIN_STL && isBinaryStl(g_in)) return;  // refused before any reading
    MeshReader reader(g_in);
    long long expected = MESHTHIN_STL ? reader.countStlTriangles() : reader.countQrlTriangles();
    // A triangle takes at least one line of at least one byte.
    qrlfuzz::check(expected >= 0 && static_cast<std::size_t>(expected) <= size, "triangle count");
    if (!reader.rewind()) return;

    g_out = std::fopen(qrlfuzz::zone().tmp_path("out.qrl").c_str(), "wb");
    qrlfuzz::check(g_out != nullptr, "output not created");
    Triangulation mesh(2 * (expected + 10) / 3, expected + 10, 997);
    QrlWriter out(g_out);
    out.groupLine();
    auto build = [&](int r, const Point* p, const Point& normal) {
        ++s.inputCount;
        qrlfuzz::check(static_cast<std::size_t>(s.inputCount) <= size, "more facets than lines");
        if (r == 1) mesh.addTriangle(p[0], p[1], p[2], normal);
    };
    if (MESHTHIN_STL) {
        std::vector<Facet> facets;
        if (reader.skipLine()) {
            readStlFacets(reader, [&](int r, const Point* p, const Point& normal) {
                build(r, p, normal);
                facets.push_back(Facet{r, {p[0], p[1], p[2]}, normal});
            });
            pipelined_reading(facets, reader.errorLine());
        }
    } else {
        readQrlFacets(reader, build);
    }
    if (reader.errorLine() != 0) return;  // the run's "cannot read" failure
    qrlfuzz::check(mesh.triangleCount() <= s.inputCount, "more triangles than facets");
    mesh.simplification(out);
    out.flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const std::string path = in.tmp_file(MESHTHIN_STL ? "part.stl" : "part.qrl");
    setFailureCleanup(failure_stop);
    if (qrlfuzz::run([&] { run(path, size); })) qrlfuzz::check_status(qrlfuzz::last_stop(), {-1}, "failed run");
    setFailureCleanup(nullptr);
    close_files();
    return 0;
}
