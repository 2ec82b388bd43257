/*
 * Cuts a run of points into straight and cubic arcs, each stretched by halving and bisection until
 * the fitter refuses the next point tried. The chord lengths are summed into the translator's
 * shared buffer first, since every fit reads them. A finished arc is counted, converted to control
 * points and passed to the format's writer and the viewer. The next arc starts at the data point
 * where it ended.
 */
#include <cstdio>

#include "programs/splinecnc/bezier.h"
#include "programs/splinecnc/translator.h"

namespace splinecnc {

void splitRun(Translator& tr, int n, const Point3D* P) {
  if (n < 2) return;
  std::vector<double>& L = tr.lengths;
  if (static_cast<int>(L.size()) < n) L.resize(n);
  L[0] = 0.0;
  for (int i = 1; i < n; ++i) L[i] = L[i - 1] + pointDistance(P[i], P[i - 1]);

  ArcCoefficients kept, trial;
  int keptDegree = 1, trialDegree = 1;
  int a = 0;
  while (a < n - 1) {
    // Halve the candidate end until a stretch fits, then bisect between
    // the last success and the last failure.
    int lo = n - 1, hi = n;
    // This relies on the fitter accepting two neighbouring points: from lo = a + 1 a further
    // halving would give a itself. With n = 11 and a = 0 the ends tried are 10, 5, 2, 1.
    while (!tr.fitter.fitCurve(P, L.data(), a, lo, kept, keptDegree)) {
      hi = lo;
      lo = (a + lo) / 2;
    }
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      // Trials go to their own variables, so a refused one cannot damage the last curve that
      // fitted.
      if (tr.fitter.fitCurve(P, L.data(), a, mid, trial, trialDegree)) {
        kept = trial;
        keptDegree = trialDegree;
        lo = mid;
      } else {
        hi = mid;
      }
    }

    ++tr.stats.arcs;
    if (keptDegree == 1)
      ++tr.stats.linear;
    else
      ++tr.stats.cubic;
    if (tr.stats.arcs % 100 == 0) std::printf("*** Spline arc %ld\r", tr.stats.arcs);

    Point3D Q[4];
    toBezier(keptDegree, kept, Q);
    // The ends are set to the data points themselves, so rounding in the fit opens no gap between
    // consecutive arcs.
    Q[0] = P[a];
    Q[keptDegree] = P[lo];

    tr.format->arcWriter(tr.out, keptDegree, tr.format->takesCoefficients ? kept.a : Q);
    tr.viewer.writeOutputTrace(keptDegree, Q);
    a = lo;
  }
}

}  // namespace splinecnc
