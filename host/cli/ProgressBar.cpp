/*
 * Shows render progress: on a terminal a bar redrawn in place with a carriage return, otherwise a
 * plain line at most every five seconds; Clear and Finish act only once a bar was drawn.
 */
#include "host/cli/ProgressBar.h"

#include <string>

namespace qvx::host {

void ProgressBar::Show(int done) {
  if (!terminal_) {
    // lastLine_ starts at construction, so the first plain line comes only five seconds in.
    if (Clock::now() - lastLine_ < kLineInterval) return;
    lastLine_ = Clock::now();
    stream_ << "quorvex-host: " << done << "/" << total_ << " frames written" << std::endl;
    return;
  }
  constexpr int kWidth = 30;
  // A total of zero shows a full bar; 7 of 20 frames fills 7*30/20 = 10 cells.
  const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
  stream_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
          << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << done << "/" << total_
          << " frames" << std::flush;
  shown_ = true;
}

void ProgressBar::Clear() {
  if (shown_) stream_ << "\r\033[K" << std::flush;
  shown_ = false;
}

void ProgressBar::Finish() {
  if (shown_) stream_ << '\n' << std::flush;
  shown_ = false;
}

}  // namespace qvx::host
