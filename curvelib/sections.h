// Section module: polylines (sections) read from and written to files of
// point records of three floats, and small polyline utilities.
//
// A section is a run of point records ended by an end record whose x
// exceeds 99998, written as (99999, 99999, 99999). Files come as segmented
// binary sequential files, plain direct-access files (record n = point n)
// or text read free-form, one point a line. Readers take a point array of
// cap points: n counts every point of the section, only points up to cap
// are stored, so a caller checks n against its capacity. eof is set to 1
// when the end of the file or a read error ended the section and is never
// cleared here. Files are named by the unit they are open on; a unit that
// holds no file of the kind reads as the end of the file.
#pragma once

#include <cstddef>
#include <string_view>

namespace curvelib {

constexpr float kEndMark = 99999.0f;

// The next section, every point kept. Names the module in the
// identification buffer.
void lisec(int u, float* pts, int& n, int& eof, int cap);
// The same with a point within 0.01 (squared 3-D distance <= 0.0001) of the
// last kept one dropped, stored from point k on; k advances by n.
void lisecp(int u, float* pts, int& n, int& k, int& eof, int cap);
// Duplicates dropped, from point 1.
void lisecd(int u, float* pts, int& n, int& eof, int cap);
// lisecd, and code = the z of the last record read, truncated (held at the
// integer range).
void lisecz(int u, float* pts, int& n, int& eof, int& code, int cap);
// lisecd from a text file read free-form.
void lisecl(int u, float* pts, int& n, int& eof, int cap);

// Points i .. j (step by pasind) as records of the segmented file on unit
// u. A unit not open for writing such a file, or a failed write, is the
// file layer's unhandled-error stop.
void ecsec(int u, const float* pts, int i, int j);
// ecsec, then the end record.
void ecsecf(int u, const float* pts, int i, int j);
// Points i .. j as records rec, rec + 1, ... of the direct-access file on
// unit u; rec ends one past the last record written. A record length below
// 12 bytes is the unhandled-error stop.
void ecsecd(int u, const float* pts, int i, int j, int& rec);

// s = -1 when j < i, else 1.
void pasind(int i, int j, int& s);
// Appends points i .. j (step by pasind) to out at positions m, m + 1, ...;
// m ends one past the last. out holds cap points.
void copsec(const float* pts, int i, int j, float* out, int& m, int cap);
// 3-D length of the polyline 1 .. n.
void long3(const float* pts, int n, float& len);
// cum[0] = 0 and cum[m] = XY length from point i to point i + m,
// m = 1 .. j - i + 1 (segments (k, k + 1), k = i .. j); cum holds
// j - i + 2 values.
void longcum(const float* pts, int i, int j, float* cum);
// d[m - 1] = XY distance from P to point i + m - 1, m = 1 .. n - i + 1.
void distpts(const float* P, const float* pts, int i, int n, float* d);
void zminmax(const float* pts, int i, int j, float& zmin, float& zmax);
void zfixe(float* pts, int n, float z);
// Removes in place the points within |dx| + |dy| + |dz| of 0.01 of the last
// kept one; point 1 is always kept; n becomes the number kept.
void dedup(float* pts, int& n);
// Codes 1 and 2 give 1, any other 2.
int typsec(int code);
// result = dir + "/" + name + k + suffix (blanks cut; the suffix left out
// when blank), blank-padded into result[0..len).
void nomsec(std::string_view dir, std::string_view name, int k, std::string_view suffix, char* result, std::size_t len);

// Index of every section of a segmented file (read on unit 10) whose first
// record (two reals) is a header: first[s - 1] = position in pts of the first point of section
// s, first[count] one past the last point. pts holds cap points and first
// firstcap entries. A missing file gives count = 0 and first[0] = 1.
void indsec(std::string_view name, float* pts, int* first, int& count, int cap, int firstcap);
// The same for a file without the header record.
void indsec0(std::string_view name, float* pts, int* first, int& count, int cap, int firstcap);

// Opens a segmented sequential file on unit u. Mode 2: the file is deleted
// and created for writing, status 0. Other modes: an existing file is
// opened for reading from its start, status 0; else status -21 and nothing
// is opened.
void ouvsec(int u, std::string_view name, int mode, int& status);
// Moves the file: status of expanding the source (nothing moved when it is
// not 0), else 0, or -1 when the move itself fails.
void movfic(std::string_view source, std::string_view target, int& status);

}  // namespace curvelib
