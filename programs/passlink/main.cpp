// passlink33 / passlink32: links the cutting curves of a tool path into the
// finished tool path. PASSLINK_REVISION selects the program built.
#include "programs/passlink/program.h"
#include "support/revision.h"

int main() {
#if PASSLINK_REVISION == 32
  support::select_revision(support::Revision::passlink32);
#else
  support::select_revision(support::Revision::passlink33);
#endif
  return passlink::run_passlink();
}
