// Runs a command line through the shell, its output streams kept in files of a test's folder.
#pragma once
#include <filesystem>
#include <string>

namespace qvx::test {

struct CommandRun {
  int exitCode;  // -1 when the command did not exit normally
  std::string out;
  std::string err;
};

// `program` is quoted; `args` is passed to the shell as written. Standard input is empty.
CommandRun RunCommand(const std::string& program, const std::string& args, const std::filesystem::path& folder);

// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

}  // namespace qvx::test
