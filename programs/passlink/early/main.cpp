/*
 * Sets the revision chosen at build time before the run that depends on it.
 */
#include "programs/passlink/early/program.h"
#include "support/revision.h"

int main() {
#if EARLYLINK_REVISION == 30
  support::select_revision(support::Revision::passlink30);
#else
  support::select_revision(support::Revision::passlink31);
#endif
  return earlylink::run_earlylink();
}
