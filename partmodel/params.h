// Tool-path parameter file (.par): 140 numbered parameters, one a line with
// CR LF ends, each a number (kind 0 plain, kind 1 length) or a text (kind 2).
// Number lines are F14.5, "   : ", I3, a blank and a label from the main
// text catalogue; text lines are I3, " :" and the text. On reading, the
// zone's gap is added to the allowance PAR(10) and the lengths are scaled by
// the zone factor; writing undoes it. The early programs hold 100.
//
// PAR(i) is par[i - 1]; PARSTR(i) is the text of len characters at
// parstr + (i - 1) * len.
#pragma once

#include <cstddef>
#include <string_view>

namespace partmodel {

constexpr int NPAR = 140;
constexpr int NPAR_EARLY = 100;
constexpr int PARSTR_LEN = 80;

enum ParamKind : int { KIND_NUMBER = 0, KIND_LENGTH = 1, KIND_TEXT = 2 };

// Parameters held in force: 140, or 100 in the early programs.
int param_count();
// Kind of parameter i (1 to 140) in the revision in force.
int param_kind(int i);
// Catalogue line of the label of parameter i; 0 none, -1 a text parameter.
int param_label(int i);

// Reading and writing on an open text stream slot. lecpar returns 0, or
// ERR_READ when a line could not be read or a number field holds no number
// (PAR(1) is then 0); lines, when given, receives the lines taken.
int lecpar(int slot, float* par, char* parstr, std::size_t len, int* lines = nullptr);
int ecrpar(int slot, float* par, const char* parstr, std::size_t len);

// Files by name, no conversion: 0, ERR_NOFILE when the file cannot be
// opened (PAR(1) = 0, the arrays unchanged), or lecpar's status.
int liparf(std::string_view name, float* par, char* parstr, std::size_t len, int* lines = nullptr);
int ecparf(std::string_view name, float* par, const char* parstr, std::size_t len);
// The file of tool path n (0: $TMP/outil.par), no conversion.
int liparb(int n, float* par, char* parstr, std::size_t len, int* lines = nullptr);
int ecparb(int n, float* par, const char* parstr, std::size_t len);
// With the conversion to calculation units and back.
int liparn(int n, float* par, char* parstr, std::size_t len, int* lines = nullptr);
int ecparn(int n, float* par, const char* parstr, std::size_t len);
// $TMP/outil.par in calculation units. A file that is missing, cannot be
// read or holds no line is reported as error 11 and the program stops.
void lioutil(float* par, char* parstr, std::size_t len);
void ecoutil(const float* par, const char* parstr, std::size_t len);

void razpar(float* par, char* parstr, std::size_t len);
// File units to calculation units, and back.
void parint(float* par);
void parfic(float* par);

// A real parameter as an integer: truncated toward zero; NaN and values no
// int holds (|v| >= 2e9) give 0. Every parameter that becomes an integer
// goes through it.
inline int par_int(float v) { return v == v && v > -2.0e9f && v < 2.0e9f ? static_cast<int>(v) : 0; }

}  // namespace partmodel
