/*
 * Keeps one process-wide text of fixed width, which ensure() fills with blanks on first use, so a
 * read before the first write yields 80 blanks and not zero bytes.
 */
#include "support/ident.h"

#include <cstring>

namespace support {

namespace {
char g_ident[IDENT_LEN + 1] = {0};
bool g_init = false;
void ensure() {
    if (!g_init) {
        std::memset(g_ident, ' ', IDENT_LEN);
        g_ident[IDENT_LEN] = '\0';
        g_init = true;
    }
}
}  // namespace

void ident_set(std::string_view text) {
    ensure();
    std::memset(g_ident, ' ', IDENT_LEN);
    // Longer text is cut; the memset before supplies the padding.
    std::memcpy(g_ident, text.data(), text.size() < IDENT_LEN ? text.size() : IDENT_LEN);
}

std::string_view ident_buffer() {
    ensure();
    return std::string_view(g_ident, IDENT_LEN);
}

std::string ident_trimmed() {
    ensure();
    std::string_view v(g_ident, IDENT_LEN);
    size_t n = v.size();
    while (n > 0 && static_cast<unsigned char>(v[n - 1]) <= 32) --n;
    return std::string(v.substr(0, n));
}

}  // namespace support
