// The latency line, the same on every system.

#include "serial/PortAccess.h"

namespace qx::serial {

std::string describeLatency(const ReceiveLatency& latency) {
  // The later reading wins: 16 before and 1 after gives "receive latency 1 ms (lowered from 16
  // ms)". If only the first reading succeeded, it is shown without the bracket.
  const std::optional<int> now = latency.afterMs ? latency.afterMs : latency.beforeMs;
  if (!now) return "receive latency: no latency timer";
  std::string text = "receive latency " + std::to_string(*now) + " ms";
  if (latency.beforeMs && latency.afterMs && *latency.afterMs < *latency.beforeMs) {
    text += " (lowered from " + std::to_string(*latency.beforeMs) + " ms)";
  }
  if (!latency.advice.empty()) text += ": " + latency.advice;
  return text;
}

}  // namespace qx::serial
