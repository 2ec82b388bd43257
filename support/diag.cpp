/*
 * Formats reports and passes them to replaceable handlers for warnings, fatal errors and traces.
 * The default handlers share two flags: tracing sends everything to the standard output, and quiet
 * silences warnings only while tracing is off. A fatal report ends the process whatever its
 * handler does.
 */
#include "support/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/process.h"

namespace support {

namespace {
bool g_quiet = false;
bool g_trace = false;

std::string vformat(const char* fmt, va_list ap) {
    // The first pass only measures, but it uses up its argument list; the second needs the
    // untouched one.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string(fmt);
    // One byte more for the NUL that vsnprintf writes; the resize below removes it.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}
}  // namespace

int set_quiet(int flag) {
    int prev = g_quiet ? 1 : 0;
    g_quiet = flag != 0;
    return prev;
}

int set_trace(int flag) {
    int prev = g_trace ? 1 : 0;
    g_trace = flag != 0;
    return prev;
}

bool quiet_flag() { return g_quiet; }
bool trace_flag() { return g_trace; }

void default_warning(const char* text) {
    if (g_trace) {
        std::fprintf(stdout, "%s\n", text);
        std::fflush(stdout);
    } else if (!g_quiet) {
        std::fprintf(stderr, "%s\n", text);
    }
}

// Ignores the quiet flag: a fatal text is always printed.
void default_fatal(const char* text) {
    if (g_trace) {
        std::fprintf(stdout, "%s\n", text);
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
    process::exit_process(-1);
}

void default_trace(const char* text) {
    if (g_trace) {
        std::fprintf(stdout, "%s\n", text);
        std::fflush(stdout);
    }
}

DiagHandler warning_slot = default_warning;
FatalHandler fatal_slot = default_fatal;
DiagHandler trace_slot = default_trace;

void warning(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    warning_slot(s.c_str());
}

void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    fatal_slot(s.c_str());
    // A replaced slot that returns still must not let the caller go on.
    process::exit_process(-1);
}

void trace(const char* fmt, ...) {
    // Saves the formatting when nobody would see it. A replaced handler gets the text even with
    // the flag off.
    if (!g_trace && trace_slot == default_trace) return;
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    trace_slot(s.c_str());
}

}  // namespace support
