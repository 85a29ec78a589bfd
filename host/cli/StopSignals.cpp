#include "host/cli/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace qvx::host {

namespace {
// Written by the handler, so only lock-free atomics and fixed storage.
std::atomic<int> gStopSignal{0};

enum SlotState : int { kFree, kFilling, kReady };
struct TemporarySlot {
  std::atomic<int> state{kFree};
  int folder = AT_FDCWD;
  char name[4096];
};
std::array<TemporarySlot, 128> gTemporaries;  // more than the render threads writing at once

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[std::size(kSignals)];

void OnStopSignal(int signal) {
  int none = 0;
  if (gStopSignal.compare_exchange_strong(none, signal)) return;
  // Asked twice: remove what is half written, then end as the signal would.
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.state.load() == kReady) unlinkat(slot.folder, slot.name, 0);
  }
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

TemporaryFileRecord::TemporaryFileRecord(int folder, const char* name) : slot_(-1) {
  if (std::strlen(name) >= sizeof(TemporarySlot::name)) return;
  for (size_t i = 0; i < gTemporaries.size(); ++i) {
    int expected = kFree;
    if (!gTemporaries[i].state.compare_exchange_strong(expected, kFilling)) continue;
    gTemporaries[i].folder = folder;
    std::strcpy(gTemporaries[i].name, name);
    gTemporaries[i].state = kReady;
    slot_ = static_cast<int>(i);
    return;
  }
}

TemporaryFileRecord::~TemporaryFileRecord() {
  if (slot_ >= 0) gTemporaries[static_cast<size_t>(slot_)].state = kFree;
}

}  // namespace qvx::host
