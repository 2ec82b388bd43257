// Writes an ASCII STL terrain of flat terraces joined by curved ramps, on a square
// grid of two triangles a cell: meshthin_terrain <triangles> <file>.
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Samples a wave with a slight tilt, snapped to steps by terrainHeight, on an n x n grid. Each
// cell goes straight to the file, so memory use does not grow with the triangle count.
// Neighbouring cells evaluate the same corners and so share their edges.
double terrainHeight(double x, double y) {
    const double h = 12.0 * std::sin(x * 0.021) * std::cos(y * 0.017) + 0.04 * x + 6.0 * std::sin((x + y) * 0.009);
    // Terraces 2 mm high: flat for the first 70 % of each step, then a smooth ramp.
    const double step = 2.0;
    const double k = std::floor(h / step);
    const double f = h / step - k;
    // For h = 3.7, k = 1, f = 0.85 and t = 0.5, giving 3.0. The cubic has zero slope at both ends,
    // so ramps join the flats without a crease.
    const double t = f < 0.7 ? 0.0 : (f - 0.7) / 0.3;
    return step * (k + t * t * (3.0 - 2.0 * t));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <triangles> <file.stl>\n", argv[0]);
        return 2;
    }
    const long triangles = std::atol(argv[1]);
    // Rounding up leaves room to spare: 1000 triangles need n = 23, enough for 1058, and the loops
    // stop at 1000.
    const int n = static_cast<int>(std::ceil(std::sqrt(triangles / 2.0)));
    std::FILE* f = std::fopen(argv[2], "w");
    if (f == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    // Static, as a megabyte is much for a stack and the stream needs it until fclose.
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const double cell = 0.5;
    std::fprintf(f, "solid terrain\n");
    long written = 0;
    for (int i = 0; i < n && written < triangles; ++i) {
        for (int j = 0; j < n && written < triangles; ++j) {
            const double x0 = i * cell, x1 = (i + 1) * cell, y0 = j * cell, y1 = (j + 1) * cell;
            const double z00 = terrainHeight(x0, y0), z10 = terrainHeight(x1, y0);
            const double z01 = terrainHeight(x0, y1), z11 = terrainHeight(x1, y1);
            const double tri[2][9] = {{x0, y0, z00, x1, y0, z10, x1, y1, z11}, {x0, y0, z00, x1, y1, z11, x0, y1, z01}};
            for (int t = 0; t < 2 && written < triangles; ++t, ++written) {
                const double* p = tri[t];
                std::fprintf(f, "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n");
                for (int v = 0; v < 3; ++v) {
                    std::fprintf(f, "      vertex %.6e %.6e %.6e\n", p[3 * v], p[3 * v + 1], p[3 * v + 2]);
                }
                std::fprintf(f, "    endloop\n  endfacet\n");
            }
        }
    }
    std::fprintf(f, "endsolid terrain\n");
    // Buffered output may fail only at this flush, so the result is checked.
    if (std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
