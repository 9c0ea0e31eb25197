#pragma once

// A finished download as a file: the records a module stored, 11 bytes each, in
// DIR/module-N.qxp. Standard library only; the simulator behind a pseudo-terminal and the one in
// this process write the same files.

#include <cstdint>
#include <string>

#include "result/Result.h"
#include "sim/SimBus.h"

namespace qx::sim {

// Where the download of module `address` goes in `directory`.
std::string moduleDumpPath(const std::string& directory, std::uint8_t address);

// Writes `image` into `directory`; else "cannot write PATH".
Result<> writeModuleDump(const std::string& directory, const SimImage& image);

}  // namespace qx::sim
