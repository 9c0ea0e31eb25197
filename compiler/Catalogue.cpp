/*
 * Checks the command table at compile time, so that an incomplete row or a repeated name stops the
 * build, and hands the same table out at run time.
 */
#include "compiler/Catalogue.h"

namespace qx {

namespace {

constexpr bool rowsAreComplete() {
  for (const auto& row : kCatalogue) {
    if (row.name.empty()) return false;
    if (row.signature.size() != row.paramCount || row.paramCount < 1 || row.paramCount > 4) {
      return false;
    }
    // The first parameter of every command is the module address.
    if (row.signature[0] != 'i') return false;
  }
  return true;
}
static_assert(rowsAreComplete());

// findCommand returns the first match, so a second row with the same name could never be found.
constexpr bool namesAreUnique() {
  for (std::size_t a = 0; a < kCatalogue.size(); ++a) {
    for (std::size_t b = a + 1; b < kCatalogue.size(); ++b) {
      if (kCatalogue[a].name == kCatalogue[b].name) return false;
    }
  }
  return true;
}
static_assert(namesAreUnique());

}  // namespace

const std::array<CatalogueRow, kCommandKinds>& commandCatalogue() { return kCatalogue; }

}  // namespace qx
