// Calculator direct files and dynamic arrays.
//
// Typed direct files: one call opens a direct record file of a fixed layout
// on a free unit, one call reads or writes one whole record. A written record
// stays pending until the next record-level call on the unit or its close,
// which report its write failure.
//
// Dynamic arrays: zero-filled blocks of width x (count + 1) reals or integers,
// held in a handle. Record j (1..count), element i (1..width) is element
// (offset + j - 1) x width + (i - 1) of the handle's data; the offset the
// allocation gives back is always 0 here, since the block is addressed
// directly.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace support {

void fdopen(int& unit, std::string_view name, int mode, int& status, std::string_view layout);
void fdclose(int unit, int& status);
void fdop1r(int& unit, std::string_view name, int mode, int& status);
void fdop3r(int& unit, std::string_view name, int mode, int& status);
void fdop27(int& unit, std::string_view name, int mode, int& status);
void fdop1i(int& unit, std::string_view name, int mode, int& status);
void fdop2i(int& unit, std::string_view name, int mode, int& status);
void fdop3i(int& unit, std::string_view name, int mode, int& status);
void fdop4i(int& unit, std::string_view name, int mode, int& status);
void fdop5i(int& unit, std::string_view name, int mode, int& status);
// n reals, n from 1 to 99.
void fdopnr(int n, int& unit, std::string_view name, int mode, int& status);

void fdrd1r(int unit, int rec, float& value, int& status);
void fdwr1r(int unit, int rec, float value, int& status);
void fdrd3r(int unit, int rec, float* values, int& status);
void fdwr3r(int unit, int rec, const float* values, int& status);
void fdrd3v(int unit, int rec, float& x, float& y, float& z, int& status);
void fdwr3v(int unit, int rec, float x, float y, float z, int& status);
void fdrdnr(int n, int unit, int rec, float* values, int& status);
void fdwrnr(int n, int unit, int rec, const float* values, int& status);
void fdrd27(int unit, int rec, std::int32_t& i1, std::int32_t& i2, float& r1, float& r2, float& r3, float& r4,
            float& r5, float& r6, float& r7, int& status);
void fdwr27(int unit, int rec, std::int32_t i1, std::int32_t i2, float r1, float r2, float r3, float r4, float r5,
            float r6, float r7, int& status);
void fdrd1i(int unit, int rec, std::int32_t& i1, int& status);
void fdwr1i(int unit, int rec, std::int32_t i1, int& status);
void fdrd2i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, int& status);
void fdwr2i(int unit, int rec, std::int32_t i1, std::int32_t i2, int& status);
void fdrd3i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, std::int32_t& i3, int& status);
void fdwr3i(int unit, int rec, std::int32_t i1, std::int32_t i2, std::int32_t i3, int& status);
void fdrd4i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, std::int32_t& i3, std::int32_t& i4, int& status);
void fdwr4i(int unit, int rec, std::int32_t i1, std::int32_t i2, std::int32_t i3, std::int32_t i4, int& status);
void fdrd5i(int unit, int rec, std::int32_t& i1, std::int32_t& i2, std::int32_t& i3, std::int32_t& i4, std::int32_t& i5,
            int& status);
void fdwr5i(int unit, int rec, std::int32_t i1, std::int32_t i2, std::int32_t i3, std::int32_t i4, std::int32_t i5,
            int& status);

// Dynamic array handle: the block and its width.
template <typename T>
struct DynArray {
    std::vector<T> data;
    int width = 0;
    int count = 0;
    bool held() const { return !data.empty(); }
    // Record j (1..count), element i (1..width).
    T& at(int j, int i) { return data[static_cast<std::size_t>(j - 1) * width + (i - 1)]; }
    const T& at(int j, int i) const { return data[static_cast<std::size_t>(j - 1) * width + (i - 1)]; }
};
using RealArray = DynArray<float>;
using IntArray = DynArray<std::int32_t>;

// Allocates (count + 1) x width zeroed elements; on failure the handle holds
// none. offset is the index offset (0 here).
void allocreal(RealArray& base, int width, int count, int& offset);
void allocint(IntArray& base, int width, int count, int& offset);
int indexreal(const RealArray& base, int width);
int indexint(const IntArray& base, int width);
void freereal(RealArray& base);
void freeint(IntArray& base);

}  // namespace support
