// Safety value of a tool path (journal entry 41, else the file
// outil<N>.zma, which is then copied into the journal) and its machining
// window (lines 10 and 11 of outil<N>.mul, scaled by the zone factor).
#pragma once

namespace partmodel {

// found = 1 when a value was found (value unchanged otherwise). A value
// that is no number or 1e6 or more is error 11 naming its file.
void lizma(int unit, int n, float& value, int& found);
// Writes outil<N>.zma and journal entry 41; flag = 1 when the journal took it.
void eczma(int n, float value, int& flag);
// The window is left as it was when the file is missing or too short.
void limul(int n, float& xmin, float& xmax, float& ymin, float& ymax);

}  // namespace partmodel
