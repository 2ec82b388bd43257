// Free-form console lines written by the curve library (a text followed by
// a value), through the calculators' console writer.
#pragma once

#include <string_view>

namespace curvelib {

// One free-form line: the text, then the real in its free-form field.
void console_text_real(std::string_view text, float value);
// One free-form line of text.
void console_text(std::string_view text);

}  // namespace curvelib
