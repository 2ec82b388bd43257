// Stop of the part-model readers on an input they cannot do without: error
// 11 with the routine and the file, through the normal error report.
#pragma once

#include <string_view>

namespace partmodel {

[[noreturn]] void input_error(std::string_view text);

}  // namespace partmodel
