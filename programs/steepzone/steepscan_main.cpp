/*
 * Selects the steepscan revision before the run, whose result becomes the exit status.
 */
#include "programs/steepzone/steepscan.h"
#include "support/revision.h"

int main() {
  support::select_revision(support::Revision::steepscan);
  return steepzone::run_steepscan();
}
