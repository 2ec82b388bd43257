/*
 * Trims trailing bytes off text views and copies text into fixed-length, blank-padded buffers. The
 * trims return views into the caller's bytes, so those bytes must outlive the result.
 */
#include "support/text.h"

#include <cstring>

#include "support/revision.h"

namespace support {

std::string_view trim_blanks(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 0x20) --n;
    return text.substr(0, n);
}

std::string_view trim_arg(std::string_view text) {
    const bool high = cuts_high_bytes();
    size_t n = text.size();
    while (n > 0) {
        unsigned char c = static_cast<unsigned char>(text[n - 1]);
        if (c <= 0x20 || (high && c >= 0x80)) {
            --n;
        } else {
            break;
        }
    }
    return text.substr(0, n);
}

bool pad_out(char* buf, std::size_t len, std::string_view text) {
    size_t n = text.size() < len ? text.size() : len;
    std::memcpy(buf, text.data(), n);
    if (n < len) std::memset(buf + n, ' ', len - n);
    return n == text.size();
}

bool stage_arg(char* buf, std::size_t len, std::string_view text) {
    std::string_view t = trim_arg(text);
    if (t.size() > len) return false;
    // The trimmed view may point into buf, and pad_out uses memcpy, which must not overlap, so the
    // text goes through a copy first.
    std::string copy(t);
    pad_out(buf, len, copy);
    return true;
}

}  // namespace support
