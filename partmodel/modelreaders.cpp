/*
 * Reads the part's record bases and fills the block and curve-group stores with points in the
 * calculation frame. lisurfs takes the surface lists of the entities near the machining window:
 * decalgri cuts grids into blocks and licourb gathers curves into groups, both offsetting their
 * points through decalpt. polyline_pass stores polylines without offsetting them and gives each
 * block its radius instead; the window, tool and offmax must be in the context before it runs.
 * Both passes count entities read and met, which part_meets_window judges afterwards. Damaged
 * records end the run through input_error.
 */
#include "partmodel/modelreaders.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "partmodel/inputerr.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/projstores.h"
#include "partmodel/projtables.h"
#include "partmodel/secframe.h"
#include "partmodel/transfo.h"
#include "partmodel/units.h"
#include "support/console.h"
#include "support/frames.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/pointpool.h"
#include "support/progress.h"
#include "support/recunits.h"
#include "support/runmarker.h"

namespace partmodel {

namespace {

constexpr int BASE_USIB = 9;
constexpr int BASE_USIS = 10;

// Id 0, passed for the entity base, takes the default name.
const char* base_name(int id) {
    switch (id) {
        case 8: return "basevisu.bas";
        case 9: return "baseusib.bas";
        case 10: return "baseusis.bas";
        case 12: return "basedim.bas";
        default: return "basepart.bas";
    }
}

[[noreturn]] void bad_base(const char* routine, int id) {
    input_error(std::string("sub ") + routine + " " + base_name(id));
}

// Truncation and rounding of a real to an integer, held inside the int
// range (a damaged field must not overflow the conversion).
int trunc_int(double v) {
    if (std::isnan(v)) return 0;
    // Both limits are exact in double, so 3.0e9 becomes INT_MAX and never reaches the cast, which
    // is undefined for values outside int.
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_int(float v) { return trunc_int(std::round(static_cast<double>(v))); }

// Records held by an open secondary base (0 when unknown).
long long base_records(int id) {
    int unit = 0;
    unibsec(id, unit);
    support::fb_unit_record* u = support::fb_unit(unit);
    // An answer of 0 makes the range checks of the readers fail, so an unknown unit stops the run
    // rather than being read.
    return u ? u->header.count : 0;
}

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// A record of a list base; every value of it is a number (markers and
// separators included), else the base is damaged.
void read3(const char* routine, int id, int n, float& x, float& y, float& z) {
    int st = 0;
    libsec3(id, n, x, y, z, st);
    if (st != 0 || !finite3(x, y, z)) bad_base(routine, id);
}

// A point and its normal, two records from n.
void read_point(const char* routine, int n, float* p) {
    read3(routine, BASE_USIS, n, p[0], p[1], p[2]);
    read3(routine, BASE_USIS, n + 1, p[3], p[4], p[5]);
}

// An entity record; the fields the readers decide by (type, state, kind,
// offset, list starts) are numbers, else the base is damaged.
void read_entity(const char* routine, int n, float* rec) {
    int st = 0;
    lirecb(n, rec, st);
    if (st != 0) bad_base(routine, 0);
    // Field numbers count from 1: field 7, the offset, is rec[6].
    for (int field : {1, 3, 6, 7, 9, 10, 12})
        if (!std::isfinite(rec[field - 1])) bad_base(routine, 0);
}

// Entity box seen in the calculation frame.
void entity_box(const char* routine, int n, float* t) {
    float dim[6];
    int st = 0;
    lidim(n, dim, st);
    if (st != 0) bad_base(routine, 12);
    for (float v : dim)
        if (!std::isfinite(v)) bad_base(routine, 12);
    boitrep(dim, t, 1);
    // Tested again after the frame change, since finite corners can still overflow in it.
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(t[i])) bad_base(routine, 12);
}

// The entity offset in calculation units.
float entity_offset(const char* routine, const float* rec, float factor) {
    const float offset = factor * rec[6];
    // A finite field times the factor can overflow to infinity.
    if (!std::isfinite(offset)) bad_base(routine, 0);
    return offset;
}

int entity_count(const char* routine) {
    float head[PB_FIELDS];
    int st = 0;
    lirecb(1, head, st);
    if (st != 0) bad_base(routine, 0);
    // The record count and the last records of the secondary bases.
    for (int field : {1, 8, 9, 10, 11, 12})
        if (!std::isfinite(head[field - 1])) bad_base(routine, 0);
    int n = round_int(head[0]);
    // The callers read entity records up to n, so n may not pass the records known for the base.
    if (n > gbpiece.count) bad_base(routine, 0);
    // A count below the 9 head records of a base that holds entities.
    const support::fb_unit_record* u = support::fb_unit(gbpiece.unit);
    // A count of exactly PB_FIRST_ENTITY - 1 passes: it is a part without entities, and the
    // callers' loops do not run.
    if (n < PB_FIRST_ENTITY - 1 && u && u->header.count >= PB_FIRST_ENTITY) bad_base(routine, 0);
    return n;
}

void open_base(const char* routine, int id) {
    int st = 0;
    ouvbsec(id, st);
    if (st != 0) bad_base(routine, id);
}

}  // namespace

// Takes a point and its normal to the calculation frame, then moves the point by the tool and the
// entity offset. All six values change in place. An undefined point returns untouched, so callers
// can still recognise it by its size.
void decalpt(float factor, float& x, float& y, float& z, float& nx, float& ny, float& nz, float r, float a,
             float offset) {
    if (x > 90000.0f || z > 90000.0f) return;
    ptversc(x, y, z, x, y, z, 1);
    float in[3] = {nx, ny, nz};
    float out[3] = {nx, ny, nz};
    int st = 0;
    support::repv2c(1, in, out, st);
    // The shifts below are plain multiples of the normal, so they have their intended length only
    // if it is of unit length after this division.
    nx = out[0] / factor;
    ny = out[1] / factor;
    nz = out[2] / factor;
    // A unit normal this close to horizontal has a horizontal length above 0.99999, so it is
    // zeroed and the point gets no shift at all. The sign branch serves shorter normals: (-0.5, 0,
    // 0.0005) becomes (0.5, 0, 0.0005).
    if (std::fabs(nz) < 0.001f) {
        if (std::fabs(nz) < 0.0001f || std::sqrt(nx * nx + ny * ny) > 0.99999f) {
            nx = ny = nz = 0.0f;
        } else if (nx < 0.0f) {
            nx = -nx;
            ny = -ny;
        }
    }
    // Lists may give normals pointing either way; turned upwards, they all shift the point to the
    // upper side.
    if (nz < 0.0f) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    // With r = 5, offset = 1 and normal (0.6, 0, 0.8) the point moves by (3.6, 0, 4.8).
    const float o = r + offset;
    x += o * nx;
    y += o * ny;
    z += o * nz;
    if (a != 0.0f) {
        float h = std::sqrt(nx * nx + ny * ny);
        // The part a acts along the horizontal direction only: a = 2 adds (2, 0) for that same
        // normal. Near vertical, h is too small to give a direction, so the step is left out.
        if (h > 0.0025f) {
            x += a * nx / h;
            y += a * ny / h;
        }
    }
}

// On entry record is the type record of the grid, and on return the record after its last node,
// where lisurfs expects the next type record.
void decalgri(int& record, float factor, float r, float a, float offset, int& nblk) {
    float h0, h1, h2;
    read3("decalgri", BASE_USIS, record + 1, h0, h1, h2);
    const int np = round_int(h1);
    const int nq = round_int(h0);
    record += 2;
    // The nodes must be in the file before anything is held for them.
    const long long pairs = static_cast<long long>(np) * nq;
    // Each node takes two records. With record = 12 and 3 x 4 nodes the last one read is 11 + 24 =
    // 35. The product is formed in long long, where two int counts cannot overflow it.
    if (np < 1 || nq < 1 || record - 1 + 2 * pairs > base_records(BASE_USIS)) bad_base("decalgri", BASE_USIS);
    std::vector<float> gx(static_cast<std::size_t>(pairs)), gy(gx.size()), gz(gx.size());
    // The file runs q fastest, the arrays p fastest. With np = 3, node (2, 3) has index 1 + 3 x 2
    // = 7.
    auto at = [np](int p, int q) { return static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(np) * (q - 1); };
    for (int p = 1; p <= np; ++p) {
        for (int q = 1; q <= nq; ++q) {
            float pn[6];
            read_point("decalgri", record, pn);
            record += 2;
            float &x = pn[0], &y = pn[1], &z = pn[2];
            decalpt(factor, x, y, z, pn[3], pn[4], pn[5], r, a, offset);
            if (!finite3(x, y, z)) bad_base("decalgri", BASE_USIS);  // beyond any length
            gx[at(p, q)] = x;
            gy[at(p, q)] = y;
            gz[at(p, q)] = z;
        }
    }
    // One block of the nodes p0..p1 x q0..q1, p outer when p_outer.
    auto store = [&](int p0, int p1, int q0, int q1, bool p_outer) {
        BlockBox b;
        b.xmin = b.ymin = 99999.0f;
        b.xmax = b.ymax = -99999.0f;
        support::CPoint* first = nullptr;
        auto add = [&](int p, int q) {
            support::CPoint* cell = nullptr;
            std::size_t k = at(p, q);
            support::cpoint_add3(gx[k], gy[k], gz[k], cell);
            // The block refers to its points by the first cell alone, so they must be added in one
            // unbroken run.
            if (!first) first = cell;
            // Undefined nodes make no cell of the section: they do not widen.
            if (gx[k] > 90000.0f || gz[k] > 90000.0f) return;
            if (gx[k] < b.xmin) b.xmin = gx[k];
            if (gx[k] > b.xmax) b.xmax = gx[k];
            if (gy[k] < b.ymin) b.ymin = gy[k];
            if (gy[k] > b.ymax) b.ymax = gy[k];
        };
        if (p_outer) {
            for (int p = p0; p <= p1; ++p)
                for (int q = q0; q <= q1; ++q) add(p, q);
            // n1 is the number of points on an inner line and n2 the number of lines, so both swap
            // roles with the loop order.
            b.n1 = q1 - q0 + 1;
            b.n2 = p1 - p0 + 1;
        } else {
            for (int q = q0; q <= q1; ++q)
                for (int p = p0; p <= p1; ++p) add(p, q);
            b.n1 = p1 - p0 + 1;
            b.n2 = q1 - q0 + 1;
        }
        b.cell = cellref(first);
        b.kind = 0;
        b.rad = 0.0f;
        stobloc(nblk, b);
    };
    // Tiles span 10 intervals, hence 11 nodes, and neighbours share their border nodes so that no
    // strip between them is missing. With np = 25 and nq = 23, four tiles cover p and q from 1 to
    // 21.
    const int A = (np - 1) / 10;
    const int B = (nq - 1) / 10;
    for (int bp = 1; bp <= A; ++bp)
        for (int bq = 1; bq <= B; ++bq) {
            int p0 = 1 + 10 * (bp - 1), q0 = 1 + 10 * (bq - 1);
            store(p0, p0 + 10, q0, q0 + 10, true);
        }
    // The rest in p: nodes 21 to 25 over all q in that example. When np is 2 to 10 this one block
    // holds the whole grid, which is why the strip below asks for A >= 1.
    if (10 * A != np - 1) store(10 * A + 1, np, 1, nq, true);
    // The rest in q: nodes 21 to 23 over all p, overlapping the strip above at the corner.
    if (A >= 1 && 10 * B != nq - 1) store(1, np, 10 * B + 1, nq, false);
}

// Reads one list of curves, offsets the points and files them in groups of whole curves. On entry
// record is the type record; on return it is past the count that ended the list.
void licourb(int& record, float factor, float r, float a, float offset, int& ngroups, float wxmin, float wxmax,
             float wymin, float wymax) {
    struct Group {
        float box[6];
        int cells = 0;
        support::CPoint* first = nullptr;
        void start() {
            box[0] = box[2] = box[4] = 99999.0f;
            box[1] = box[3] = box[5] = -99999.0f;
            cells = 0;
            first = nullptr;
        }
    } g;
    auto add1 = [&](std::int32_t v) {
        support::CPoint* cell = nullptr;
        support::cpoint_add1(v, cell);
        if (!g.first) g.first = cell;
        ++g.cells;
    };
    auto close = [&]() {
        // The 0 is the end mark at which intcourb leaves the group.
        add1(0);
        for (int i = 0; i < 6; i += 2) {
            g.box[i] -= 0.2f;
            g.box[i + 1] += 0.2f;
        }
        int hit = 0;
        segboit(g.box[0], g.box[2], g.box[1], g.box[3], wxmin, wxmax, wymin, wymax, hit);
        if (hit) {
            // Only groups that meet the window take a number, so the numbers run from 1 to ngroups
            // without gaps, as the full walk in intcourb needs.
            ++ngroups;
            stoseg(ngroups, {g.box[0], g.box[1], g.box[2], g.box[3], cellref(g.first)});
        }
        g.start();
    };
    g.start();
    ++record;  // past the type record
    for (;;) {
        float c0, c1, c2;
        read3("licourb", BASE_USIS, record, c0, c1, c2);
        ++record;
        const int n = trunc_int(c0);
        if (n <= 0) break;
        // record already stands on the first point, so the last one read is record - 1 + 2n; 2LL
        // keeps a damaged count from overflowing.
        if (2LL * n + record - 1 > base_records(BASE_USIS)) bad_base("licourb", BASE_USIS);
        // Tested between curves only, so a curve is never split: a group of 990 cells still takes
        // a curve of 500 points whole and closes at 1491.
        if (g.cells > 1000) close();
        add1(n);
        for (int i = 0; i < n; ++i) {
            float pn[6];
            read_point("licourb", record, pn);
            record += 2;
            float &x = pn[0], &y = pn[1], &z = pn[2];
            if (z > 90000.0f || x > 90000.0f) {
                // intcourb recognises undefined points by z alone, so a point undefined only in x
                // must get the mark in z too.
                x = y = z = 99999.0f;
            } else {
                decalpt(factor, x, y, z, pn[3], pn[4], pn[5], r, a, offset);
                if (!finite3(x, y, z)) bad_base("licourb", BASE_USIS);
                boitmaj(g.box, x, y, z);
            }
            support::CPoint* cell = nullptr;
            support::cpoint_add3(x, y, z, cell);
            ++g.cells;
        }
    }
    close();
}

// offmin and offmax return the range of offsets among the entities that meet the window, with
// offmin held at 0 or below.
void lisurfs(float wxmin, float wxmax, float wymin, float wymax, float r, float a, float& offmin, float& offmax,
             int& nblk) {
    ProjContext& ctx = projctx();
    offmin = 99999.0f;
    offmax = -99999.0f;
    ctx.ngroups = 0;
    float factor = 1.0f;
    facunit(factor);
    const int n = entity_count("lisurfs");
    support::progress_bar(n, 0);
    for (int k = PB_FIRST_ENTITY; k <= n; ++k) {
        support::progress_bar(n, k);
        float rec[PB_FIELDS];
        read_entity("lisurfs", k, rec);
        // Kind 3, which polyline_pass treats as stock, has no part in the surfaces.
        if (round_int(rec[0]) != 1 || round_int(rec[2]) != 1 || round_int(rec[5]) == 3) continue;
        const float offset = entity_offset("lisurfs", rec, factor);
        int record = rel2ent(rec[9], rec[11]);
        // Without a surface list the entity is not counted as read, so it has no say in
        // part_meets_window.
        if (record == 0) continue;
        ++ctx.entities_read;
        float t[6];
        entity_box("lisurfs", k, t);
        // The box is that of the bare part, while its points move sideways by up to the tool and
        // the offset. With a = 2, r = 5 and offset = 0.5 the window grows by 9.5 on each side.
        const float wide = a + r + offset + 2.0f;
        int hit = 0;
        segboit(t[0], t[2], t[1], t[3], wxmin - wide, wxmax + wide, wymin - wide, wymax + wide, hit);
        if (!hit) continue;
        ++ctx.entities_met;
        open_base("lisurfs", BASE_USIS);
        if (record < 0 || record > base_records(BASE_USIS)) bad_base("lisurfs", BASE_USIS);
        if (offset < offmin) offmin = offset;
        if (offset > offmax) {
            offmax = offset;
            // Of several entities with the same largest offset the first is kept.
            ctx.offmax_entity = k;
        }
        for (;;) {
            float c0, c1, c2;
            read3("lisurfs", BASE_USIS, record, c0, c1, c2);
            const int type = trunc_int(c0);
            // Both readers leave record on the next type record, so the loop steps from list to
            // list until this end mark.
            if (type == 99998) break;
            if (type == 1)
                decalgri(record, factor, r, a, offset, nblk);
            else
                licourb(record, factor, r, a, offset, ctx.ngroups, wxmin, wxmax, wymin, wymax);
        }
    }
    support::progress_end();
    // With no entity met the start values 99999 and -99999 both become 0. Offsets 0.5 and 1 give 0
    // and 1.
    if (offmin > 0.0f) offmin = 0.0f;
    if (offmax < offmin) offmax = offmin;
    if (ctx.debug) {
        support::console_line(support::ident_trimmed());
        support::console_free(support::FreeLine().text("fin lecture des c p ").i(ctx.ngroups));
    }
}

void polyline_pass(int& nblk) {
    ProjContext& ctx = projctx();
    const float r = ctx.r, a = ctx.a;
    // Taken before any polyline is stored, so it separates the surface blocks from those added
    // here.
    ctx.first_poly = nblk + 1;
    const float wide = a + r + ctx.offmax + 2.0f;
    const float tx0 = ctx.wxmin - wide, tx1 = ctx.wxmax + wide;
    const float ty0 = ctx.wymin - wide, ty1 = ctx.wymax + wide;
    int st8 = 0;
    ouvbsec(8, st8);  // opened with the lists; nothing of it is read here
    const int n = entity_count("projinit");
    for (int k = PB_FIRST_ENTITY; k <= n; ++k) {
        float rec[PB_FIELDS];
        read_entity("projinit", k, rec);
        if (round_int(rec[2]) != 1) continue;
        const bool stock_entity = round_int(rec[5]) == 3;
        // A run uses either the stock entities or the part's own, never both.
        if (ctx.stock != stock_entity) continue;
        if (round_int(rec[0]) != 1 || rec[8] == 0.0f) continue;
        std::int32_t kind = 0;
        const float offset = entity_offset("projinit", rec, ctx.factor);
        ++ctx.entities_read;
        float t[6];
        entity_box("projinit", k, t);
        int hit = 0;
        segboit(t[0], t[2], t[1], t[3], tx0, tx1, ty0, ty1, hit);
        if (!hit) continue;
        ++ctx.entities_met;
        // Kind 10 marks blocks whose entity has an offset of its own.
        if (offset != 0.0f) kind = 10;
        const float rc = r + offset;
        Sampling samp;
        // The samples are not used here: the call only tests whether a tool of radius rc can be
        // sampled, before any point is stored.
        if (!parout(rc, a, 0.0f, samp)) {
            // The tool alone samples: the offset is what leaves it none.
            if (parout(r, a, 0.0f, samp)) projctx_refuse_offset(k, offset);
            projctx_refuse_tool(rc);
        }
        int record = round_int(rec[8]);
        open_base("projinit", BASE_USIB);
        if (record < 1 || record > base_records(BASE_USIB)) bad_base("projinit", BASE_USIB);

        BlockBox b;
        support::CPoint* first = nullptr;
        int cells = 0;
        auto start = [&]() {
            b = BlockBox{};
            b.xmin = b.ymin = 99999.0f;
            b.xmax = b.ymax = -99999.0f;
            first = nullptr;
            cells = 0;
        };
        auto close = [&]() {
            if (cells == 0) return;  // nothing to store
            // These points are stored without an offset, unlike the grid nodes, so the box must
            // grow by the tool's reach: rc = 6 and a = 2 widen it by 8 on each side.
            const float w = rc + a;
            b.xmin -= w;
            b.xmax += w;
            b.ymin -= w;
            b.ymax += w;
            b.n1 = cells;
            // Polyline blocks carry n2 = 0, where the grid blocks have a line count of at least 1.
            b.n2 = 0;
            b.cell = cellref(first);
            b.kind = kind;
            b.rad = rc;
            stobloc(nblk, b);
        };
        auto append = [&](float x, float y, float z) {
            support::CPoint* cell = nullptr;
            support::cpoint_add3(x, y, z, cell);
            if (!first) first = cell;
            ++cells;
        };
        bool done = false;
        while (!done) {
            float x, y, z;
            // Leading separators.
            for (;;) {
                read3("projinit", BASE_USIB, record, x, y, z);
                if (round_int(x) == 99998) {
                    done = true;
                    break;
                }
                if (!(x > 90000.0f)) break;
                ++record;
            }
            if (done) break;
            // The record that ended the skipping is not consumed; the loop below reads it again as
            // the block's first point.
            start();
            for (;;) {
                read3("projinit", BASE_USIB, record, x, y, z);
                ++record;
                if (round_int(x) == 99998) {
                    close();
                    done = true;
                    break;
                }
                if (x >= 90000.0f) {
                    // Blocks end only at separators, so no polyline is cut in two. Polylines of
                    // 150 and 80 points share a block of 231 cells, closed at the separator after
                    // the second.
                    if (cells > 200) {
                        close();
                        break;
                    }
                    // A separator inside a block is kept as a cell, untransformed and outside the
                    // box, so that the polylines on either side stay apart.
                    append(x, y, z);
                    continue;
                }
                ptversc(x, y, z, x, y, z, 1);
                if (!finite3(x, y, z)) bad_base("projinit", BASE_USIB);
                if (x < b.xmin) b.xmin = x;
                if (x > b.xmax) b.xmax = x;
                if (y < b.ymin) b.ymin = y;
                if (y > b.ymax) b.ymax = y;
                append(x, y, z);
            }
        }
    }
}

// Belongs after the passes that raise the two counters. When no entity was read there is nothing
// to judge and it returns; entities read but none met stop the run.
void part_meets_window() {
    const ProjContext& ctx = projctx();
    if (ctx.entities_read == 0 || ctx.entities_met > 0) return;
    support::trtmsg("projinit: no entity of the part database meets the machining window");
    input_error("sub projinit basepart.bas window");
}

}  // namespace partmodel
