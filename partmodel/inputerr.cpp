/*
 * Passes the text to trterr as error 11, without returning.
 */
#include "partmodel/inputerr.h"

#include "support/runmarker.h"

namespace partmodel {

void input_error(std::string_view text) { support::trterr(11, text); }

}  // namespace partmodel
