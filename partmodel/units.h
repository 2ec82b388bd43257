// Units of the calculation: the unit code (1 millimetre, 2 inch, from
// $QRLUNITS) and the zone scale factor (the zone's EC real, 1 when missing
// or not positive), computed once per process; the zone's gap (entry 31).
#pragma once

namespace partmodel {

void unisys(int& code, float& factor);
void facunit(float& factor);
void typunit(int& code);
// 0.03937008 for code 2, else 1.
float facinch(int code);
// facinch of the unit code divided by the zone factor.
void facaff(float& factor);
// 2 for code 2, else 1.
int codunit(int code);

void ligap(float& gap);
void ecgap(float gap);

// Forgets the unit state so that the next call computes it again. For tests.
void units_reset_for_tests();

}  // namespace partmodel
