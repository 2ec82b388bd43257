// Part model readers of the projection: the part database turned into the
// model stores. Grids and curves (baseusis.bas) are offset by the tool
// (decalpt) into grid blocks and curve groups; the polyline lists
// (baseusib.bas) are stored unchanged as polyline blocks. A base file that
// is missing, cut short, holds counts beyond its size or a value that is
// not a number stops the run with error 11 naming the file.
#pragma once

namespace partmodel {

// Offsets a point along its normal by r + offset (and by a horizontally for
// a torus tool). A point whose x or z exceeds 90000 is left unchanged.
void decalpt(float factor, float& x, float& y, float& z, float& nx, float& ny, float& nz, float r, float a,
             float offset);

// One grid item from record (the type record); record is left after it.
void decalgri(int& record, float factor, float r, float a, float offset, int& nblk);
// One curve item from record (the type record); record is left after it.
void licourb(int& record, float factor, float r, float a, float offset, int& ngroups, float wxmin, float wxmax,
             float wymin, float wymax);
// The grids and curves of the part; offmin and offmax out, nblk in/out.
void lisurfs(float wxmin, float wxmax, float wymin, float wymax, float r, float a, float& offmin, float& offmax,
             int& nblk);
// The polyline blocks (after lisurfs): numbered from nblk + 1.
void polyline_pass(int& nblk);
// After both passes: a part database whose entities all lie beyond the
// machining window is not this part; error 11 naming basepart.bas.
void part_meets_window();

}  // namespace partmodel
