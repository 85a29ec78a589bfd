// Which frames of the layer the output frames still to come may need. Output frames are started
// in increasing order and, with the effect's controls fixed for the render, a later output
// frame's window never reaches below an earlier one's: once the windows of every output frame in
// flight are known (from the checkouts of their pre-render), no frame below the lowest of them is
// needed again.
#pragma once
#include <map>
#include <mutex>
#include <optional>

namespace qvx::host {

class WindowTracker {
 public:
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
};

}  // namespace qvx::host
