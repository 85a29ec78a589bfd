// SIGINT, SIGTERM and SIGHUP (the terminal closed) while quorvex-host works: the first asks the
// render to stop once the frames in hand are written; a second ends the process at once, after
// removing the temporary files of the frames still being written, so neither way leaves part of a
// frame behind.
#pragma once

namespace qvx::host {

// Catches the signals for the scope's life; the previous handlers come back afterwards.
class StopSignalScope {
 public:
  StopSignalScope();
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;
};

// The signal that asked to stop (SIGINT, SIGTERM or SIGHUP), or 0.
int StopRequested();
// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);

}  // namespace qvx::host
