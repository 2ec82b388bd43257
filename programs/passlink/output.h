// Moves of the linked tool path, written to the result file on unit 2.
#pragma once

#include "curvelib/pointout.h"
#include "partmodel/resfile.h"
#include "programs/passlink/geometry.h"

namespace passlink {

constexpr int RES_UNIT = 2;
constexpr int RAPID = partmodel::MOVE_RAPID;
constexpr int LINK = partmodel::MOVE_LINK;
constexpr int CUT = partmodel::MOVE_CUT;

inline void emit(float x, float y, float z, int code) { partmodel::ecores(RES_UNIT, x, y, z, code); }
inline void emit(const V3& p, int code) { emit(p[0], p[1], p[2], code); }
// Points i .. j of a point buffer (through the point-output module).
inline void emit_range(const PointBuf& b, int i, int j, int code) {
  if (i <= j) curvelib::ecrpts(RES_UNIT, b.data(), i, j, code);
}

}  // namespace passlink
