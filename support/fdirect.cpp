/*
 * Wraps the record-level calls so that one call moves a whole record. The fdop functions hand a
 * layout string to fdopen; the fdrd and fdwr functions pass their values as an integer array and a
 * real array to read_record or write_record. Those two select the record first and transfer items
 * only if the unit is then the current one, integers before reals. The layout given at opening
 * therefore has to fit the read and write calls used on that unit. The array functions are
 * independent of the files and share two templates for both element types.
 */
#include "support/fdirect.h"

#include <cstdio>
#include <new>

#include "support/recaccess.h"
#include "support/recdirect.h"
#include "support/recunits.h"

namespace support {

namespace {

// The caller's status variable is not kept past the call: a failure of the
// pending record is reported by the next record-level call or the close.
void drop_status_ref(int unit) {
    // The pointer would otherwise still refer to a variable that may be gone when the pending
    // record is finished. fb_current() belongs to the current unit, so the record is touched only
    // if that unit is the one asked for.
    if (fb_unit_record* u = fb_current(); u && fb_current_unit() == unit) u->status_ref = nullptr;
}

// Selects record rec, then takes ni integers followed by nr reals; a count of 0 lets the caller
// pass a null array. If the unit is not current after the selection, iv and rv keep what the
// caller put in them.
void read_record(int unit, int rec, int ni, std::int32_t* iv, int nr, float* rv, int& status) {
    fbread_direct(unit, rec, status);
    // The condition is the current unit, not status, so a nonzero status alone does not suppress
    // the transfer.
    if (fb_current_unit() == unit) {
        if (ni > 0) fbgetni(ni, iv);
        if (nr > 0) fbgetnr(nr, rv);
    }
    drop_status_ref(unit);
}

// Starts record rec and fills it with ni integers, then nr reals. The items are put only if the
// start left a pending record on this unit; without that check they could go to whatever unit is
// current.
void write_record(int unit, int rec, int ni, const std::int32_t* iv, int nr, const float* rv, int& status) {
    fbwrite_direct(unit, rec, status);
    fb_unit_record* u = fb_current();
    if (fb_current_unit() == unit && u && (u->flags & FB_PENDING)) {
        if (ni > 0) fbputni(ni, iv);
        if (nr > 0) fbputnr(nr, rv);
    }
    // Dropped last, so the reference is still in place while the items are transferred.
    drop_status_ref(unit);
}

// On a width below 1, a negative count or lack of memory, data stays empty while width and count
// keep the requested values. Success must therefore be tested with held(), not with the
// dimensions.
template <typename T>
void alloc_block(DynArray<T>& base, int width, int count, int& offset) {
    offset = 0;
    base.data.clear();
    base.width = width;
    base.count = count;
    if (width < 1 || count < 0) return;
    try {
        // One record more than count is allocated: width 3 and count 4 give 15 elements, of which
        // at(4, 3) is index 3 * 3 + 2 = 11 and 12 to 14 are spare.
        base.data.assign(static_cast<std::size_t>(count + 1) * static_cast<std::size_t>(width), T{});
    } catch (const std::bad_alloc&) {
        base.data.clear();
    }
}

template <typename T>
void free_block(DynArray<T>& base) {
    // Swapping with an empty temporary gives the storage back at once; clear() would keep the
    // capacity.
    std::vector<T>().swap(base.data);
    base.width = 0;
    base.count = 0;
}

}  // namespace

// The unit number is chosen here and returned through unit. If none is obtained, the file is not
// opened and status holds the reason.
void fdopen(int& unit, std::string_view name, int mode, int& status, std::string_view layout) {
    fbunit(unit, status);
    if (status != 0) return;
    wfbopend(unit, name, mode, layout, status);
    drop_status_ref(unit);
}

void fdclose(int unit, int& status) { fbclose(unit, status); }

void fdop1r(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "1R"); }
void fdop3r(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "3R"); }
void fdop27(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "2I,7R"); }
void fdop1i(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "1I"); }
void fdop2i(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "2I"); }
void fdop3i(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "3I"); }
void fdop4i(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "4I"); }
void fdop5i(int& u, std::string_view n, int m, int& s) { fdopen(u, n, m, s, "5I"); }

void fdopnr(int n, int& unit, std::string_view name, int mode, int& status) {
    char layout[16];
    // The count has to fit two characters: 7 gives " 7R", 12 gives "12R", and a number needing
    // three characters, such as 100 or -10, gives "**R".
    if (n > 99 || n < -9)
        std::snprintf(layout, sizeof layout, "**R");
    else
        std::snprintf(layout, sizeof layout, "%2dR", n);
    fdopen(unit, name, mode, status, layout);
}

void fdrd1r(int unit, int rec, float& value, int& status) {
    // Starts from 0, so value becomes 0 when nothing is transferred; the variants with several
    // separate variables start from the caller's values instead.
    float v[1] = {0};
    read_record(unit, rec, 0, nullptr, 1, v, status);
    value = v[0];
}
void fdwr1r(int unit, int rec, float value, int& status) { write_record(unit, rec, 0, nullptr, 1, &value, status); }
void fdrd3r(int unit, int rec, float* values, int& status) { read_record(unit, rec, 0, nullptr, 3, values, status); }
void fdwr3r(int unit, int rec, const float* values, int& status) {
    write_record(unit, rec, 0, nullptr, 3, values, status);
}
void fdrd3v(int unit, int rec, float& x, float& y, float& z, int& status) {
    // Seeded with the current values, so copying back after a read without transfer leaves x, y
    // and z unchanged.
    float v[3] = {x, y, z};
    read_record(unit, rec, 0, nullptr, 3, v, status);
    x = v[0];
    y = v[1];
    z = v[2];
}
void fdwr3v(int unit, int rec, float x, float y, float z, int& status) {
    const float v[3] = {x, y, z};
    write_record(unit, rec, 0, nullptr, 3, v, status);
}
// values must have room for n reals. With n of 0 or less the record is still selected, but nothing
// is copied.
void fdrdnr(int n, int unit, int rec, float* values, int& status) {
    read_record(unit, rec, 0, nullptr, n, values, status);
}
void fdwrnr(int n, int unit, int rec, const float* values, int& status) {
    write_record(unit, rec, 0, nullptr, n, values, status);
}

void fdrd27(int unit, int rec, std::int32_t& i1, std::int32_t& i2, float& r1, float& r2, float& r3, float& r4,
            float& r5, float& r6, float& r7, int& status) {
    // Two integers, then seven reals, the order of the "2I,7R" layout that fdop27 opens with.
    std::int32_t iv[2] = {i1, i2};
    float rv[7] = {r1, r2, r3, r4, r5, r6, r7};
    read_record(unit, rec, 2, iv, 7, rv, status);
    i1 = iv[0];
    i2 = iv[1];
    r1 = rv[0];
    r2 = rv[1];
    r3 = rv[2];
    r4 = rv[3];
    r5 = rv[4];
    r6 = rv[5];
    r7 = rv[6];
}
void fdwr27(int unit, int rec, std::int32_t i1, std::int32_t i2, float r1, float r2, float r3, float r4, float r5,
            float r6, float r7, int& status) {
    const std::int32_t iv[2] = {i1, i2};
    const float rv[7] = {r1, r2, r3, r4, r5, r6, r7};
    write_record(unit, rec, 2, iv, 7, rv, status);
}

void fdrd1i(int unit, int rec, std::int32_t& i1, int& status) {
    std::int32_t iv[1] = {i1};
    read_record(unit, rec, 1, iv, 0, nullptr, status);
    i1 = iv[0];
}
// The address of the by-value parameter serves as a one-element array for the duration of the
// call.
void fdwr1i(int unit, int rec, std::int32_t i1, int& status) { write_record(unit, rec, 1, &i1, 0, nullptr, status); }
void fdrd2i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, int& status) {
    std::int32_t iv[2] = {i1, i2};
    read_record(unit, rec, 2, iv, 0, nullptr, status);
    i1 = iv[0];
    i2 = iv[1];
}
void fdwr2i(int unit, int rec, std::int32_t i1, std::int32_t i2, int& status) {
    const std::int32_t iv[2] = {i1, i2};
    write_record(unit, rec, 2, iv, 0, nullptr, status);
}
void fdrd3i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, std::int32_t& i3, int& status) {
    std::int32_t iv[3] = {i1, i2, i3};
    read_record(unit, rec, 3, iv, 0, nullptr, status);
    i1 = iv[0];
    i2 = iv[1];
    i3 = iv[2];
}
void fdwr3i(int unit, int rec, std::int32_t i1, std::int32_t i2, std::int32_t i3, int& status) {
    const std::int32_t iv[3] = {i1, i2, i3};
    write_record(unit, rec, 3, iv, 0, nullptr, status);
}
void fdrd4i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, std::int32_t& i3, std::int32_t& i4, int& status) {
    std::int32_t iv[4] = {i1, i2, i3, i4};
    read_record(unit, rec, 4, iv, 0, nullptr, status);
    i1 = iv[0];
    i2 = iv[1];
    i3 = iv[2];
    i4 = iv[3];
}
void fdwr4i(int unit, int rec, std::int32_t i1, std::int32_t i2, std::int32_t i3, std::int32_t i4, int& status) {
    const std::int32_t iv[4] = {i1, i2, i3, i4};
    write_record(unit, rec, 4, iv, 0, nullptr, status);
}
void fdrd5i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, std::int32_t& i3, std::int32_t& i4, std::int32_t& i5,
            int& status) {
    std::int32_t iv[5] = {i1, i2, i3, i4, i5};
    read_record(unit, rec, 5, iv, 0, nullptr, status);
    i1 = iv[0];
    i2 = iv[1];
    i3 = iv[2];
    i4 = iv[3];
    i5 = iv[4];
}
void fdwr5i(int unit, int rec, std::int32_t i1, std::int32_t i2, std::int32_t i3, std::int32_t i4, std::int32_t i5,
            int& status) {
    const std::int32_t iv[5] = {i1, i2, i3, i4, i5};
    write_record(unit, rec, 5, iv, 0, nullptr, status);
}

void allocreal(RealArray& base, int width, int count, int& offset) { alloc_block(base, width, count, offset); }
void allocint(IntArray& base, int width, int count, int& offset) { alloc_block(base, width, count, offset); }
// Agrees with the offset of 0 that alloc_block gives back, whatever the block or width.
int indexreal(const RealArray&, int) { return 0; }
int indexint(const IntArray&, int) { return 0; }
void freereal(RealArray& base) { free_block(base); }
void freeint(IntArray& base) { free_block(base); }

}  // namespace support
