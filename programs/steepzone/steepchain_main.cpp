/*
 * Selects the steepchain revision before the run, whose status becomes the exit status.
 */
#include "programs/steepzone/steepchain.h"
#include "support/revision.h"

int main() {
  support::select_revision(support::Revision::steepchain);
  return steepzone::run_steepchain();
}
