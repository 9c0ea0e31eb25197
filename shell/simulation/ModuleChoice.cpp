/*
 * Turns a list of module numbers into short text, joining neighbours into ranges.
 */
#include "shell/simulation/ModuleChoice.h"

#include <QStringList>

namespace qx::shell {

QString moduleListText(const std::vector<std::uint8_t>& modules) {
  QStringList parts;
  for (std::size_t i = 0; i < modules.size();) {
    // For 0, 1, 2, 3, 5 the first end is 3, giving "0-3"; a pair such as 5, 6 stays "5, 6".
    std::size_t end = i;
    while (end + 1 < modules.size() && modules[end + 1] == modules[end] + 1) ++end;
    if (end >= i + 2) {
      parts << QStringLiteral("%1-%2").arg(modules[i]).arg(modules[end]);
    } else {
      for (std::size_t k = i; k <= end; ++k) parts << QString::number(modules[k]);
    }
    i = end + 1;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace qx::shell
