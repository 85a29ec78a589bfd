#include "host/cli/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

#include "host/pipeline/TemporaryFiles.h"

namespace qvx::host {

namespace {
// Written by the handler, so only a lock-free atomic.
std::atomic<int> gStopSignal{0};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kSignals)];

void OnStopSignal(int signal) {
  int none = 0;
  if (gStopSignal.compare_exchange_strong(none, signal)) return;
  // Asked twice: remove what is half written, then end as the signal would.
  RemoveRecordedTemporaryFiles();
  _exit(128 + signal);
}
}  // namespace

StopSignalScope::StopSignalScope() {
  gStopSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file writes go on where they were
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

StopSignalScope::~StopSignalScope() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

int StopRequested() { return gStopSignal.load(); }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace qvx::host
