/*
 * Routes the process's standard output through a pipe so that whole lines reach a printer. The
 * constructor keeps a copy of the real standard output and puts the pipe's write end in its place,
 * then starts a thread running Pump on the read end. The destructor puts the real output back,
 * which ends the pipe; Pump drains what is left and the thread is joined. If set-up fails, nothing
 * is redirected and the destructor does nothing.
 */
#include "host/cli/StdoutLineRelay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

namespace qvx::host {

StdoutLineRelay::StdoutLineRelay(Printer print) : print_(std::move(print)) {
  int ends[2];
  // Flushes both C and C++ buffers, so output written earlier goes to the real standard output and
  // not into the pipe.
  std::fflush(stdout);
  std::cout.flush();
  if (::pipe2(ends, O_CLOEXEC) != 0) return;  // no relay: lines go out as they come
  // Close-on-exec keeps this copy out of any program the process executes.
  realStdout_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (realStdout_ < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
    if (realStdout_ >= 0) ::close(realStdout_);
    realStdout_ = -1;
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  ::close(ends[1]);
  pump_ = std::thread([this, readEnd = ends[0]] { Pump(readEnd); });
}

StdoutLineRelay::~StdoutLineRelay() {
  if (realStdout_ < 0) return;
  std::fflush(stdout);
  std::cout.flush();
  ::dup2(realStdout_, STDOUT_FILENO);  // closes the pipe's last write end: the pump sees its end
  // Waits until every line written before this point has been printed.
  pump_.join();
  ::close(realStdout_);
}

void StdoutLineRelay::Pump(int readEnd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    size_t start = 0;
    // With pending "ab\ncd", this prints "ab\n" and keeps "cd" for the next read.
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      print_(std::string_view(pending).substr(start, end + 1 - start), realStdout_);
    }
    pending.erase(0, start);
  }
  // A last line without a break is still printed, with a break added.
  if (!pending.empty()) print_(pending + "\n", realStdout_);
  ::close(readEnd);
}

}  // namespace qvx::host
