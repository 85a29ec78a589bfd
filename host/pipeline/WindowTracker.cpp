/*
 * Tracks which output frames have begun and the known windows of those in flight. NeededFrom
 * answers only when no earlier output frame is still to begin and every in-flight window is known.
 * Every member takes the one mutex.
 */
#include "host/pipeline/WindowTracker.h"

#include <algorithm>

namespace qvx::host {

void WindowTracker::Begin(int output) {
  std::lock_guard lock(mutex_);
  inFlight_[output] = Window{};
  // Example: next_ is 3 and Begin(5) parks 5. Begin(3) makes next_ 4, then Begin(4) makes it 5,
  // finds 5 parked and moves on to 6. An output below next_ only resets its window.
  if (!next_ || output == *next_) {
    next_ = output + 1;
    while (beyondNext_.erase(*next_)) ++*next_;
  } else if (output > *next_) {
    beyondNext_.insert(output);
  }
}

void WindowTracker::Known(int output, std::optional<int> lowest) {
  std::lock_guard lock(mutex_);
  const auto found = inFlight_.find(output);
  if (found == inFlight_.end()) return;
  found->second = Window{true, lowest};
  if (lowest) latest_ = lowest;
}

void WindowTracker::End(int output) {
  std::lock_guard lock(mutex_);
  inFlight_.erase(output);
}

std::optional<int> WindowTracker::NeededFrom() const {
  std::lock_guard lock(mutex_);
  if (!beyondNext_.empty()) return std::nullopt;  // an earlier output frame is still to begin
  std::optional<int> needed = latest_;
  for (const auto& [output, window] : inFlight_) {
    if (!window.known) return std::nullopt;
    // An unknown window stops the answer, and a window with no lowest frame adds no bound.
    if (window.lowest) needed = std::min(needed.value_or(*window.lowest), *window.lowest);
  }
  return needed;
}

}  // namespace qvx::host
