/*
 * Hands number and text unchanged to trterr, which must not return.
 */
#include "curvelib/report.h"

#include "support/runmarker.h"

namespace curvelib {

void report_error(int number, std::string_view text) { support::trterr(number, text); }

}  // namespace curvelib
