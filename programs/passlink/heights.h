// Tool heights over the part as the linking routines ask for them: the
// projection of the tool along a vertical section, and the facet-base
// queries at a point, along a section and as a sampled profile. The run
// uses the projection engine and the windowed facet base; tests put an
// analytic part in their place.
#pragma once

#include <vector>

#include "programs/passlink/geometry.h"

namespace passlink {

class HeightSource {
 public:
  virtual ~HeightSource() = default;
  // Tool heights along the section (x1, y1)-(x2, y2), lmax the run length
  // of the final thinning; z is 99999 where the tool finds nothing.
  virtual void section(float x1, float y1, float x2, float y2, float lmax, PointBuf& out) = 0;
  // Tool height at (x, y) with the radius enlarged by z0.
  virtual float zoutpt(float x, float y, float z0) = 0;
  // Highest tool height along the section, capped at zmax.
  virtual float zoutsec(float x1, float y1, float x2, float y2, float zmax, float z0) = 0;
  // Heights at samples about `step` apart along the segment (both ends
  // included) into prof; returns their highest value capped at zmax.
  virtual float zoutprof(float x1, float y1, float x2, float y2, float zmax, float z0, float step, PointBuf& prof) = 0;
  // Number of samples zoutprof gives for the segment (known before it runs).
  virtual int zoutprof_count(float x1, float y1, float x2, float y2, float step) = 0;
};

// The source in force (the part of the run unless a test set another).
HeightSource& heights();
void set_heights(HeightSource* source);

// The facet base's correction of a link profile (earlier revision's link
// check): status 1 when the profile was accepted and raised.
void corprof_link(float zdef, PointBuf& prof, int& status);

// The section with every height above 99998 turned into -99999.
void projsecv(float x1, float y1, float x2, float y2, float lmax, PointBuf& out);

}  // namespace passlink
