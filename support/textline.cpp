#include "support/textline.h"

#include "support/status.h"

namespace support {

namespace {
std::size_t g_limit = TEXT_LINE_MAX;
}

std::size_t text_line_limit() { return g_limit; }

void set_text_line_limit_for_tests(std::size_t limit) { g_limit = limit == 0 ? TEXT_LINE_MAX : limit; }

int read_text_line(std::FILE* fp, std::string& line) {
    line.clear();
    const std::size_t limit = g_limit;
    int c;
    bool any = false;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        // One byte past the limit is kept: it may be the CR of the line's end.
        if (line.size() > limit) {
            line.clear();
            return ERR_READ;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!any) return std::ferror(fp) ? ERR_READ : ERR_EOF;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > limit) {
        line.clear();
        return ERR_READ;
    }
    return OK;
}

}  // namespace support
