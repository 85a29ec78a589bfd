// Progress of a render on the error stream: on a terminal a one-line bar redrawn in place,
// elsewhere (a file, a pipe) a plain line every few seconds.
#pragma once
#include <chrono>
#include <ostream>

namespace qvx::host {

class ProgressBar {
 public:
  ProgressBar(std::ostream& stream, int total, bool terminal) : stream_(stream), total_(total), terminal_(terminal) {}
  void Show(int done);
  // Wipes the bar's line, so other text can take its place; the next Show draws it again.
  void Clear();
  void Finish();  // ends the bar's line

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLineInterval{5};

  std::ostream& stream_;
  int total_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point lastLine_ = Clock::now();
};

}  // namespace qvx::host
