// passlink31 and passlink30, the early linking programs: the curves of
// $TMP/qrlcon.tab taken level group after level group, within a group
// always the unprocessed curve whose start is nearest, linked and machined
// into $TMP/qrlcon.sup. The revision in force (passlink31 or passlink30)
// selects the differences.
#pragma once

#include "programs/passlink/early/links.h"

namespace earlylink {

// Direction codes and clearance: chgsens1 when QRLCHGSENS is defined,
// chgsens0 when not (both adjusted by operation type); passlink30 always
// takes chgsens0's codes and no adjustment.
void chgsens1(const float* par, int& a, int& c, int& d, int& e, float& clearance);
void chgsens0(const float* par, int& a, int& c, int& d, int& e, float& clearance);

// Settings from PAR (PAR(i) is par[i - 1]) for the revision in force; the
// safety height is set later.
LinkSettings link_settings(const float* par, bool chgsens_defined);

// The whole run; the exit status.
int run_earlylink();

}  // namespace earlylink
