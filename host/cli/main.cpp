#include <iostream>

#include "host/CliCommands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return qvx::host::RunCli(args, std::cout, std::cerr);
}
