// SIGINT, SIGTERM and SIGHUP (the terminal closed) while quorvex-host works: the first asks the
// render to stop once the frames in hand are written; a second ends the process at once, after
// removing the temporary files of the frames still being written, so neither way leaves part of a
// frame behind.
#pragma once
#include <signal.h>

#include <thread>

namespace qvx::host {

// Takes the signals for the scope's life. They are blocked in the thread that makes the scope and
// read by a thread of the scope's own from a signalfd, so no handler runs for them, whatever
// handlers a library installs (PoCL's LLVM installs its own, which leave the default action in
// place for a moment). Make the scope before any other thread starts, so that every thread
// inherits the block.
class StopSignalScope {
 public:
  StopSignalScope();
  // Ends the reading thread and unblocks the signals again.
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;

 private:
  sigset_t previousMask_;
  int signals_ = -1;  // the signalfd
  int ending_ = -1;   // an eventfd that tells the reader to end
  std::thread reader_;
};

// The signal that asked to stop (SIGINT, SIGTERM or SIGHUP), or 0.
int StopRequested();
// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);

}  // namespace qvx::host
