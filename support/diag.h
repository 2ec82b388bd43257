// Diagnostics: the quiet and trace flags and the three handler slots
// (warning, fatal, trace) through which the support library reports.
#pragma once

#include "support/status.h"

namespace support {

using DiagHandler = void (*)(const char* text);
using FatalHandler = void (*)(const char* text);

// Returns the previous value (0 or 1).
int set_quiet(int flag);
int set_trace(int flag);
bool quiet_flag();
bool trace_flag();

void default_warning(const char* text);
[[noreturn]] void default_fatal(const char* text);
void default_trace(const char* text);

// Handler slots. Every report goes through these.
extern DiagHandler warning_slot;
extern FatalHandler fatal_slot;
extern DiagHandler trace_slot;

// printf-style reports through the slots.
void warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace support
