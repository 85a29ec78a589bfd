// Runs a program and writes its peak memory (maximum resident set) and exit status to a file.
// A test cannot read this for a child of its own: a child started by a large process counts that
// process's resident pages up to the child's start, and a test process is large; this one is not.
//   qvx_peak_memory RESULT PROGRAM [ARGUMENT...]   RESULT receives "<bytes> <exit status or -1>"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qvx_peak_memory RESULT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  std::FILE* result = std::fopen(argv[1], "w");
  if (!result) return 1;
  std::fprintf(result, "%ld %d\n", usage.ru_maxrss * 1024L, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return std::fclose(result) == 0 ? 0 : 1;
}
