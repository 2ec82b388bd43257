// Run marker and error reports of the calculators: $TMP/erreur.tmp lives
// from the start of a run to its normal end, so a run that failed is seen by
// the caller and by the next run; reported errors go to the console and are
// appended with date and time to $TMP/qrlerror.prg; fatal stops.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Start of run (once per process): deletes $TMP/journal; unless flag is 1,
// refuses to run while $TMP/erreur.tmp exists; creates the marker holding
// the identification buffer.
void debtrt(int flag);
// Normal end of run: deletes the run marker.
void fintrt();
// Error report on the console and in the error log, then the orderly stop.
[[noreturn]] void trterr(int number, std::string_view text);
// Message on the console and in the error log; returns.
void trtmsg(std::string_view text);
// Replaces the identification buffer by the name, then debtrt(flag).
void nomprg(int flag, std::string_view name);
void finprg();

// Fatal stop: "Fatal error in <routine> : " (when routine is not blank),
// the text with each '%' replaced by the next value, "Program terminated.",
// then the orderly stop.
[[noreturn]] void errfat(std::string_view routine, std::string_view text, const std::vector<int>& values);
[[noreturn]] void errfa1(std::string_view routine, std::string_view text, int value);
// errfat "Table <name> overflow, index=% > max=%" when maximum < index.
void tabovf(std::string_view routine, std::string_view table, int maximum, int index);
// The same stop with a finished text (nothing substituted).
[[noreturn]] void errfat_text(std::string_view routine, std::string_view text);
// The template with each '%' replaced by the next value, written exactly;
// a '%' with no value left stays.
std::string fill_values(std::string_view templ, const std::vector<int>& values);

// Local clock; 99, 99, 99 and 99, 99, 9999 when it cannot be had.
void get_time(int& hour, int& minute, int& second);
void get_date(int& day, int& month, int& year);
void get_system_type(int& type);
void os_query_one(int& value);
void machine_class(int code, int& cls);
void machine_flag(int code, int& result);

// The three report lines of trterr (date and time, number, program).
std::vector<std::string> error_report_lines(int number, std::string_view text);

// Forgets that debtrt ran (tests).
void runmarker_reset_for_tests();

}  // namespace support
