/*
 * Builds tool-path file names and reads the number back from them. A path is made in layers, from
 * number text to file name to expanded path, and the results sit in static buffers that later
 * calls overwrite, so a caller must copy what it wants to keep.
 */
#include "support/toolpath_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "support/expand.h"
#include "support/revision.h"

namespace support {

namespace {
// Room for any int in the "%d.%d" form.
constexpr int NUMTEXT_LEN = 24;
char g_numtext[5][NUMTEXT_LEN];
int g_numtext_next = 0;
char g_file[NUMTEXT_LEN + 512];
char g_path[1024];
}  // namespace

const char* crenom_numtext(int n) {
    char* buf = g_numtext[g_numtext_next];
    // The sixth call reuses the first buffer, so five results can be held at once.
    g_numtext_next = (g_numtext_next + 1) % 5;
    if (n == 0) {
        buf[0] = '\0';
    } else if (n < 10000) {
        std::snprintf(buf, NUMTEXT_LEN, "%d", n);
    } else {
        std::snprintf(buf, NUMTEXT_LEN, "%d.%d", n % 10000, n / 10000);
    }
    return buf;
}

const char* crenom_file(int n, const char* suffix) {
    std::snprintf(g_file, sizeof g_file, "outil%s%s", crenom_numtext(n), suffix ? suffix : "");
    return g_file;
}

const char* crenom_path(int n, const char* suffix) {
    std::string file = crenom_file(n, suffix);
    std::string path = std::string(n != 0 ? "$QRLZONE" : "$TMP") + "/" + file;
    exppath_c(path, sizeof g_path);
    std::snprintf(g_path, sizeof g_path, "%s", path.c_str());
    return g_path;
}

int crenom_number(std::string_view path) {
    std::string p(path);
    std::size_t from = 0;
    if (first_outil_number()) {
        std::size_t k = p.find("outil");
        if (k != std::string::npos) from = k + 5;
    } else {
        std::size_t last_sep = p.find_last_of("/\\");
        std::size_t comp = last_sep == std::string::npos ? 0 : last_sep + 1;
        // The last "outil" counts only inside the final path component; one in a directory name is
        // ignored.
        std::size_t k = p.rfind("outil");
        if (k != std::string::npos && k >= comp) from = k + 5;
    }
    int a = 0;
    int b = 0;
    // Unmatched fields stay 0: "outil12.res" gives 12 and "outil.res" gives 0.
    std::sscanf(p.c_str() + from, "%d.%d.", &a, &b);
    return b * 10000 + a;
}

}  // namespace support
