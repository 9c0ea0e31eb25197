/*
 * Stores a module's completed download as its raw records back to back, replacing an earlier file
 * for the same address.
 */
#include "sim/ModuleDump.h"

#include <filesystem>
#include <fstream>

namespace qx::sim {

std::string moduleDumpPath(const std::string& directory, std::uint8_t address) {
  // to_string widens the address to int, so 5 gives module-5.qxp.
  return (std::filesystem::path(directory) / ("module-" + std::to_string(address) + ".qxp"))
      .string();
}

Result<> writeModuleDump(const std::string& directory, const SimImage& image) {
  const std::string path = moduleDumpPath(directory, image.address);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const DeviceRecord& record : image.records) {
    file.write(reinterpret_cast<const char*>(record.data()),
               static_cast<std::streamsize>(record.size()));
  }
  // A failed open leaves the stream failed through the loop, so it surfaces here.
  if (!file) return Result<>::failure("cannot write " + path);
  return {};
}

}  // namespace qx::sim
