// drapeline: drapes the polylines of $TMP/orient.tmp onto the part.
#include "programs/drapeline/program.h"
#include "support/revision.h"

int main() {
  support::select_revision(support::Revision::drapeline);
  return drapeline::run_drapeline();
}
