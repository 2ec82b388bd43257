/*
 * Writes and reads result files as text lines on a numbered unit. A file is created with its
 * header, after which points are appended one by one; reading follows the same order, header
 * first, then points until end is set. Write failures stop the program, while read failures are
 * reported through the output arguments. The open file is kept by the unit, so calls are tied
 * together only by the unit number.
 */
#include "partmodel/resfile.h"

#include <cstdint>

#include "support/fields.h"
#include "support/freeform.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/text.h"
#include "support/textnum.h"

namespace partmodel {

std::string res_header_line(float r, int i) { return support::field_real(r, 10, 2) + support::field_int(i, 10); }

std::string res_point_line(float x, float y, float z, int code) {
    // One choice serves all three coordinates: z = 95000 also puts x = 12.5 on file as 12.50. A
    // NaN fails the comparisons and gets 2 decimals.
    int d = (z < 90000.0f && x > -10000.0f && y > -10000.0f && z > -10000.0f) ? 3 : 2;
    return support::field_real(x, 10, d) + support::field_real(y, 10, d) + support::field_real(z, 10, d) +
           support::field_int(code, 6);
}

void crfres(int unit, std::string_view name, float r, int i) {
    int st = 0;
    support::opensq(unit, name, -2, st);
    support::TextFile* f = support::text_unit(unit);
    if (!f || f->write_line(res_header_line(r, i)) != 0) {
        std::string shown(support::trim_arg(name));
        if (shown.size() > 80) shown.resize(80);
        support::errfat_text("crfres", "Unable to write to file " + shown);
    }
}

void crores(int n, int unit, float r, int i) { crfres(unit, support::nomout(n, ".res"), r, i); }

void ecores(int unit, float x, float y, float z, int code) {
    support::TextFile* f = support::text_unit(unit);
    if (!f || f->write_line(res_point_line(x, y, z, code)) != 0)
        support::errfa1("ecores", "Error writing to file on unit %", unit);
}

void oufres(int unit, std::string_view name, float& r, int& i) {
    int st = 0;
    support::opensq(unit, name, 1, st);
    support::TextFile* f = support::text_unit(unit);
    std::int32_t iv = 0;
    float rv = 0.0f;
    // Read into locals so that a header with only one good value still gives -1 for both.
    if (st != 0 || !f || support::free_read(*f, {support::item(rv), support::item(iv)}) != 0) {
        r = -1.0f;
        i = -1;
        return;
    }
    r = rv;
    i = iv;
}

void ouores(int n, int unit, float& r, int& i) { oufres(unit, support::nomout(n, ".res"), r, i); }

void lecres(int unit, float& x, float& y, float& z, int& code, int& end) {
    support::TextFile* f = support::text_unit(unit);
    std::int32_t c = code;
    // x, y and z are handed straight to the read while code waits for a full record, so test end
    // before using the point.
    if (!f || support::free_read(*f, {support::item(x), support::item(y), support::item(z), support::item(c)}) != 0) {
        end = 1;
        return;
    }
    code = c;
    end = 0;
}

}  // namespace partmodel
