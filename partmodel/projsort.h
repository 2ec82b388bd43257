// Sort of the projection's point window: keys ascending with an integer
// companion array moved alike (quicksort, median-of-three pivot, explicit
// stack, straight insertion for short ranges).
#pragma once

#include <cstdint>

namespace partmodel {

// Sorts keys[lo..hi] (indices into the arrays, inclusive) ascending,
// moving companions[lo..hi] with them.
void triri(float* keys, std::int32_t* companions, int lo, int hi);

}  // namespace partmodel
