/*
 * Forwards sections to the query object given at construction and the other height queries to the
 * facet base, whose results arrive through reference arguments.
 */
#include "programs/passlink/heightsource.h"

#include "partmodel/facetbase.h"
#include "partmodel/projinit.h"

namespace passlink {

void PartHeights::section(float x1, float y1, float x2, float y2, float lmax, PointBuf& out) {
  const int n = query_.section(x1, y1, x2, y2, lmax, out.v);
  out.n = n;
}

float PartHeights::zoutpt(float x, float y, float z0) {
  float z = 0;
  partmodel::zoutpt(x, y, z0, z);
  return z;
}

float PartHeights::zoutsec(float x1, float y1, float x2, float y2, float zmax, float z0) {
  float z = 0;
  partmodel::zoutsec(x1, y1, x2, y2, z, zmax, z0);
  return z;
}

int PartHeights::zoutprof_count(float x1, float y1, float x2, float y2, float step) {
  return partmodel::zoutprof_samples(x1, y1, x2, y2, step);
}

float PartHeights::zoutprof(float x1, float y1, float x2, float y2, float zmax, float z0, float step, PointBuf& prof) {
  // Room for the samples the query takes.
  const int cap = zoutprof_count(x1, y1, x2, y2, step);
  // The query writes through a bare pointer, so the buffer gets its full size beforehand, from the
  // count for the same segment and step.
  prof.v.assign(3 * static_cast<std::size_t>(cap), 0.0f);
  int count = 0;
  float z = 0;
  partmodel::zoutprof(x1, y1, x2, y2, z, zmax, z0, step, prof.v.data(), count);
  prof.n = count;
  return z;
}

void corprof_link(float zdef, PointBuf& prof, int& status) {
  // An empty profile keeps status 0, which the callers take as not accepted.
  status = 0;
  if (prof.n < 1) return;
  partmodel::corprof(zdef, prof.data(), prof.n, status, 0);
}

void prepare_part() {
  // Static because the height source must outlive this call; query comes first since part holds a
  // reference to it.
  static partmodel::ProjsecQuery query;
  static PartHeights part(query);
  partmodel::projinit(2);
  set_heights(&part);
}

}  // namespace passlink
