/*
 * Builds one free-form line per call, the text first and then any value, and hands it to the
 * console writer.
 */
#include "curvelib/console_out.h"

#include "support/freeform.h"

namespace curvelib {

void console_text_real(std::string_view text, float value) {
    support::FreeLine line;
    line.text(text).r(value);
    support::console_free(line);
}

void console_text(std::string_view text) {
    support::FreeLine line;
    line.text(text);
    support::console_free(line);
}

}  // namespace curvelib
