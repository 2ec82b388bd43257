// Projection context: the one set of tool values, machining window and
// run flags of the projection engine in a process. projinit fills it once
// per run; projsec, the section stores and the facet-base queries read it.
#pragma once

namespace partmodel {

struct ProjContext {
    // Tool values (zone length unit, after the unit conversion).
    float r = 0.0f;    // corner radius: PAR(3) + PAR(10), at least 0
    float a = 0.0f;    // axis offset: PAR(4) - PAR(3) when PAR(4) != 0, else 0
    float R = 0.0f;    // total radius a + r (from r before its clamp at 0)
    float a12 = 0.0f;  // a + 0.012 when a != 0, else 0
    float H = 0.0f;    // floor height PAR(17) + PAR(3)
    int floor = 1;     // 1 unless PAR(17) < -9000
    float e = 0.005f;  // chordal tolerance: 0.005, or 0.002 when R < 3
    // Machining window widened by 100 on each side.
    float wxmin = 0.0f, wxmax = 0.0f, wymin = 0.0f, wymax = 0.0f;
    float factor = 1.0f;  // zone scale factor (facunit)
    float offmin = 0.0f;  // least entity offset, never above 0
    float offmax = 0.0f;  // greatest entity offset, never below offmin
    bool debug = false;   // "dbug.tmp" in the current directory
    bool stock = false;   // $TMP/usibrut.tmp exists
    float config = 0.0f;  // value of ?CFG/config.qrl (0 when missing)
    int ntool = 0;        // tool-path number PAR(2)
    int mode = 0;         // mode of the last projinit
    bool ready = false;   // projinit has run (or a test set the values)

    // Model stores: block boxes 1..nblk, of which first_poly.. are
    // polyline blocks; curve groups 1..ngroups.
    int nblk = 0;
    int first_poly = 1;
    int ngroups = 0;

    // Entities of the part database the readers had something to load
    // from, and those of them whose box meets the window.
    int entities_read = 0;
    int entities_met = 0;
    int offmax_entity = 0;  // the entity that gave offmax (0: none)
};

// The process's projection context.
ProjContext& projctx();

// Sets the tool values from the parameters as projinit does: PAR(3) the
// corner radius r0, PAR(4), PAR(10) the allowance and PAR(17) the floor
// level (lengths in calculation units). Also builds the tool height table
// and the angle tables. Returns 0, or -1 when the tool gives undefined
// sampling values (see projtables.h); the context is then left unchanged.
int projctx_set_tool(float par3, float par4, float par10, float par17);

// Builds the tool height table and the angle tables from the context's r,
// a, e and offmax. -1 (tables unchanged) when the sampling values are
// undefined: no chord step for the corner radius, or an angle step that is
// not a positive number (the arccosine outside its range) or that would
// overfill the angle tables.
int projctx_tables();
// The stop for such a tool: a message naming the values, then error 11.
[[noreturn]] void projctx_refuse_tool(float radius = -1.0f);
// The stop when the tool samples but the offset of entity k of the part
// database takes it beyond the corner radius: error 11 naming basepart.bas.
[[noreturn]] void projctx_refuse_offset(int k, float offset);

// The window W from PAR(13-16) (before widening): W = box widened by 100.
void projctx_set_window(float xmin, float xmax, float ymin, float ymax);

// Back to the initial state; the stores are emptied. For tests.
void projctx_reset_for_tests();

}  // namespace partmodel
