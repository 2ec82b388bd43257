// The drapeline run: start lines, facet base and tool, level files, grids
// and grid step, the point and curve list files, then every polyline of
// $TMP/orient.tmp draped segment by segment, and the end lines.
#pragma once

#include <vector>

#include "programs/drapeline/drapestate.h"

namespace drapeline {

// The whole run; returns the exit status of a normal end (0). Errors stop
// the process in order (run marker kept).
int run_drapeline();

// Drapes one polyline of points (x, y): curve lines wherever it breaks and
// at its end; the closing point is the start point for a closed polyline,
// the last end point otherwise.
void drape_polyline(Run& run, const std::vector<Row>& points);

// The cursor-up console line.
void affmarq();

}  // namespace drapeline
