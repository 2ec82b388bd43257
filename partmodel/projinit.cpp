/*
 * Sets up a projection run and then cuts the loaded model along sections, giving the profile as x,
 * y, z points. projinit fills the shared context and stores and has to run before the first
 * section. coupsec turns each section into a plane u = u0 with v running along it, lets the blocks
 * that meet it add their segments and points to shared stores, and has intcourb and then palpsec0
 * finish the profile. Those stores and the static buffers are reused by each cut, so cuts must not
 * overlap.
 */
#include "partmodel/projinit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "partmodel/facetbase.h"
#include "partmodel/intseg.h"
#include "partmodel/modelreaders.h"
#include "partmodel/palpsec.h"
#include "partmodel/params.h"
#include "partmodel/partbase.h"
#include "partmodel/profilesegs.h"
#include "partmodel/projcontext.h"
#include "partmodel/projindex.h"
#include "partmodel/projstores.h"
#include "partmodel/projtables.h"
#include "partmodel/safety.h"
#include "partmodel/secframe.h"
#include "partmodel/toolshape.h"
#include "partmodel/units.h"
#include "support/console.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/pointpool.h"
#include "support/recunits.h"
#include "support/seqfile.h"
#include "support/textnum.h"

namespace partmodel {

namespace {

constexpr const char* IDENT = "projinit  projection set-up  rev 1.0  2026  QUARLO";

// ?CFG/config.qrl: the first value of its second line; 0 when the file is
// missing or shorter.
float read_config() {
    char name[256];
    int st = 0;
    support::fexpname("?CFG/config.qrl", name, sizeof name, st);
    std::string path(name, sizeof name);
    // The buffer is taken at its full 256 characters, so the padding blanks are cut off here. If
    // it is all blanks, npos + 1 wraps to 0 and the path becomes empty.
    path.erase(path.find_last_not_of(' ') + 1);
    if (st != 0 || path.empty()) return 0.0f;
    int os = 0;
    support::opensq(9, path, 1, os);
    support::TextFile* f = support::text_unit(9);
    float value = 0.0f;
    if (os == 0 && f) {
        f->rewind();
        float v = 0.0f;
        // The first line must yield a number too: if this read fails, the second is not tried and
        // the result stays 0.
        if (support::free_read(*f, {support::item(v)}) == 0) {
            float w = 0.0f;
            if (support::free_read(*f, {support::item(w)}) == 0) value = w;
        }
    }
    if (support::unit_is_open(9)) support::close_unit(9);
    return value;
}

}  // namespace

// Mode 1 loads the model stores, mode 2 loads them and prepares the facet base, and a higher mode
// prepares the facet base alone, leaving no blocks for coupsec to visit.
void projinit(int mode) {
    support::ident_set(IDENT);
    ProjContext& c = projctx();
    c = ProjContext{};
    c.mode = mode;
    projstores_reset();  // a second set-up in one process starts afresh
    int flag = 0;
    support::existf("$TMP/usibrut.tmp", flag);
    c.stock = flag == 1;
    c.debug = support::file_exists("dbug.tmp");
    if (c.debug) support::console_line(IDENT);
    c.config = read_config();

    std::vector<float> par(NPAR, 0.0f);
    std::vector<char> parstr(static_cast<std::size_t>(NPAR) * PARSTR_LEN, ' ');
    lioutil(par.data(), parstr.data(), PARSTR_LEN);
    const float p2 = par[1];
    // Converting a float outside the int range is undefined, hence the bound just below 2^31. A
    // value of 12.7 becomes 12; NaN or 3e9 becomes 0.
    c.ntool = std::isfinite(p2) && std::fabs(p2) < 2.0e9f ? static_cast<int>(p2) : 0;
    const float r0 = par[2];
    float xmin = par[12], xmax = par[13], ymin = par[14], ymax = par[15];
    const float p17 = par[16];
    c.floor = p17 < -9000.0f ? 0 : 1;
    // The configuration value survives only for a run without a floor.
    if (c.floor == 1) c.config = 0.0f;

    float factor = 1.0f;
    facunit(factor);
    c.factor = factor;
    int k3 = support::FRAME_CALCUL;
    int st = 0;
    support::repdefe(k3, factor, support::nomout(c.ntool, ".mul"), st);

    c.H = p17 + r0;
    const ToolShape tool = tool_offset(par.data());
    c.a = tool.R;
    c.r = tool.r;
    c.R = c.a + c.r;
    if (c.r < 0.0f) c.r = 0.0f;

    limul(c.ntool, xmin, xmax, ymin, ymax);
    // The widened window must be in place before lisurfs, which is given its limits.
    projctx_set_window(xmin, xmax, ymin, ymax);

    open_spill_files();
    int nblk = 0;
    if (c.debug) listunit();
    if (mode <= 2) lisurfs(c.wxmin, c.wxmax, c.wymin, c.wymax, c.r, c.a, c.offmin, c.offmax, nblk);
    if (c.offmin > 0.0f) c.offmin = 0.0f;
    c.a12 = c.a != 0.0f ? c.a + 0.012f : 0.0f;
    c.e = c.R < 3.0f ? 0.002f : 0.005f;
    // The angle step depends on offmax, so the tables have to wait until lisurfs has gone through
    // the entities.
    if (projctx_tables() != 0) {
        // The tool alone samples: the entity offsets are what leave it none.
        const float offmax = c.offmax;
        c.offmax = 0.0f;
        // A second try without the offsets tells the two causes apart. If it succeeds, the entity
        // that gave offmax is named; if not, offmax is put back so that the tool message shows the
        // real value.
        if (offmax != 0.0f && projctx_tables() == 0) projctx_refuse_offset(c.offmax_entity, offmax);
        c.offmax = offmax;
        projctx_refuse_tool();
    }
    c.nblk = nblk;
    // Must be set before the polyline pass, which receives nblk itself. With 40 grid blocks
    // first_poly is 41; if the pass takes nblk to 55, blocks 41 to 55 are the 15 polyline blocks.
    c.first_poly = nblk + 1;
    if (mode <= 2) {
        polyline_pass(c.nblk);
        part_meets_window();
    }
    c.ready = true;
    if (mode > 1) inibase(c.r, c.a, c.wxmin, c.wxmax, c.wymin, c.wymax);
    fermbsec(12);
    fermbsec(8);
    fermbsec(9);
    if (c.debug) {
        char label[16];
        std::snprintf(label, sizeof label, "%-12s", "nb de el");
        support::console_free(support::FreeLine().text(label).i(c.nblk).i(BLOC_MEM + 1));
        std::snprintf(label, sizeof label, "%-12s", "nb de cy");
        support::console_free(support::FreeLine().text(label).i(c.nblk - c.first_poly + 1));
        support::console_free(support::FreeLine().text("       "));
    }
}

void projinit1() { projinit(1); }

void projsec(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts, int& n) {
    double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    // Two points this close give no reliable direction, so a diagonal section is laid from the
    // first one and at most the first point of its profile is kept.
    if (std::sqrt(dx * dx + dy * dy) < 0.01) {
        coupsec(x1, y1, x2 + 1.0f, y2 + 1.0f, 0.01f, lmax, pts, n);
        n = n > 1 ? 1 : n;
        pts.resize(static_cast<std::size_t>(n) * 3);
        return;
    }
    coupsec(x1, y1, x2, y2, 0.01f, lmax, pts, n);
}

namespace {

// Grid block k: its nodes into section coordinates and their cut.
void grid_block(const BlockBox& b, float u0, const float* M, NodeArrays& nodes) {
    const int n = b.n1 * b.n2;
    support::CPoint* cell = cellptr(b.cell);
    if (n <= 0 || !cell) return;
    nodes.resize(static_cast<std::size_t>(n));
    support::CPoint* out = nullptr;
    support::cpoint_copy(cell, nodes.u.data(), nodes.v.data(), nodes.z.data(), n, out);
    for (int i = 0; i < n; ++i) {
        // The test on u is written so that NaN fails it as well. The mark 99999 lies above the
        // 90000 at which secgri drops a cell.
        if (nodes.u[i] < 90000.0f && !(nodes.z[i] > 90000.0f))
            ptvsecm(nodes.u[i], nodes.v[i], M);
        else
            nodes.z[i] = 99999.0f;  // undefined: its cells give no segment
    }
    secgri(b.n1, b.n2, static_cast<std::int16_t>(b.kind), u0, nodes);
}

// Polyline block: section points near the plane, tubes around long segments.
void poly_block(const BlockBox& b, float u0, float va, float vb, const float* M, NodeArrays& nodes) {
    const ProjContext& c = projctx();
    const float a = c.a;
    Sampling s;
    if (!parout(b.rad, a, 0.0f, s)) return;  // refused at set-up
    // Limits the work to what lies near the section. With a = 8 and rad15 = 2.5 the reach is 10.7,
    // so for u0 = 100 segments are looked at between u = 89.3 and 110.7.
    const float reach = a + s.rad15 + 0.2f;
    const float ulo = u0 - reach, uhi = u0 + reach;
    const float vlo = va - reach, vhi = vb + reach;
    bandsec(a, u0, s.rad15);
    const std::int16_t tag = static_cast<std::int16_t>(b.kind);
    support::CPoint* cell = cellptr(b.cell);
    float prev[3] = {0, 0, 0};
    bool prev_undef = true;
    for (int k = 0; k < b.n1 && cell; ++k) {
        float cur[3];
        support::CPoint* next = nullptr;
        support::cpoint_get3(cell, cur[0], cur[1], cur[2], next);
        cell = next;
        // An undefined node breaks the chain: no segment is drawn to it, and the next defined node
        // starts again as a single point.
        if (cur[0] > 90000.0f || (k == 0 && !(cur[0] < 90000.0f))) {
            prev_undef = true;
            continue;
        }
        ptvsecm(cur[0], cur[1], M);
        if (k == 0 || prev_undef) {
            stopsec(a, u0, s.rad15, cur[0], cur[1], cur[2], tag, vlo, vhi);
        } else {
            int hit = 0;
            segboit(prev[0], prev[1], cur[0], cur[1], ulo, uhi, vlo, vhi, hit);
            if (hit) {
                const float d[3] = {cur[0] - prev[0], cur[1] - prev[1], cur[2] - prev[2]};
                const float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                if (L <= s.step10) {
                    // Cuts the segment into m pieces no longer than the step. With L = 1.7 and a
                    // step of 0.5, m is 4 and the inner points lie at t = 0.25, 0.5 and 0.75; the
                    // end node is added after the branch.
                    const int m = static_cast<int>(L / s.step) + 1;
                    for (int i = 1; i < m; ++i) {
                        const float t = static_cast<float>(i) / static_cast<float>(m);
                        stopsec(a, u0, s.rad15, prev[0] + t * d[0], prev[1] + t * d[1], prev[2] + t * d[2], tag, vlo,
                                vhi);
                    }
                } else {
                    int ok = 0, ring = 0;
                    float tu0, tu1, tv0, tv1;
                    tubeseg(angle_tables(), c.a12, nodes, prev, cur, s.rad0, ok, ring, tu0, tu1, tv0, tv1);
                    // The tube comes back as two rows of ring nodes, so it is cut like a ring x 2
                    // grid, with kind 0 instead of the block's own. For a segment too steep for a
                    // tube, just its end node is added.
                    if (ok && tu0 <= u0 && u0 <= tu1 && tv0 <= vb && va <= tv1) secgri(ring, 2, 0, u0, nodes);
                }
                stopsec(a, u0, s.rad15, cur[0], cur[1], cur[2], tag, vlo, vhi);
            }
        }
        // Kept even when the segment missed the section, since the next one starts here. The
        // values are already in section coordinates and must not be transformed again.
        prev[0] = cur[0];
        prev[1] = cur[1];
        prev[2] = cur[2];
        prev_undef = false;
    }
}

}  // namespace

void coupsec(float x1, float y1, float x2, float y2, float tol, float lmax, std::vector<float>& pts, int& n) {
    const ProjContext& c = projctx();
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
        n = 0;
        pts.clear();
        return;
    }
    ProfSegStore& segs = profsegs();
    // The blocks add to these stores, so what the last cut left must go before the first block is
    // visited.
    segs.segs.clear();
    secpoints().count = 0;
    float M[9];
    matsec(x1, y1, x2, y2, M);
    float u0, va, u2, vb;
    ptvsec(x1, y1, u0, va, M);
    ptvsec(x2, y2, u2, vb, M);
    segs.u0 = u0;
    static NodeArrays nodes;
    if (c.debug) support::console_free(support::FreeLine().text("debut inter surface").i(c.nblk).i(BLOC_MEM + 1));
    auto meets = [&](const BlockBox& b) {
        float umin, umax, vmin, vmax;
        boitsec(b.xmin, b.xmax, b.ymin, b.ymax, umin, umax, vmin, vmax, M);
        // Keeps a box that the plane crosses and whose v range overlaps the section, taking va as
        // the lower end. For va = 0 and vb = 50, a box from v = 40 to 70 passes and one from 60 to
        // 70 does not.
        return umin <= u0 && u0 <= umax && vmin <= vb && va <= vmax;
    };
    // The blocks in ascending store order: all of them, or the index's
    // candidates (the same blocks pass the box test, in the same order).
    static std::vector<std::int32_t> cand;
    const bool indexed = projindex_in_use();
    if (indexed) block_index().query(x1, y1, x2, y2, cand);
    std::size_t ci = 0;
    auto next_block = [&](int& k, int last) {
        if (!indexed) return ++k <= last;
        // Both loops share the cursor ci, and a candidate beyond last is left for the second loop.
        // With first_poly = 41 and candidates 3, 17, 44, the grid loop takes 3 and 17 and the
        // polyline loop starts at 44.
        if (ci >= cand.size() || cand[ci] > last) return false;
        k = cand[ci++];
        return true;
    };
    BlockBox b;
    const int last_grid = std::min(c.first_poly - 1, c.nblk);
    for (int k = 0; next_block(k, last_grid);) {
        libloc(k, b);
        if (meets(b)) grid_block(b, u0, M, nodes);
    }
    if (c.debug) support::console_free(support::FreeLine().text("debut inter c ").i(c.nblk - c.first_poly + 1));
    for (int k = c.first_poly - 1; next_block(k, c.nblk);) {
        libloc(k, b);
        if (meets(b)) poly_block(b, u0, va, vb, M, nodes);
    }
    if (c.debug) {
        support::console_free(support::FreeLine().text("debut des ce").i(0));
        support::console_free(support::FreeLine().text(" "));
    }
    intcourb(u0, va, vb, M, x1, y1, x2, y2);
    static SecProfile prof;
    palpsec0(u0, va, vb, vb, tol, c.H, lmax, c.a, prof);
    n = prof.n;
    pts.resize(static_cast<std::size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
        float x, y;
        // Takes v back to x, y with the matrix of this cut; z needs no change, as the section
        // frame turns x and y alone.
        ptdsec(u0, prof.v[static_cast<std::size_t>(i)], x, y, M);
        pts[3 * static_cast<std::size_t>(i)] = x;
        pts[3 * static_cast<std::size_t>(i) + 1] = y;
        pts[3 * static_cast<std::size_t>(i) + 2] = prof.z[static_cast<std::size_t>(i)];
    }
}

void listunit() {
    int count = 0;
    for (int u = 1; u <= 200; ++u) {
        if (!support::unit_is_open(u)) continue;
        ++count;
        std::string name;
        if (auto* t = support::text_unit(u))
            name = t->path();
        else if (auto* d = support::direct_unit(u))
            name = d->path();
        else if (auto* s = support::seg_unit(u))
            name = s->path();
        // Pads or cuts the name to 40 characters to keep the columns aligned; a unit of none of
        // the three sorts is listed with a blank name.
        name.resize(40, ' ');
        support::console_free(support::FreeLine().text("unit ouvert").i(u).text(name));
    }
    int fu = 0, st = 0;
    support::fbunit(fu, st);
    support::console_free(support::FreeLine().text("nunit  num ").i(count).i(fu));
}

}  // namespace partmodel
