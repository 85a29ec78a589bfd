#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/cli/CliCommands.h"
#include "host/cli/CliCommon.h"
#include "host/cli/StandardStreams.h"

int main(int argc, char** argv) {
  qvx::host::OpenClosedStandardStreams();
  qvx::host::IgnoreBrokenPipes();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = qvx::host::RunCli(args, std::cout, std::cerr);
  // Standard output is buffered, so a failed write to it (a full disk, a pipe with no reader) may
  // show only now: a summary or listing that never arrived fails the command like any other write.
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    std::cerr << "quorvex-host: cannot write standard output" << (error ? std::string(": ") + std::strerror(error) : "")
              << '\n';
    return code == qvx::host::kExitOk ? qvx::host::kExitFailure : code;
  }
  return code;
}
