/*
 * Holds one process-wide revision setting and derives yes-or-no answers from it at each call, so
 * that other routines can ask about a behaviour instead of comparing revisions themselves.
 */
#include "support/revision.h"

namespace support {

namespace {
Revision g_revision = Revision::passlink33;
}

void select_revision(Revision r) { g_revision = r; }
Revision revision() { return g_revision; }

bool early_program() {
    switch (g_revision) {
        case Revision::drapeline:
        case Revision::passlink31:
        case Revision::passlink30:
        case Revision::steepscan:
        case Revision::steepchain: return true;
        default: return false;
    }
}

bool cuts_high_bytes() { return g_revision != Revision::passlink33; }

bool whole_toolpath_numbers() { return early_program(); }

bool older_messages() { return g_revision != Revision::passlink33; }

bool first_outil_number() { return g_revision == Revision::passlink32; }

bool old_lock_files() { return early_program(); }

// Narrower than cuts_high_bytes: steepscan and steepchain give true there but false here.
bool record_text_cuts_high() {
    switch (g_revision) {
        case Revision::passlink32:
        case Revision::drapeline:
        case Revision::passlink31:
        case Revision::passlink30: return true;
        default: return false;
    }
}

}  // namespace support
