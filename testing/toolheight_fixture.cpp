/*
 * Samples the analytic part under a tool's disk to get figures that tests can compare against. The
 * tool height is the largest sum of part height and tool lift over a grid of offsets, narrowed
 * afterwards around the winning offset. The model loss walks a similar grid, interpolates each
 * cell from its four nodes and keeps the largest shortfall.
 */
#include "testing/toolheight_fixture.h"

#include <algorithm>
#include <cmath>

#include "testing/machined_part.h"

namespace qrltesting {

namespace {

// Height of the reference point over a part point at horizontal distance d
// from the axis (the corner circle's centres lie radius - corner out).
double lift(const ToolShape& t, double d) {
    // e is how far d reaches into the rounded rim; nearer the axis it is zero and the lift equals
    // corner. With radius 5 and corner 1, d = 4.6 gives e = 0.6 and a lift of 0.8.
    const double e = std::max(0.0, d - (t.radius - t.corner));
    return e > t.corner ? -1e30 : std::sqrt(t.corner * t.corner - e * e);
}

}  // namespace

double machined_part_tool_height(const ToolShape& t, double x, double y) {
    double best = -1e30, bx = 0, by = 0;
    const double s = std::min(0.2, t.radius / 8);
    for (double dx = -t.radius; dx <= t.radius + 1e-9; dx += s)
        for (double dy = -t.radius; dy <= t.radius + 1e-9; dy += s) {
            const double d = std::hypot(dx, dy);
            if (d > t.radius) continue;
            const double z = machined_part_height(x + dx, y + dy) + lift(t, d);
            if (z > best) best = z, bx = dx, by = dy;
        }
    // Refined around the best sample, four times finer each round.
    for (double sc = s / 4; sc > 1e-4; sc /= 4) {
        // The centre is held for the round because bx and by move inside the loops. Six quarter
        // steps reach 1.5 steps of the previous grid, past the neighbouring samples.
        const double cx = bx, cy = by;
        for (int a = -6; a <= 6; ++a)
            for (int b = -6; b <= 6; ++b) {
                const double dx = cx + a * sc, dy = cy + b * sc, d = std::hypot(dx, dy);
                if (d > t.radius) continue;
                const double z = machined_part_height(x + dx, y + dy) + lift(t, d);
                if (z > best) best = z, bx = dx, by = dy;
            }
    }
    return best;
}

double machined_part_model_loss(const ToolShape& t, double x, double y, double step) {
    auto node = [step](int i, int j) {
        return machined_part_height(std::min(MachinedPart::xmax, MachinedPart::xmin + i * step),
                                    std::min(MachinedPart::ymax, MachinedPart::ymin + j * step));
    };
    double loss = 0;
    const double s = std::min(0.1, t.radius / 8);
    for (double dx = -t.radius; dx <= t.radius + 1e-9; dx += s)
        for (double dy = -t.radius; dy <= t.radius + 1e-9; dy += s) {
            if (std::hypot(dx, dy) > t.radius) continue;
            const double px = x + dx, py = y + dy;
            const double fx = (px - MachinedPart::xmin) / step, fy = (py - MachinedPart::ymin) / step;
            const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
            const double u = fx - i, v = fy - j;
            const double h00 = node(i, j), h10 = node(i + 1, j), h01 = node(i, j + 1), h11 = node(i + 1, j + 1);
            // Splits the cell along h00-h11 here and along h10-h01 for d2; the lower surface
            // counts.
            const double d1 =
                u >= v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + u * (h11 - h01) + v * (h01 - h00);
            const double d2 = u + v <= 1 ? h00 + u * (h10 - h00) + v * (h01 - h00)
                                         : h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
            loss = std::max(loss, machined_part_height(px, py) - std::min(d1, d2));
        }
    return loss;
}

}  // namespace qrltesting
