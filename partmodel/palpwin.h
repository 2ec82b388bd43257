// Element windows of the stepping along a section and the tool height at
// one abscissa: the profile segments and section points near v are moved to
// the front of their lists (wide windows, 40 ahead), their active lists
// (3.0 around v) are indexed, and the height of the tool's reference point
// is the highest over the active segments (hautlr) and points (hautpts).
#pragma once

#include <cstdint>
#include <vector>

namespace partmodel {

struct PalpWindows {
    int nseg_total = 0;                 // profile segments still in the list
    int nseg_win = 0;                   // segments of the wide window (front of the list)
    int npts_total = 0;                 // section points still in the list
    int ncand = 0;                      // points of the wide window (front of the list)
    std::vector<std::int32_t> cand;     // window points by decreasing z + h (1-based)
    std::vector<std::int32_t> act_seg;  // active segments (1-based)
    std::vector<std::int32_t> act_pts;  // active points (1-based)
    float lim_wide = -999999.0f;
    float lim_act = -999999.0f;
    std::vector<float> keys;  // sort keys of tripts
};

constexpr int ACT_SEG_MAX = 60000;
constexpr int ACT_PTS_MAX = 300000;
constexpr int WIN_PTS_MAX = 300000;

// Prepares a stepping over the current section's lists: orients the
// segments (orilr), takes the counts, resets both limits.
void inipalp(PalpWindows& w);
void orilr();
void fenlr(PalpWindows& w, float v, float len);
void fenpts(PalpWindows& w, float a, float v, float len);
void tripts(PalpWindows& w);
void actlr(PalpWindows& w, float v, float half);
void actpts(PalpWindows& w, float a, float v, float half);
// Refreshes the windows for abscissa v when v has passed their limits.
void palp_refresh(PalpWindows& w, float a, float v);

// z = the highest active segment height at v (-99999 when none), tag its.
void hautlr(const PalpWindows& w, float v, float& z, std::int16_t& tag);
// Raises z by the active section points, tag the point's.
void hautpts(const PalpWindows& w, float v, float a, float& z, std::int16_t& tag);

}  // namespace partmodel
