// The curve list file qrlcon.tab: one curve a line, three integers (first
// record, last record, a counter not used); a first record of 0 is a
// separator. Every line is a curve entry.
#pragma once

namespace passlink {

// Reads $TMP/qrlcon.tab into the curve table of the global record (pairs
// reversed when a = d; separators kept as (0, 0)). A file that cannot be
// opened gives no curve. A line that is not three integers, or a curve
// naming a record the point file does not hold, is error 11; more than
// 100000 lines is error 100 "procedure lecture variable tab".
void lecture(int a, int& count, int d);

// Error 11 unless every record the curves of the table name lies in XY
// inside the window W where the part is loaded: the machining window of
// tool path n (PAR(13-16), replaced by its .mul window) widened by 100 on
// each side, as the projection set-up takes it. par holds PAR(1) on.
void check_window(const float* par, int n);

}  // namespace passlink
