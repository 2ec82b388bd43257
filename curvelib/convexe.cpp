#include "curvelib/convexe.h"

#include <cmath>
#include <vector>

#include "curvelib/points.h"
#include "curvelib/report.h"
#include "support/ident.h"

namespace curvelib {

namespace {

constexpr const char* kIdent = "@(#)convexe\t1.6 05/09/27 QUARLO";

// Kept points as a set with two union-find searches: the first kept index
// >= i and the greatest kept index <= i. Clearing a point links it to its
// neighbour, so each search costs near constant time.
class KeptSet {
public:
    explicit KeptSet(int n) : up_(n + 2), down_(n + 2) {
        for (int i = 0; i <= n + 1; ++i) up_[i] = down_[i] = i;
    }
    void clear(int i) {
        up_[i] = i + 1;
        down_[i] = i - 1;
    }
    // n + 1 when there is none.
    int first_at_or_after(int i) { return find(up_, i); }
    // 0 when there is none.
    int last_at_or_before(int i) { return find(down_, i); }

private:
    static int find(std::vector<int>& p, int i) {
        int r = i;
        while (p[r] != r) r = p[r];
        while (p[i] != r) {
            const int next = p[i];
            p[i] = r;
            i = next;
        }
        return r;
    }
    std::vector<int> up_, down_;
};

}  // namespace

void convexe(const float* pts, int n, float* out, int& m) {
    support::ident_set(kIdent);
    if (n > kConvexeMax) report_error(100, "sub convexe var par");
    m = 0;
    if (n <= 0) return;

    // Cumulative XY length.
    std::vector<float> s(n + 1);
    s[1] = 0.0f;
    for (int i = 2; i <= n; ++i) {
        const float* a = pt(pts, i - 1);
        const float* b = pt(pts, i);
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        s[i] = s[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    std::vector<unsigned char> kept(n + 1, 1);
    KeptSet set(n);

    int k = 1;
    for (;;) {
        const int i1 = set.first_at_or_after(k);
        if (i1 > n) break;
        const int i2 = set.first_at_or_after(i1 + 1);
        if (i2 > n) break;
        const int i3 = set.first_at_or_after(i2 + 1);
        if (i3 > n) break;
        const float as = s[i2] - s[i1], az = pt(pts, i2)[2] - pt(pts, i1)[2];
        const float bs = s[i3] - s[i2], bz = pt(pts, i3)[2] - pt(pts, i2)[2];
        const float c = bz * as - bs * az;
        if (c > 0.0f) {
            // i2 lies below the chord i1-i3: drop it and go back to
            // recheck the previous triple.
            kept[i2] = 0;
            set.clear(i2);
            k = k - 1 > 1 ? k - 1 : 1;
            const int below = set.last_at_or_before(k - 1);
            k = below >= 1 ? below : 1;
        } else {
            // Every k up to i1 finds this same triple, so step past i1 at once.
            k = i1 + 1;
        }
    }

    for (int i = 1; i <= n; ++i)
        if (kept[i]) coppt(pt(out, ++m), pt(pts, i));
}

}  // namespace curvelib
