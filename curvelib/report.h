// Error reports of the curve library: numbered calculator errors that end
// the run in order.
#pragma once

#include <string_view>

namespace curvelib {

// Reports the error (number and text naming the routine and the table) on
// the console and in the error log, then makes the orderly stop.
[[noreturn]] void report_error(int number, std::string_view text);

}  // namespace curvelib
