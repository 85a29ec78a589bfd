#include "host/cli/StopSignals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <iterator>

#include "host/pipeline/TemporaryFiles.h"

namespace qvx::host {

namespace {
std::atomic<int> gStopSignal{0};

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

void OnStopSignal(int signal) {
  int none = 0;
  if (gStopSignal.compare_exchange_strong(none, signal)) return;
  // Asked twice: remove what is half written, then end as the signal would.
  RemoveRecordedTemporaryFiles();
  _exit(128 + signal);
}

// Signals that come as the scope ends count as during it.
void ReadStopSignals(int signals, int ending) {
  pollfd watched[] = {{signals, POLLIN, 0}, {ending, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, std::size(watched), -1) < 0) continue;
    signalfd_siginfo taken{};
    while (::read(signals, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
      OnStopSignal(static_cast<int>(taken.ssi_signo));
    }
    if (watched[1].revents != 0) return;
  }
}
}  // namespace

StopSignalScope::StopSignalScope() {
  gStopSignal = 0;
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, &previousMask_);
  signals_ = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  ending_ = ::eventfd(0, EFD_CLOEXEC);
  if (signals_ >= 0 && ending_ >= 0) {
    reader_ = std::thread(ReadStopSignals, signals_, ending_);  // made after the block, so it inherits it
    return;
  }
  // Nothing can read them: they keep their default action, which ends the process.
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

StopSignalScope::~StopSignalScope() {
  if (reader_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(ending_, &one, sizeof one);  // a fresh eventfd always takes it
    reader_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  for (const int descriptor : {signals_, ending_}) {
    if (descriptor >= 0) ::close(descriptor);
  }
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
