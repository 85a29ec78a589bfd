// A one-line progress bar on a terminal stream, redrawn in place.
#pragma once
#include <ostream>

namespace qvx::host {

class ProgressBar {
 public:
  ProgressBar(std::ostream& stream, int total) : stream_(stream), total_(total) {}
  void Show(int done);
  void Finish();  // ends the line

 private:
  std::ostream& stream_;
  int total_;
  bool shown_ = false;
};

}  // namespace qvx::host
