// Retract links over the part: the tool lifts, travels over the upper
// convex hull of the tool-height profile between the two points (kept
// clear by margins, never above the ceiling but for the lift, corners
// optionally rounded) and comes down to the next point.
#pragma once

#include "programs/passlink/geometry.h"

namespace passlink {

void JTzd_max_bezier(const V3& A, const V3& B, float ceiling, float o, float margin);
// The earlier revision's retract: up to one height over the section, across,
// down to the approach height above B, then B.
void retract32(const V3& A, const V3& B, float safety, float o, float margin);

}  // namespace passlink
