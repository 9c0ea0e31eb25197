/*
 * Flushes stdout and remembers the errno of the first flush that failed, for the caller's message.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx::cli {

namespace {
int g_firstError = 0;
}  // namespace

bool flushOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed && g_firstError == 0) g_firstError = errno;
  // The stream's error flag stays set, so an earlier failed write counts even when this flush
  // succeeds.
  return flushed && !std::ferror(stdout);
}

const char* outputFailureReason() { return g_firstError != 0 ? std::strerror(g_firstError) : ""; }

}  // namespace qx::cli
