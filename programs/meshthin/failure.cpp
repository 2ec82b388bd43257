/*
 * Ends a failing run after calling the one cleanup function registered, if there is one.
 */
#include "programs/meshthin/failure.h"

#include <cstdlib>

namespace meshthin {

std::size_t allocationLimit = static_cast<std::size_t>(-1);

namespace {
void (*g_cleanup)() = nullptr;
}

void setFailureCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void failRun() {
  if (g_cleanup != nullptr) {
    void (*c)() = g_cleanup;
    // Cleared first, so a cleanup that itself calls failRun is not entered again.
    g_cleanup = nullptr;
    c();
  }
  std::fflush(stdout);
  std::exit(-1);
}

}  // namespace meshthin
