#pragma once

// Standard output as a result of its own: a verb whose output did not arrive has failed.

namespace qx::cli {

// Flushes stdout; false once any write to it has failed. The first failure's reason is kept,
// since the C library may not repeat it on a later flush.
bool flushOutput();

// The system's reason for the first failed write to stdout ("No space left on device"); empty
// when none is known.
const char* outputFailureReason();

}  // namespace qx::cli
