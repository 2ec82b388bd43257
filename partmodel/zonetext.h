// Numbered text entries of the work zone's store, rewritten in place.
#pragma once

#include <string>

namespace partmodel {

// Stores text, blank-padded or cut to length, as entry id of the zone
// store: over the entry already there, else appended.
void replace_zone_text(int id, std::string text, int length);

}  // namespace partmodel
