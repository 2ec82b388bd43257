// Orderly failure of a run (exit status -1 after removing a half-written output)
// and checked reservation of the mesh arrays with their allocation messages.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

namespace meshthin {

// Called once by failRun before the process ends (closes and removes the output).
void setFailureCleanup(void (*cleanup)());

[[noreturn]] void failRun();

// Largest number of bytes one array may reserve; tests lower it to reach the
// allocation failures.
extern std::size_t allocationLimit;

// Capacity after growing by one half / by one third, never less than one more.
inline std::size_t grownByHalf(std::size_t capacity) {
  const std::size_t c = capacity + static_cast<std::size_t>(static_cast<double>(capacity) * 0.5);
  return c > capacity ? c : capacity + 1;
}
inline std::size_t grownByThird(std::size_t capacity) {
  const std::size_t c = capacity + capacity / 3;
  return c > capacity ? c : capacity + 1;
}

// Reserves room for `capacity` elements; on failure writes `message` (one %d, the
// capacity asked for) to `stream` and ends the run.
template <class T>
void reserveOrFail(std::vector<T>& v, std::size_t capacity, std::FILE* stream, const char* message) {
  bool ok = capacity <= static_cast<std::size_t>(INT_MAX) && capacity <= allocationLimit / sizeof(T);
  if (ok) {
    try {
      v.reserve(capacity);
    } catch (const std::bad_alloc&) {
      ok = false;
    } catch (const std::length_error&) {
      ok = false;
    }
  }
  if (!ok) {
    const int shown = capacity > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
    std::fprintf(stream, message, shown);
    failRun();
  }
}

}  // namespace meshthin
