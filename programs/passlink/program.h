// The pass-linking run: raw cutting curves ($TMP/qrlcon.res, qrlcon.tab)
// linked into the finished tool path $TMP/qrlcon.sup.
#pragma once

namespace passlink {

// The whole run in the revision profile in force; returns the exit status.
int run_passlink();

}  // namespace passlink
