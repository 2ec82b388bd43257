/*
 * Reads the entry first to learn its place: a positive n is written over, and 0 appends a new
 * entry.
 */
#include "partmodel/zonetext.h"

#include "support/zonestore.h"

namespace partmodel {

void replace_zone_text(int id, std::string text, int length) {
    text.resize(static_cast<std::size_t>(length), ' ');
    std::string probe(static_cast<std::size_t>(length), ' ');
    int n = 0;
    support::zone_fget_id(n, id, probe.data(), length);
    if (n <= 0) n = 0;
    support::zone_fput_id(n, id, text.data(), length);
}

}  // namespace partmodel
