/*
 * Gives the tool height at abscissas advancing along a section while looking only at nearby
 * elements. After inipalp, palp_refresh must run for v before hautlr and then hautpts, which only
 * raises the z it is given. The windows work in place on the shared segment and point stores: near
 * elements are swapped to the front and those left behind are overwritten. A walk thus uses its
 * lists up and can step back only by the small margins the windows keep.
 */
#include "partmodel/palpwin.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "partmodel/projsort.h"
#include "partmodel/projstores.h"
#include "partmodel/projtables.h"
#include "partmodel/toolshape.h"
#include "support/freeform.h"
#include "support/runmarker.h"

namespace partmodel {

namespace {

// Table full: the console line, the two messages and error 100.
[[noreturn]] void window_full(const char* name, int width, int count, const char* stop) {
    support::console_free(support::FreeLine().text("chr"));
    char line[96];
    std::snprintf(line, sizeof line, "%-*s%10d%-50s", width, name, count, "to many points call your support");
    support::trtmsg(line);
    support::trtmsg("try to reduce the radius");
    support::trterr(100, stop);
}

}  // namespace

// The window tests and the interpolation take va as the low end; z is swapped with v to keep each
// endpoint paired.
void orilr() {
    for (ProfSeg& s : profsegs().segs) {
        if (s.va > s.vb) {
            std::swap(s.va, s.vb);
            std::swap(s.za, s.zb);
        }
    }
}

void inipalp(PalpWindows& w) {
    orilr();
    w.nseg_total = static_cast<int>(profsegs().segs.size());
    w.nseg_win = 0;
    w.npts_total = secpoints().count;
    w.ncand = 0;
    w.cand.clear();
    w.act_seg.clear();
    w.act_pts.clear();
    // Limits this low make the first palp_refresh build both windows.
    w.lim_wide = -999999.0f;
    w.lim_act = -999999.0f;
}

// Partitions the list in place: slots 1 to nseg_win end up with the segments touching v - 2 to v +
// len + 2, and those further ahead follow up to nseg_total. With v = 10 and len = 40 the window
// covers 8 to 52 and serves until v passes 50.02.
void fenlr(PalpWindows& w, float v, float len) {
    auto& s = profsegs().segs;
    w.lim_wide = v + len + 0.02f;
    const float lo = v - 2.0f;
    const float hi = v + len + 2.0f;
    int nwin = 0;
    int i = 1;
    while (i <= w.nseg_total) {
        ProfSeg& si = s[static_cast<std::size_t>(i) - 1];
        if (si.vb < lo) {
            // Behind the tool for good: the last segment takes its slot.
            si = s[static_cast<std::size_t>(w.nseg_total) - 1];
            --w.nseg_total;
            // i stays put, because the segment just moved into this slot has not been tested yet.
            continue;
        }
        if (!(si.va > hi)) {
            ++nwin;
            if (nwin != i) std::swap(s[static_cast<std::size_t>(nwin) - 1], si);
        }
        ++i;
    }
    w.nseg_win = nwin;
}

void fenpts(PalpWindows& w, float a, float v, float len) {
    w.lim_wide = v + len + 0.02f;
    const float lo = v - 2.0f - a;
    const float hi = v + len + 2.0f + a;
    int ncand = 0;
    int i = 1;
    SecPoint p, q;
    while (i <= w.npts_total) {
        lipsec(i, p);
        if (lo - p.h > p.v) {
            if (i != w.npts_total) {
                lipsec(w.npts_total, q);
                ecpsec(i, q);
            }
            --w.npts_total;
            continue;
        }
        if (!(p.v > hi + p.h)) {
            ++ncand;
            if (ncand > WIN_PTS_MAX) window_full("ncerm", 6, ncand, "ncerm");
            if (ncand != i) {
                lipsec(ncand, q);
                ecpsec(ncand, p);
                ecpsec(i, q);
            }
        }
        ++i;
    }
    w.ncand = ncand;
    // The swaps have renumbered the points, so the sorted index list must be rebuilt here.
    tripts(w);
}

void tripts(PalpWindows& w) {
    const int n = w.ncand;
    w.keys.resize(static_cast<std::size_t>(n) + 1);
    w.cand.resize(static_cast<std::size_t>(n) + 1);
    SecPoint p;
    for (int k = 1; k <= n; ++k) {
        lipsec(k, p);
        float key = p.z + p.h;
        // A NaN would upset the ordering of the sort; the lowest key puts such a point at the end
        // of the list.
        if (std::isnan(key)) key = -std::numeric_limits<float>::max();
        w.keys[static_cast<std::size_t>(k)] = key;
        w.cand[static_cast<std::size_t>(k)] = k;
    }
    if (n > 1) triri(w.keys.data(), w.cand.data(), 1, n);
    // Decreasing z + h; slot 0 unused.
    for (int i = 1, j = n; i < j; ++i, --j)
        std::swap(w.cand[static_cast<std::size_t>(i)], w.cand[static_cast<std::size_t>(j)]);
    w.cand.erase(w.cand.begin());
}

void actlr(PalpWindows& w, float v, float half) {
    auto& s = profsegs().segs;
    w.lim_act = v + half + 0.02f;
    const float lo = v - 1.1f;
    const float hi = v + half + 0.1f;
    w.act_seg.clear();
    int i = 1;
    while (i <= w.nseg_win) {
        ProfSeg& si = s[static_cast<std::size_t>(i) - 1];
        if (si.vb < lo) {
            // The last window segment fills the hole. nseg_total is left alone because segments
            // further ahead still follow the window; the leftover copy gets a vb that fenlr
            // discards.
            ProfSeg& last = s[static_cast<std::size_t>(w.nseg_win) - 1];
            si = last;
            // The slot left is dropped by the next wide window.
            last.vb = -999999.0f;
            --w.nseg_win;
            continue;
        }
        if (si.va <= hi) {
            if (static_cast<int>(w.act_seg.size()) >= ACT_SEG_MAX)
                window_full("nu", 3, static_cast<int>(w.act_seg.size()) + 1, "lpoint");
            w.act_seg.push_back(i);
        }
        ++i;
    }
}

void actpts(PalpWindows& w, float a, float v, float half) {
    w.lim_act = v + half + 0.02f;
    const float lo = v - 1.1f - a;
    const float hi = v + half + 0.1f + a;
    w.act_pts.clear();
    std::size_t keep = 0;
    SecPoint p;
    // Only the index list is compacted, not the records, so cand keeps its decreasing z + h order
    // and act_pts inherits it; hautpts relies on that order to stop early.
    for (std::size_t k = 0; k < w.cand.size(); ++k) {
        std::int32_t idx = w.cand[k];
        lipsec(idx, p);
        if (lo - p.h > p.v) continue;  // behind the tool: out of the list
        w.cand[keep++] = idx;
        if (p.v > hi + p.h) continue;
        if (static_cast<int>(w.act_pts.size()) >= ACT_PTS_MAX)
            window_full("nk", 3, static_cast<int>(w.act_pts.size()) + 1, "cer");
        w.act_pts.push_back(idx);
    }
    w.cand.resize(keep);
}

void palp_refresh(PalpWindows& w, float a, float v) {
    // The wide windows come first because the active lists index their slots; after fenlr or
    // fenpts an old index may point at another element.
    if (v > w.lim_wide) {
        fenlr(w, v, 40.0f);
        fenpts(w, a, v, 40.0f);
        actlr(w, v, 3.0f);
        actpts(w, a, v, 3.0f);
    } else if (v > w.lim_act) {
        actlr(w, v, 3.0f);
        actpts(w, a, v, 3.0f);
    }
}

void hautlr(const PalpWindows& w, float v, float& z, std::int16_t& tag) {
    const auto& s = profsegs().segs;
    z = -99999.0f;
    tag = 0;
    for (std::int32_t i : w.act_seg) {
        const ProfSeg& g = s[static_cast<std::size_t>(i) - 1];
        // A segment from (0, 10) to (4, 12) gives 10 + 1 * 2 / 4 = 10.5 at v = 1. At v = 4.0005 it
        // still gives 12, its higher end, but at v = -0.0005 it gives nothing, since a lower end
        // is not extended.
        if (g.va > v + 0.001f || g.vb < v - 0.001f) continue;
        float h;
        if (g.va <= v && v <= g.vb) {
            if (g.vb - g.va < 0.001f)
                h = g.za > g.zb ? g.za : g.zb;
            else
                h = g.za + (v - g.va) * (g.zb - g.za) / (g.vb - g.va);
        } else if (v < g.va) {
            if (!(g.za >= g.zb)) continue;
            h = g.za;
        } else {
            if (!(g.zb > g.za)) continue;
            h = g.zb;
        }
        if (h > z) {
            z = h;
            tag = g.tag;
        }
    }
}

void hautpts(const PalpWindows& w, float v, float a, float& z, std::int16_t& tag) {
    const HeightTable& T = height_table();
    const SecPointStore& st = secpoints();
    const bool torus = a > 0.0f;
    for (std::int32_t k : w.act_pts) {
        // The window's points lie in memory unless the window reached the
        // spill record.
        SecPoint p;
        if (k <= static_cast<int>(st.mem.size()))
            p = st.mem[static_cast<std::size_t>(k) - 1];
        else
            lipsec(k, p);
        if (p.z + p.h < z) break;  // no later point can raise z
        const float dv = p.v - v;
        float cand;
        if (p.tag == 0) {
            if (!torus && std::fabs(dv) > p.h) continue;
            float q = (dv * dv + p.d) * T.scale;
            // The negated test skips a NaN too; what passes lies within 0 to TABHOUT_LAST and is
            // truncated to a table slot.
            if (!(q <= static_cast<float>(TABHOUT_LAST)) || q < 0.0f) continue;
            cand = T.t[static_cast<std::size_t>(static_cast<int>(q))] + p.z;
        } else {
            // The ball counts its rim in; the torus stands 0.015 lower.
            if (!point_contact({p.h, a}, std::fabs(dv), p.d, p.z, true, cand)) continue;
            if (torus) cand -= 0.015f;
        }
        if (cand > z) {
            z = cand;
            tag = p.tag;
        }
    }
}

}  // namespace partmodel
