/*
 * Reads and writes the numbered tool-path parameters and converts them between file and
 * calculation units. Two range tables give a parameter its kind and label; the kind decides how
 * its line is parsed and written and whether its value is scaled. The calls are layered: lecpar
 * and ecrpar work on an open slot, liparf and ecparf open and close a file around them, liparb and
 * ecparb form its name from a number, and liparn and ecparn add the conversion. lioutil and
 * ecoutil use that top layer for number 0.
 */
#include "partmodel/params.h"

#include <cstring>
#include <string>

#include "partmodel/inputerr.h"
#include "partmodel/textcat.h"
#include "partmodel/units.h"
#include "support/fields.h"
#include "support/freeform.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/textnum.h"

namespace partmodel {

namespace {

struct Range {
    int first, last, value;  // value: a kind, or the label of first (labels run on)
};

// Values are those of ParamKind. The ranges join without a gap from 1 to 140; a number left out
// would fall back to KIND_NUMBER and no longer be scaled.
const Range kKinds[] = {
    {1, 2, 0},     {3, 7, 1},     {8, 8, 0},     {9, 20, 1},    {21, 35, 0},   {36, 38, 1}, {39, 40, 0},
    {41, 41, 1},   {42, 42, 0},   {43, 43, 1},   {44, 47, 0},   {48, 49, 1},   {50, 55, 0}, {56, 56, 1},
    {57, 57, 0},   {58, 59, 1},   {60, 60, 0},   {61, 69, 2},   {70, 70, 0},   {71, 72, 1}, {73, 74, 0},
    {75, 75, 1},   {76, 78, 0},   {79, 79, 1},   {80, 80, 0},   {81, 90, 2},   {91, 95, 1}, {96, 101, 0},
    {102, 105, 1}, {106, 107, 0}, {108, 111, 1}, {112, 130, 0}, {131, 140, 2},
};

// Label lines; a range's lines run on from its first value.
const Range kLabels[] = {
    {1, 2, 197},   {3, 3, 70},    {4, 4, 199},   {5, 5, 87},    {6, 6, 203},    {7, 7, 85},    {8, 8, 339},
    {9, 9, 72},    {10, 10, 84},  {11, 11, 153}, {12, 12, 126}, {13, 16, 63},   {17, 17, 68},  {18, 18, 181},
    {19, 19, 102}, {20, 20, 108}, {21, 21, 82},  {22, 22, 136}, {23, 23, 96},   {24, 24, 98},  {25, 25, 94},
    {26, 26, 100}, {27, 27, 106}, {28, 29, 201}, {30, 33, 204}, {34, 34, 200},  {35, 38, 228}, {39, 39, 176},
    {40, 43, 252}, {44, 44, 258}, {45, 45, 266}, {46, 47, 307}, {48, 49, 311},  {50, 50, 321}, {51, 51, 324},
    {52, 59, 340}, {60, 60, 358}, {70, 77, 350}, {78, 79, 359}, {91, 113, 361},
};

// Texts are fixed fields of len characters, filled with blanks and without a terminator, so len
// has to go with the pointer everywhere.
char* text_at(char* parstr, std::size_t len, int i) { return parstr + (i - 1) * len; }
const char* text_at(const char* parstr, std::size_t len, int i) { return parstr + (i - 1) * len; }

// The first 14 characters of a number line as a real: blanks are ignored,
// a blank field is 0, a number without a point is taken as written.
bool read_number_field(std::string_view line, float& out) {
    std::string s;
    // Stopping at 14 characters keeps the colon, the index and the label out of the value. Blanks
    // inside the field go too, so "1 2.5" reads as 12.5.
    for (std::size_t i = 0; i < line.size() && i < 14; ++i)
        if (line[i] != ' ' && line[i] != '\t') s.push_back(line[i]);
    if (s.empty()) {
        out = 0.0f;
        return true;
    }
    return support::parse_free_float(s, out);
}

// Label of a number line: catalogue line L up to the first dot of ". ",
// else the length stored for the line.
std::string label_text(int line) {
    std::string_view t = catalogue_line(0, line);
    if (t.empty()) return {};
    std::size_t dots = t.find(". .");
    // The + 1 keeps the first dot: "Radius. . ." gives "Radius."
    if (dots != std::string_view::npos) return std::string(t.substr(0, dots + 1));
    int len = tbtext.length[0][line - 1];
    // Without this a negative length would turn into a huge size_t and take in the whole line.
    if (len < 0) len = 0;
    if (len > TB_WIDTH) len = TB_WIDTH;
    return std::string(t.substr(0, static_cast<std::size_t>(len)));
}

std::string par_file(int n) { return support::nomout(n, ".par"); }

}  // namespace

int param_count() { return support::early_program() ? NPAR_EARLY : NPAR; }

int param_kind(int i) {
    // Plain values in the early programs; the table would make them lengths, which parint and
    // parfic scale.
    if (support::early_program() && (i == 79 || (i >= 91 && i <= 95))) return KIND_NUMBER;
    for (const auto& r : kKinds)
        if (i >= r.first && i <= r.last) return r.value;
    return KIND_NUMBER;
}

// A number inside a range counts on from its first line: parameter 15 lies in {13, 16, 63} and
// gets 63 + 2 = 65.
int param_label(int i) {
    if (param_kind(i) == KIND_TEXT) return -1;
    // Has to come before the table, which holds lines for these numbers.
    if (support::early_program() && (i == 78 || i == 79 || (i >= 91 && i <= 100))) return 0;
    for (const auto& r : kLabels)
        if (i >= r.first && i <= r.last) return r.value + (i - r.first);
    return 0;
}

// Clears all 140 entries even where 100 are in force, so both arrays must have room for NPAR
// parameters.
void razpar(float* par, char* parstr, std::size_t len) {
    for (int i = 0; i < NPAR; ++i) par[i] = 0.0f;
    if (len > 0) std::memset(parstr, ' ', NPAR * len);
}

int lecpar(int slot, float* par, char* parstr, std::size_t len, int* lines) {
    razpar(par, parstr, len);
    if (lines) *lines = 0;
    const int count = param_count();
    for (int i = 1; i <= count; ++i) {
        char buf[100];
        int st = 0;
        support::readc(slot, buf, sizeof buf, st);
        // The end of the file is no error here: the remaining parameters keep the zeros and blanks
        // of razpar, and only lines tells the caller how many were read.
        if (st == support::ERR_EOF) return 0;
        if (st != 0) {
            par[0] = 0.0f;
            return support::ERR_READ;
        }
        std::string_view line(buf, sizeof buf);
        if (param_kind(i) == KIND_TEXT) {
            // The first colon ends the index, and later ones belong to the text. A line without a
            // colon is taken whole.
            std::size_t colon = line.find(':');
            std::string_view text = colon == std::string_view::npos ? line : line.substr(colon + 1);
            support::pad_out(text_at(parstr, len, i), len, text);
        } else {
            float v = 0.0f;
            if (!read_number_field(line, v)) {
                par[0] = 0.0f;
                return support::ERR_READ;
            }
            par[i - 1] = v;
        }
        // Set once the value is stored, so a line that failed is not counted.
        if (lines) *lines = i;
    }
    return 0;
}

int ecrpar(int slot, float* par, const char* parstr, std::size_t len) {
    litexte();
    // PAR(44) is replaced in the caller's array as well as in the file, whatever it held.
    par[43] = support::early_program() ? 2.1f : 3.0f;
    const int count = param_count();
    int result = 0;
    for (int i = 1; i <= count; ++i) {
        std::string line;
        if (param_kind(i) == KIND_TEXT) {
            std::string_view text = support::trim_blanks(std::string_view(text_at(parstr, len, i), len));
            line = support::field_int(i, 3) + " :" + (text.empty() ? std::string(" ") : std::string(text));
        } else {
            line = support::field_real(par[i - 1], 14, 5) + "   : " + support::field_int(i, 3);
            int label = param_label(i);
            if (label > 0) line += " " + label_text(label);
        }
        int st = 0;
        if (param_kind(i) == KIND_TEXT) {
            // Written as built: the blank that stands for an empty text stays.
            if (line.size() > support::CSTREAM_LINE_MAX) line.resize(support::CSTREAM_LINE_MAX);
            support::cstream_writebytes(slot, line, st);
        } else {
            support::writec(slot, line.data(), line.size(), st);
        }
        // The first failure is remembered while the remaining lines are still tried.
        if (st != 0 && result == 0) result = support::ERR_WRITE;
    }
    return result;
}

namespace {

// Runs work(slot) on the named file opened as a stream in mode (1 read,
// 2 write) and closes it; when it cannot be opened, PAR(1) = 0 and failure.
template <typename Work>
int on_par_file(std::string_view name, int mode, int failure, float* par, Work work) {
    std::string path(support::trim_arg(name));
    int slot = -1, st = 0;
    support::cstream_open(slot, path.c_str(), mode, st);
    if (st != 0 || slot < 0) {
        par[0] = 0.0f;
        return failure;
    }
    // The status is held until the slot is closed, so a failed read or write does not leave the
    // file open.
    int r = work(slot);
    support::cstream_close(slot, st);
    // A written file whose last buffer could not be flushed is not written.
    if (st != 0 && r == 0 && mode == 2) r = support::ERR_WRITE;
    return r;
}

}  // namespace

int liparf(std::string_view name, float* par, char* parstr, std::size_t len, int* lines) {
    if (lines) *lines = 0;
    return on_par_file(name, 1, support::ERR_NOFILE, par,
                       [&](int slot) { return lecpar(slot, par, parstr, len, lines); });
}

int ecparf(std::string_view name, float* par, const char* parstr, std::size_t len) {
    return on_par_file(name, 2, support::ERR_CREATE, par, [&](int slot) { return ecrpar(slot, par, parstr, len); });
}

int liparb(int n, float* par, char* parstr, std::size_t len, int* lines) {
    return liparf(par_file(n), par, parstr, len, lines);
}

int ecparb(int n, float* par, const char* parstr, std::size_t len) { return ecparf(par_file(n), par, parstr, len); }

int liparn(int n, float* par, char* parstr, std::size_t len, int* lines) {
    int r = liparb(n, par, parstr, len, lines);
    parint(par);
    return r;
}

// par is turned into file units in place and stays so on return; a caller that goes on using its
// values must pass a copy, as ecoutil does.
int ecparn(int n, float* par, const char* parstr, std::size_t len) {
    parfic(par);
    return ecparb(n, par, parstr, len);
}

void lioutil(float* par, char* parstr, std::size_t len) {
    int lines = 0;
    int r = liparn(0, par, parstr, len, &lines);
    // A tool path is never computed from the zeros of a missing file.
    if (r != 0 || lines == 0) input_error("sub lioutil " + par_file(0));
}

// Copies par because ecparn changes the array it is given. The texts are laid out again from
// fields of len to fields of PARSTR_LEN characters; both inputs must hold all 140 entries.
void ecoutil(const float* par, const char* parstr, std::size_t len) {
    float copy[NPAR];
    std::memcpy(copy, par, sizeof copy);
    std::string texts(NPAR * PARSTR_LEN, ' ');
    for (int i = 1; i <= NPAR; ++i)
        support::pad_out(texts.data() + (i - 1) * PARSTR_LEN, PARSTR_LEN,
                         std::string_view(text_at(parstr, len, i), len));
    ecparn(0, copy, texts.data(), PARSTR_LEN);
}

// The gap is added before the scaling, so it counts in file units like PAR(10), itself a length.
// With a gap of 0.1 and a factor of 25.4, a PAR(10) of 0.5 becomes 0.6 and then 15.24.
void parint(float* par) {
    float gap = 0.0f, factor = 1.0f;
    ligap(gap);
    facunit(factor);
    par[9] += gap;
    if (factor != 1.0f) {
        for (int i = 1; i <= NPAR; ++i)
            if (param_kind(i) == KIND_LENGTH) par[i - 1] *= factor;
    }
}

// Takes the steps of parint backwards: first the scaled gap comes off, then the lengths are
// divided. In the same example 15.24 - 2.54 = 12.7, and 12.7 / 25.4 = 0.5.
void parfic(float* par) {
    float gap = 0.0f, factor = 1.0f;
    ligap(gap);
    facunit(factor);
    // The early programs take the gap off unscaled; with a factor of 1 both forms agree.
    par[9] -= support::early_program() ? gap : gap * factor;
    if (factor != 1.0f) {
        for (int i = 1; i <= NPAR; ++i)
            if (param_kind(i) == KIND_LENGTH) par[i - 1] /= factor;
    }
}

}  // namespace partmodel
