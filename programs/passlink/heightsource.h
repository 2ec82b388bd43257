// The height source of the run: the adapter that answers the linking
// routines' height queries, sections through the projection engine's height
// query, the point, section and profile queries from the windowed facet base.
#pragma once

#include <memory>
#include <vector>

#include "partmodel/heightquery.h"
#include "programs/passlink/heights.h"

namespace passlink {

// Heights from a section query (the projection, or an analytic one in the
// tests) and the facet base.
class PartHeights : public HeightSource {
 public:
  explicit PartHeights(partmodel::HeightQuery& query) : query_(query) {}
  void section(float x1, float y1, float x2, float y2, float lmax, PointBuf& out) override;
  float zoutpt(float x, float y, float z0) override;
  float zoutsec(float x1, float y1, float x2, float y2, float zmax, float z0) override;
  float zoutprof(float x1, float y1, float x2, float y2, float zmax, float z0, float step, PointBuf& prof) override;
  int zoutprof_count(float x1, float y1, float x2, float y2, float step) override;

 private:
  partmodel::HeightQuery& query_;
};

// Prepares the projection of the tool onto the part (mode 2, which also
// loads the facet base) and makes it the height source of the run.
void prepare_part();

}  // namespace passlink
