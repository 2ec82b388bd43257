#include "partmodel/projsort.h"

#include <utility>
#include <vector>

namespace partmodel {

void triri(float* a, std::int32_t* b, int lo, int hi) {
    constexpr int SHORT = 11;  // ranges of at most this many use insertion
    // Pending ranges; the larger part is pushed so the stack stays
    // logarithmic, and it grows rather than overflowing.
    std::vector<std::pair<int, int>> stack;
    int l = lo, ir = hi;
    for (;;) {
        if (ir - l + 1 <= SHORT) {
            for (int j = l + 1; j <= ir; ++j) {
                float ka = a[j];
                std::int32_t kb = b[j];
                int i = j - 1;
                for (; i >= l; --i) {
                    if (a[i] <= ka) break;
                    a[i + 1] = a[i];
                    b[i + 1] = b[i];
                }
                a[i + 1] = ka;
                b[i + 1] = kb;
            }
            if (stack.empty()) return;
            l = stack.back().first;
            ir = stack.back().second;
            stack.pop_back();
            continue;
        }
        // Median of the first, middle and last keys, left at l + 1.
        int k = (l + ir) / 2;
        std::swap(a[k], a[l + 1]);
        std::swap(b[k], b[l + 1]);
        if (a[l] > a[ir]) {
            std::swap(a[l], a[ir]);
            std::swap(b[l], b[ir]);
        }
        if (a[l + 1] > a[ir]) {
            std::swap(a[l + 1], a[ir]);
            std::swap(b[l + 1], b[ir]);
        }
        if (a[l] > a[l + 1]) {
            std::swap(a[l], a[l + 1]);
            std::swap(b[l], b[l + 1]);
        }
        int i = l + 1, j = ir;
        float pa = a[l + 1];
        std::int32_t pb = b[l + 1];
        for (;;) {
            do ++i;
            while (a[i] < pa);
            do --j;
            while (a[j] > pa);
            if (j < i) break;
            std::swap(a[i], a[j]);
            std::swap(b[i], b[j]);
        }
        a[l + 1] = a[j];
        b[l + 1] = b[j];
        a[j] = pa;
        b[j] = pb;
        if (ir - i + 1 >= j - l) {
            stack.emplace_back(i, ir);
            ir = j - 1;
        } else {
            stack.emplace_back(l, j - 1);
            l = i;
        }
    }
}

}  // namespace partmodel
