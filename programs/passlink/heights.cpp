/*
 * Holds the run's single height source, which must be set before use, and hands sections on with
 * one no-part marker.
 */
#include "programs/passlink/heights.h"

#include "support/runmarker.h"

namespace passlink {

namespace {
HeightSource* g_source = nullptr;
}

HeightSource& heights() {
  if (g_source == nullptr) support::errfat_text("heights", "no part to take tool heights from");
  return *g_source;
}

void set_heights(HeightSource* source) { g_source = source; }

void projsecv(float x1, float y1, float x2, float y2, float lmax, PointBuf& out) {
  heights().section(x1, y1, x2, y2, lmax, out);
  for (int k = 1; k <= out.n; ++k) {
    float* p = out.at(k);
    // Very low instead of very high, the point loses each maximum.
    if (p[2] > 99998.0f) p[2] = -99999.0f;
  }
}

}  // namespace passlink
