// Point output and record opening: a stretch of a polyline written as
// point records of a tool-path result file, and the opening of the plain
// direct-access point file of the linking programs.
#pragma once

#include <string_view>

namespace curvelib {

// Writes points i .. j, in increasing order, as point records of the result
// file on unit u, each with the move code. Names the module in the
// identification buffer.
void ecrpts(int u, const float* pts, int i, int j, int code);

// Opens a plain direct-access file of record length recl on unit u. The
// name is expanded first (-21 missing file, -42 name too long). Mode 2:
// an old file is removed, the file is created and record 1 receives the
// real 2.0, status 0. Other modes: with status 0 the existing file is
// opened; otherwise nothing is opened and the expansion's status is
// returned. Names the module in the identification buffer.
void ouvrec(int u, std::string_view name, int mode, int recl, int& status);

}  // namespace curvelib
