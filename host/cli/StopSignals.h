// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT (Ctrl-\) while quorvex-host works: the
// first asks the render to stop once the frames in hand are written; a second ends the process at
// once, after removing the temporary files of the frames still being written and the folders the
// render made while they are empty, so neither way leaves part of a frame behind. A signal the
// process was started ignoring (nohup, `trap '' INT`) stays ignored.
#pragma once
#include <signal.h>

#include <iosfwd>
#include <string>
#include <thread>

namespace qvx::host {

// Takes the signals for the scope's life. They are blocked in the thread that makes the scope and
// read by a thread of the scope's own from a signalfd, so no handler runs for them, whatever
// handlers a library installs (PoCL's LLVM installs its own, over an inherited ignore too). Make
// the scope before any other thread starts, so that every thread inherits the block.
class StopSignalScope {
 public:
  StopSignalScope();
  // Ends the reading thread, sets the signals ignored at the start to ignored again and unblocks
  // the signals.
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;

  // Sets the signals that were ignored when the scope began to ignored again, over any handler a
  // library installed meanwhile: for once the GPU runtime has set itself up.
  void KeepIgnoredSignalsIgnored() const;

 private:
  sigset_t previousMask_;
  sigset_t ignored_;  // never read: blocked only, so no handler a library installs for them runs
  int signals_ = -1;  // the signalfd
  int ending_ = -1;   // an eventfd that tells the reader to end
  std::thread reader_;
};

// The signal that asked to stop (SIGINT, SIGTERM, SIGHUP or SIGQUIT), or 0.
int StopRequested();
// "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT".
const char* SignalName(int signal);
// Says on `err` that `signal` stopped the command after `done` of `total` `things` ("frames") were
// written to `folder`; returns the command's exit code for it.
int ReportStopped(std::ostream& err, int signal, int done, int total, const char* things, const std::string& folder);

}  // namespace qvx::host
