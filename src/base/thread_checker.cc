/*
 * Names the function called on the wrong thread on stderr, then aborts.
 */
#include "base/thread_checker.h"

#include <cstdio>
#include <cstdlib>

namespace pembrel {

void threadCheckFailed(const char* function) {
  std::fprintf(stderr, "%s was called on a thread it does not run on.\n", function);
  std::abort();
}

}  // namespace pembrel
