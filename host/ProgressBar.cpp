/*
 * Redraws the bar on the same line by starting with a carriage return, and Finish ends that line
 * only when something was drawn.
 */
#include "host/ProgressBar.h"

#include <string>

namespace qvx::host {

void ProgressBar::Show(int done) {
  constexpr int kWidth = 30;
  const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
  stream_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
          << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << done << "/" << total_
          << " frames" << std::flush;
  shown_ = true;
}

void ProgressBar::Finish() {
  if (shown_) stream_ << '\n';
  shown_ = false;
}

}  // namespace qvx::host
