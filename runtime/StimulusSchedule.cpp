/*
 * Hands out input changes one at a time as a run's clock reaches them. set() splits them into a
 * sorted list, walked by an index, and an unsorted list of repeating ones whose times move on as
 * they are taken. The caller goes to the time next() gives and calls takeDue() with exactly that
 * time until it returns nothing.
 */
#include "runtime/StimulusSchedule.h"

#include <algorithm>

namespace qx::runtime {

namespace {

constexpr std::uint8_t kOn = 1;

}  // namespace

void StimulusSchedule::set(const std::vector<InputChange>& changes) {
  m_once.clear();
  m_repeating.clear();
  for (const InputChange& change : changes) {
    (change.period > 0 ? m_repeating : m_once).push_back(change);
  }
  std::stable_sort(m_once.begin(), m_once.end(),
                   [](const InputChange& a, const InputChange& b) { return a.time < b.time; });
  m_nextOnce = 0;
}

Microseconds StimulusSchedule::next() const {
  Microseconds next = m_nextOnce < m_once.size() ? m_once[m_nextOnce].time : kNever;
  for (const InputChange& change : m_repeating) next = std::min(next, change.time);
  return next;
}

// Times are matched for equality, so a time must not be skipped: a single change passed over would
// hold up those behind it. At the same time single changes come before repeating ones.
std::optional<InputChange> StimulusSchedule::takeDue(Microseconds now) {
  if (m_nextOnce < m_once.size() && m_once[m_nextOnce].time == now) return m_once[m_nextOnce++];
  for (InputChange& change : m_repeating) {
    if (change.time != now) continue;
    // Copied before the time moves on, so the caller sees the occurrence that fell due. A change
    // at 10.5 s every 20 s is next due at 30.5 s.
    const InputChange due = change;
    change.time += change.period;
    return due;
  }
  return std::nullopt;
}

StimulusSchedule::Pending StimulusSchedule::pending(int module, int input) const {
  Pending pending;
  const auto note = [&](const InputChange& change) {
    if (change.module != module || change.input != input) return;
    (change.state == kOn ? pending.setsOn : pending.setsOff) = true;
  };
  // Single changes already taken no longer count; repeating ones do so for good, as they never run
  // out.
  for (std::size_t c = m_nextOnce; c < m_once.size(); ++c) note(m_once[c]);
  for (const InputChange& change : m_repeating) note(change);
  return pending;
}

}  // namespace qx::runtime
