// Which frames of the layer the output frames still to come may need. Output frames are taken in
// increasing order, one after another, and, with the effect's controls fixed for the render, a
// later output frame's window never reaches below an earlier one's: once the windows of every
// output frame in flight are known (from the frames they asked for), no frame below the lowest of
// them is needed again. A render thread may begin its output frame after a thread that took a
// later one has begun: while an output frame below one begun has not begun, nothing may go.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace qvx::host {

class WindowTracker {
 public:
  // `first`: the first output frame of the render, when known; else the first to begin.
  explicit WindowTracker(std::optional<int> first = std::nullopt) : next_(first) {}
  // Output frame `output` starts; until its window is known nothing may be let go.
  void Begin(int output);
  // The lowest layer frame of its window; none when its window holds no frame of the clip.
  void Known(int output, std::optional<int> lowest);
  void End(int output);
  // Frames below this one are needed by no output frame in flight or to come; none while that
  // cannot be said.
  std::optional<int> NeededFrom() const;

 private:
  struct Window {
    bool known = false;
    std::optional<int> lowest;
  };
  mutable std::mutex mutex_;
  std::map<int, Window> inFlight_;  // by output frame
  std::optional<int> latest_;       // the lowest frame of the window known last
  std::optional<int> next_;         // the output frame that follows those begun one after another
  std::set<int> beyondNext_;        // output frames begun after it, before it began
};

}  // namespace qvx::host
