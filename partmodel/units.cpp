/*
 * Answers unit and scale questions from values computed once, and reads and writes the zone's gap.
 * The first query runs compute and the later ones copy its results, so a change of $QRLUNITS or of
 * the zone's EC goes unseen until the reset. The gap is not kept: each call goes to the zone
 * store.
 */
#include "partmodel/units.h"

#include <string>

#include "partmodel/inputerr.h"
#include "partmodel/zonetext.h"
#include "support/expand.h"
#include "support/fields.h"
#include "support/freeform.h"
#include "support/status.h"
#include "support/zonestore.h"

namespace partmodel {

namespace {

bool g_known = false;
int g_code = 1;
float g_factor = 1.0f;

// No entry, or no store at all (the zone directory cannot hold one).
bool missing(int n) { return n == support::ERR_EOF || n == support::ERR_NOFILE; }

void compute() {
    if (g_known) return;
    std::string units = "$QRLUNITS";
    support::expchaine_c(units, 256);
    // Only the exact text inch gives 2; anything else counts as millimetres.
    g_code = units == "inch" ? 2 : 1;
    int n = 0;
    float ec = 0.0f;
    support::zone_get_ec(n, ec);
    if (n > 0) {
        g_factor = ec > 0.0f ? ec : 1.0f;
    } else if (missing(n)) {
        g_factor = 1.0f;
    } else {
        // A store that exists but cannot be read must not pass for factor 1.
        input_error("sub unisys zone.inf EC");
    }
    g_known = true;
}

}  // namespace

void unisys(int& code, float& factor) {
    compute();
    code = g_code;
    factor = g_factor;
}

void facunit(float& factor) {
    compute();
    factor = g_factor;
}

void typunit(int& code) {
    compute();
    code = g_code;
}

float facinch(int code) { return code == 2 ? 0.03937008f : 1.0f; }

void facaff(float& factor) {
    compute();
    // For inches and a zone factor of 2 this gives 0.01968504.
    factor = facinch(g_code) / g_factor;
}

int codunit(int code) { return code == 2 ? 2 : 1; }

void ligap(float& gap) {
    char text[60];
    int n = 0;
    support::zone_fget_id(n, 31, text, sizeof text);
    // A zone without the entry has gap 0; an entry that is there but cannot be read is an input
    // error.
    gap = 0.0f;
    if (missing(n)) return;
    if (n <= 0) input_error("sub ligap zone.inf 31");
    support::StringLines src(std::string(text, sizeof text));
    float v = 0.0f;
    if (support::free_read(src, {support::item(v)}) != 0) input_error("sub ligap zone.inf 31");
    gap = v;
}

void ecgap(float gap) {
    // F10.3 then "   gap" right-justified in 20: a text of 30 characters.
    std::string text = support::field_real(gap, 10, 3);
    text += std::string(14, ' ') + "   gap";
    replace_zone_text(31, text, 30);
}

void units_reset_for_tests() {
    g_known = false;
    g_code = 1;
    g_factor = 1.0f;
}

}  // namespace partmodel
