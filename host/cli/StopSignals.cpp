#include "host/cli/StopSignals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <system_error>

#include "host/pipeline/TemporaryFiles.h"

namespace qvx::host {

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> gStopSignal{0};

// What ended the process at once, on a line of its own even after a progress bar.
void SayStoppedAtOnce(int first, int second) {
  char cause[40];
  if (first == second) {
    std::snprintf(cause, sizeof cause, "%s (twice)", SignalName(second));
  } else {
    std::snprintf(cause, sizeof cause, "%s, then %s", SignalName(first), SignalName(second));
  }
  char line[160];
  const int length =
      std::snprintf(line, sizeof line, "%squorvex-host: stopped by %s: ended at once, leaving only whole files\n",
                    ::isatty(STDERR_FILENO) ? "\n" : "", cause);
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, static_cast<size_t>(length));
}

void OnStopSignal(int signal) {
  int first = 0;
  if (gStopSignal.compare_exchange_strong(first, signal)) return;
  // Asked twice: remove what is half written and the folders left empty, then end as the signal would.
  RemoveRecordedTemporaryFiles();
  SayStoppedAtOnce(first, signal);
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
  // A blocked signal is queued even when its action is ignore, so the ignored ones are left out of
  // what is read; they are blocked all the same, so a handler a library puts in place of the
  // ignore never runs.
  sigset_t blocked, read;
  sigemptyset(&blocked);
  sigemptyset(&read);
  sigemptyset(&ignored_);
  for (const int signal : kStopSignals) {
    struct sigaction action {};
    sigaddset(&blocked, signal);
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      sigaddset(&ignored_, signal);
    } else {
      sigaddset(&read, signal);
    }
  }
  pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_);
  signals_ = ::signalfd(-1, &read, SFD_NONBLOCK | SFD_CLOEXEC);
  ending_ = ::eventfd(0, EFD_CLOEXEC);
  if (signals_ >= 0 && ending_ >= 0) {
    try {
      reader_ = std::thread(ReadStopSignals, signals_, ending_);  // made after the block, so it inherits it
      return;
    } catch (const std::system_error&) {
      // No thread to be had (a limit on threads or memory): as below.
    }
  }
  // Nothing can read them: they keep their default action, which ends the process.
  pthread_sigmask(SIG_UNBLOCK, &read, nullptr);
}

StopSignalScope::~StopSignalScope() {
  if (reader_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(ending_, &one, sizeof one);  // a fresh eventfd always takes it
    reader_.join();
  }
  KeepIgnoredSignalsIgnored();  // also drops those that came meanwhile, before they are unblocked
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  for (const int descriptor : {signals_, ending_}) {
    if (descriptor >= 0) ::close(descriptor);
  }
}

void StopSignalScope::KeepIgnoredSignalsIgnored() const {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int signal : kStopSignals) {
    if (sigismember(&ignored_, signal) == 1) ::sigaction(signal, &ignore, nullptr);
  }
}

int StopRequested() { return gStopSignal.load(); }

int ReportStopped(std::ostream& err, int signal, int done, int total, const char* things, const std::string& folder) {
  err << "quorvex-host: stopped by " << SignalName(signal) << ": " << done << " of " << total << " " << things
      << " written to '" << folder << "'\n";
  return 128 + signal;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
  }
  return "a signal";
}

}  // namespace qvx::host
