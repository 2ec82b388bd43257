// Tables and sampling values of the projection: the sampling values of a
// contact radius (parout), the angle tables of the tube rings (tabsincos)
// and the tool height table T[0..250000] (tabhout).
//
// Kept on purpose: the ring angles are accumulated in single precision and
// turned into radians with the float 0.017453292, so that the sampled
// heights match the tool paths computed before.
#pragma once

#include <vector>

namespace partmodel {

struct Sampling {
    float step = 0, step10 = 0, step4 = 0, rad15 = 0, rad0 = 0;
};

// The sampling values of a radius (radius, axis offset a, extra offset q):
// c = radius + q, rad15 = |c + 0.015|, step = the chord of the circle of
// radius rad15 at distance c + 0.01 (c + 0.012 when q + a + radius < 1.5)
// from its centre. Returns false when the step is undefined or 0 (the
// square root of a negative number or of 0).
bool parout(float radius, float a, float q, Sampling& s);

// Angle tables: sine and cosine of the angles of the tube's half-ring.
struct AngleTables {
    std::vector<float> sin, cos;
    int n() const { return static_cast<int>(sin.size()); }
};
constexpr int ANGLE_TABLE_MAX = 3000;

// Fills the tables for the angle step dang (degrees), ball (a = 0) or
// torus. Returns false, the tables emptied, when dang is not a positive
// finite step or the tables would pass ANGLE_TABLE_MAX entries.
bool tabsincos(float dang, float a, AngleTables& t);

// Tool height table.
constexpr int TABHOUT_LAST = 250000;
struct HeightTable {
    std::vector<float> t;  // T[0..250000]
    float scale = 0;       // entries per unit of squared distance
};

// Fills the table for the enlarged corner radius rt (r + 0.015), the axis
// offset a and the extra offset q.
void tabhout(float rt, float a, float q, HeightTable& h);

// The tables of the run (built by projinit / projctx_set_tool).
AngleTables& angle_tables();
HeightTable& height_table();

}  // namespace partmodel
