/*
 * Looks a safety value up in two places and refills the first from the second: the journal entry
 * is tried first, and a value found only in the text file is written back, so that a later lookup
 * can end at the journal. The reader hands this to the writer, which rewrites the text file as
 * well. The window reader works apart from both.
 */
#include "partmodel/safety.h"

#include <cmath>
#include <string>

#include "partmodel/inputerr.h"
#include "partmodel/units.h"
#include "support/console.h"
#include "support/freeform.h"
#include "support/journal.h"
#include "support/revision.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/text.h"
#include "support/textnum.h"

namespace partmodel {

namespace {

constexpr int ENTRY_ZMA = 41;
constexpr int ENTRY_LEN = 40;

// First value of a text, read free-form.
bool first_value(std::string_view text, float& value) {
    support::StringLines src{std::string(text)};
    // Reads into a copy, so a text that does not parse leaves the caller's value alone.
    float v = value;
    if (support::free_read(src, {support::item(v)}) != 0) return false;
    value = v;
    return true;
}

// A safety value no part has (not a number, or 1e6 or more: its heights
// would fill the result fields with stars) is damage in the file named.
void check_safety(float value, const std::string& file) {
    // Written as a negation because any comparison with NaN is false: NaN is refused here along
    // with 1e6 and -2e6, while 999999 passes.
    if (!(std::fabs(value) < 1.0e6f)) input_error("sub lizma " + file);
}

}  // namespace

void lizma(int unit, int n, float& value, int& found) {
    int m = n;
    // Drops the multiples of 10000 from n: 20345 becomes 345, while 1500 stays 1500.
    if (!support::early_program() && n > 1000) m = n - (n / 10000) * 10000;
    found = 0;
    char text[ENTRY_LEN];
    int pos = 0;
    support::journal_fget_id(m, pos, ENTRY_ZMA, text, ENTRY_LEN);
    // An entry that is present but unreadable counts as absent and falls through to the file.
    if (pos > 0 && first_value(std::string_view(text, ENTRY_LEN), value)) {
        check_safety(value, support::nomout(m, ".inf"));
        found = 1;
        return;
    }
    std::string name = support::nomout(m, ".zma");
    int st = 0;
    support::opensq(unit, name, 1, st);
    support::TextFile* f = support::text_unit(unit);
    if (st != 0 || !f) return;
    support::console_line("    ");
    support::console_line(" !!! attention vous utilisez outil.zma !!!" + name);
    support::console_line("    ");
    float v = value;
    int r = support::free_read(*f, {support::item(v)});
    if (r != 0) {
        support::runtime_error_stop('F', r == support::ERR_EOF ? support::RTE_END_OF_FILE : support::RTE_BAD_VALUE,
                                    "read", name, "no safety value in the file");
    }
    // Closed here because eczma opens the same file again for writing.
    support::close_unit(unit);
    check_safety(v, name);
    value = v;
    eczma(m, value, found);
}

void eczma(int n, float value, int& flag) {
    flag = 0;
    int unit = support::unilib();
    int st = 0;
    support::opensq(unit, support::nomout(n, ".zma"), 2, st);
    if (support::TextFile* f = support::text_unit(unit)) {
        support::write_free(*f, support::FreeLine().r(value));
        support::close_unit(unit);
    }
    // Only pos matters from this lookup; the probe text is not used.
    char probe[ENTRY_LEN];
    int pos = 0;
    support::journal_fget_id(n, pos, ENTRY_ZMA, probe, ENTRY_LEN);
    // Not found: the position given back (a negative status) goes to the
    // write as it is, which then reuses a deleted record or appends.
    std::string text = support::FreeLine().r(value).lines().front() + "   outil.zma";
    // Pads or cuts to exactly the 40 bytes handed to the journal write.
    text.resize(ENTRY_LEN, ' ');
    support::journal_fput_id(n, pos, ENTRY_ZMA, text.data(), ENTRY_LEN);
    if (pos > 0) flag = 1;
}

void limul(int n, float& xmin, float& xmax, float& ymin, float& ymax) {
    int unit = support::unilib();
    float factor = 1.0f;
    facunit(factor);
    int st = 0;
    support::opensq(unit, support::nomout(n, ".mul"), 1, st);
    support::TextFile* f = support::text_unit(unit);
    if (st != 0 || !f) return;
    std::string line;
    bool ok = true;
    for (int i = 0; i < 9 && ok; ++i) ok = f->next_line(line) == 0;
    if (ok && support::free_read(*f, {support::item(xmin), support::item(xmax)}) == 0 &&
        support::free_read(*f, {support::item(ymin), support::item(ymax)}) == 0) {
        xmin *= factor;
        xmax *= factor;
        ymin *= factor;
        ymax *= factor;
    }
    support::close_unit(unit);
}

}  // namespace partmodel
