/*
 * Uses a marker file to notice that an earlier run did not end normally: debtrt creates it at the
 * start and fintrt deletes it at the end, so a marker found by a later start means the end was not
 * reached. trterr reports an error on the console and in a log before calling for a stop, while
 * trtmsg logs and returns. The errfat routines write to the console only. g_started lets the start
 * sequence run once, whichever of debtrt, nomprg or trterr comes first.
 */
#include "support/runmarker.h"

#include <cstdio>
#include <cstdlib>

#include "support/console.h"
#include "support/expand.h"
#include "support/fields.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/process.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

bool g_started = false;

const char* const MARKER = "$TMP/erreur.tmp";
const char* const ERROR_LOG = "$TMP/qrlerror.prg";
const char* const JOURNAL = "$TMP/journal";

std::string trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

// An empty text counts as blank too.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Opens the error log for appending on a free unit; on failure writes the
// console line and returns -1.
int open_error_log() {
    int u = unilib();
    int st = 0;
    ouvseq(u, ERROR_LOG, 3, st);
    if (st != 0) {
        console_free(FreeLine().text("Error opening qrlerror.prg. ").i(st).i(u));
        return -1;
    }
    return u;
}

}  // namespace

// Flag 1 skips the look for an old marker. trterr passes it so that a new error is reported
// instead of the older one.
void debtrt(int flag) {
    if (g_started) return;
    // Set before the work, so a nested call returns at once.
    g_started = true;
    int st = OK;
    wfbdel(JOURNAL, st);
    if (flag != 1) {
        int exists = 0;
        existf(MARKER, exists);
        if (exists) {
            console_line(" A previous error has been detected. Previous program was:");
            // Starts blank, so a marker that cannot be opened or read ends up as "<unknown>"
            // below.
            std::string buf(150, ' ');
            int u = unilib();
            int ost = 0;
            opensq(u, MARKER, 1, ost);
            if (ost == 0) {
                std::string line;
                if (TextFile* f = text_unit(u); f && f->read_line(line) == OK) buf = line.substr(0, 150);
                close_unit(u);
            }
            if (blank(buf)) buf = "<unknown>";
            console_line(" - " + trim_right(buf));
            orderly_stop();
        }
    }
    int u = unilib();
    int ost = 0;
    opensq(u, MARKER, 2, ost);
    if (ost != 0) {
        console_line(ident_buffer());
        console_line("Cannot open erreur.tmp");
        // Without its marker the run could fail unseen: it must not end as
        // a success.
        console_line("Stop - Program terminated.");
        std::fflush(stdout);
        process::exit_process(1);
    }
    // This name is what a later start prints as the previous program.
    if (TextFile* f = text_unit(u)) write_free(*f, FreeLine().text(ident_trimmed()));
    close_unit(u);
}

void fintrt() {
    int st = OK;
    wfbdel(MARKER, st);
}

// Built once, so that the console and the log show the same time.
std::vector<std::string> error_report_lines(int number, std::string_view text) {
    int h, mi, s, d, mo, y;
    get_time(h, mi, s);
    get_date(d, mo, y);
    std::vector<std::string> lines;
    lines.push_back(field_int(d, 2) + "/" + field_int(mo, 2) + "/" + field_int(y, 4) + " - " + field_int(h, 2) + ":" +
                    field_int(mi, 2) + ":" + field_int(s, 2));
    lines.push_back(" Error number " + field_int(number, 4) + " : " + trim_right(text));
    lines.push_back(" in program : " + ident_trimmed());
    return lines;
}

void trterr(int number, std::string_view text) {
    // Makes sure the marker exists even when the error comes before the normal start; otherwise it
    // does nothing.
    debtrt(1);
    std::vector<std::string> lines = error_report_lines(number, text);
    console_free(FreeLine().text("*** The following error(s) occurred ***"));
    for (const std::string& l : lines) console_line(l);
    int u = open_error_log();
    // Without a log the console lines still stand and the stop still follows.
    if (u >= 0) {
        if (TextFile* f = text_unit(u))
            for (const std::string& l : lines) f->write_line(l);
        close_unit(u);
    }
    orderly_stop();
}

void trtmsg(std::string_view text) {
    FreeLine line;
    line.text(trim_right(text));
    console_free(line);
    int u = open_error_log();
    if (u < 0) return;
    if (TextFile* f = text_unit(u)) write_free(*f, line);
    close_unit(u);
}

void nomprg(int flag, std::string_view name) {
    // At most as many characters as the buffer held before.
    std::size_t held = ident_trimmed().size();
    // With 8 characters held, an 11-character name is cut to its first 8. It is set before debtrt
    // because that call writes it into the marker.
    ident_set(name.substr(0, std::min(held, name.size())));
    debtrt(flag);
}

void finprg() { fintrt(); }

// Each % takes the next value; once they run out, % is kept as it is, and surplus values are
// dropped. "a=% b=%" with the single value 7 gives "a=7 b=%".
std::string fill_values(std::string_view templ, const std::vector<int>& values) {
    std::string out;
    std::size_t next = 0;
    for (char c : templ) {
        if (c == '%' && next < values.size())
            out += std::to_string(values[next++]);
        else
            out.push_back(c);
    }
    return out;
}

void errfat_text(std::string_view routine, std::string_view text) {
    if (!blank(routine)) console_line("Fatal error in " + std::string(routine) + " : ");
    // The text keeps its own leading and trailing blanks.
    console_line(text);
    console_line("Program terminated.");
    orderly_stop();
}

void errfat(std::string_view routine, std::string_view text, const std::vector<int>& values) {
    errfat_text(routine, fill_values(text, values));
}

void errfa1(std::string_view routine, std::string_view text, int value) {
    errfat(routine, text, std::vector<int>{value});
}

// An index equal to the maximum is accepted: with a maximum of 100, 100 passes and 101 is fatal.
void tabovf(std::string_view routine, std::string_view table, int maximum, int index) {
    if (maximum < index)
        errfat_text(routine, "Table " + std::string(table) + " overflow, index=" + std::to_string(index) +
                                 " > max=" + std::to_string(maximum));
}

namespace {
// A broken-down time that localtime could not fill has day 0.
bool clock_known(const std::tm& t) { return t.tm_mday >= 1; }
}  // namespace

void get_time(int& hour, int& minute, int& second) {
    std::tm t = process::local_time();
    if (!clock_known(t)) {
        // 99 lies outside the range of all three, so a caller can recognise an unknown time.
        hour = minute = second = 99;
        return;
    }
    hour = t.tm_hour;
    minute = t.tm_min;
    second = t.tm_sec;
}

void get_date(int& day, int& month, int& year) {
    std::tm t = process::local_time();
    if (!clock_known(t)) {
        day = month = 99;
        year = 9999;
        return;
    }
    day = t.tm_mday;
    // The C library counts months from 0 and years from 1900: 2 and 124 become 3 and 2024.
    month = t.tm_mon + 1;
    year = t.tm_year + 1900;
}

void get_system_type(int& type) { type = 4; }

void os_query_one(int& value) { value = 1; }

// Code 10 shares class 1 with code 1. Codes 9, 0, negative ones and those above 10 give class 0.
void machine_class(int code, int& cls) {
    if (code == 1 || code == 10)
        cls = 1;
    else if (code == 2)
        cls = 2;
    else if (code >= 3 && code <= 8)
        cls = 3;
    else
        cls = 0;
}

// Does not follow from machine_class: codes 3, 6 and 7 have class 3 but give 0 here, while 4, 5
// and 8 give 1.
void machine_flag(int code, int& result) {
    result = (code == 1 || code == 2 || code == 4 || code == 5 || code == 8 || code == 10) ? 1 : 0;
}

// Lets the start sequence run again in the same process; a marker on disk stays there.
void runmarker_reset_for_tests() { g_started = false; }

}  // namespace support
