/*
 * Keeps the one set of tool values that the projection code shares, and derives the sampling
 * tables from it. projctx_set_tool fills the context first, because projctx_tables reads its input
 * from there, and the tables are replaced once each check has passed. The two refuse functions
 * print the values at fault and then stop with error 11.
 */
#include "partmodel/projcontext.h"

#include <cmath>
#include <cstdio>

#include "partmodel/projstores.h"
#include "partmodel/projtables.h"
#include "support/freeform.h"
#include "support/runmarker.h"

namespace partmodel {

ProjContext& projctx() {
    static ProjContext ctx;
    return ctx;
}

int projctx_tables() {
    const ProjContext& c = projctx();
    // A corner radius beyond the tool's radius (PAR(4) below PAR(3)) puts
    // the corner centres across the axis: no tool has that shape.
    if (!(c.a >= 0.0f)) return -1;
    Sampling s;
    if (!parout(c.r, c.a, 0.0f, s)) return -1;
    // The angle whose chord on the circle of radius a + r + offmax deviates
    // by e from the arc.
    const double big = static_cast<double>(c.a) + c.r + c.offmax;
    // With a = 0, r = 5, offmax = 0 and e = 0.005 the ratio is 4.995 / 5 = 0.999, whose arccosine
    // is about 2.56 degrees; doubled, it gives a step of about 5.13 degrees.
    const double ratio = (static_cast<double>(c.a) - c.e + c.r + c.offmax) / big;
    // The negated tests also catch NaN. A ratio of exactly 1, where e is lost in rounding, would
    // give a step of 0.
    if (!(big > 0.0) || !(ratio >= -1.0 && ratio < 1.0)) return -1;
    const float dang = 2.0f * static_cast<float>(std::acos(ratio) * 57.29577951308232);
    AngleTables angles;
    if (!tabsincos(dang, c.a, angles)) return -1;
    tabhout(s.rad15, c.a, 0.0f, height_table());
    angle_tables() = std::move(angles);
    return 0;
}

void projctx_refuse_tool(float radius) {
    const ProjContext& c = projctx();
    support::FreeLine line;
    line.text("projinit: the tool gives no sampling step, r =").r(c.r).text("a =").r(c.a);
    line.text("offset max =").r(c.offmax);
    if (radius >= 0.0f) line.text("contact radius =").r(radius);
    support::console_free(line);
    support::trtmsg("projinit: tool radius and offsets give undefined sampling values");
    support::trterr(11, "sub projinit outil.par tool");
}

void projctx_refuse_offset(int k, float offset) {
    const ProjContext& c = projctx();
    support::console_free(
        support::FreeLine().text("projinit: entity").i(k).text("offset").r(offset).text("corner radius").r(c.r));
    char line[120];
    std::snprintf(line, sizeof line, "projinit: basepart.bas entity %d: offset %g beyond the corner radius %g", k,
                  static_cast<double>(offset), static_cast<double>(c.r));
    support::trtmsg(line);
    support::trterr(11, "sub projinit basepart.bas offset");
}

int projctx_set_tool(float par3, float par4, float par10, float par17) {
    // projctx_tables works on the shared context, so the new values must be stored before they can
    // be checked; this copy undoes them on failure. PAR(3) = 2, PAR(4) = 10 and PAR(10) = 0.5 give
    // a = 8, r = 2.5 and R = 10.5.
    ProjContext saved = projctx();
    ProjContext& c = projctx();
    const float r0 = par3;
    c.floor = par17 < -9000.0f ? 0 : 1;
    c.H = par17 + r0;
    c.a = par4 != 0.0f ? par4 - r0 : 0.0f;
    c.r = r0 + par10;
    c.R = c.a + c.r;
    if (c.r < 0.0f) c.r = 0.0f;
    c.a12 = c.a != 0.0f ? c.a + 0.012f : 0.0f;
    c.e = c.R < 3.0f ? 0.002f : 0.005f;
    if (projctx_tables() != 0) {
        c = saved;
        return -1;
    }
    c.ready = true;
    return 0;
}

void projctx_set_window(float xmin, float xmax, float ymin, float ymax) {
    ProjContext& c = projctx();
    c.wxmin = xmin - 100.0f;
    c.wxmax = xmax + 100.0f;
    c.wymin = ymin - 100.0f;
    c.wymax = ymax + 100.0f;
}

void projctx_reset_for_tests() {
    projctx() = ProjContext{};
    angle_tables() = AngleTables{};
    height_table() = HeightTable{};
    projstores_reset();
}

}  // namespace partmodel
