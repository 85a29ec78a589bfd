/*
 * Runs one command through std::system with stdout and stderr redirected into stdout.txt and
 * stderr.txt in the folder, overwriting earlier runs, then reads both back.
 */
#include "CommandRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qvx::test {

CommandRun RunCommand(const std::string& program, const std::string& args, const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / "stdout.txt";
  const std::filesystem::path err = folder / "stderr.txt";
  std::ostringstream command;
  command << "'" << program << "' " << args << " > '" << out.string() << "' 2> '" << err.string() << "' < /dev/null";
  const int status = std::system(command.str().c_str());
  // A command killed by a signal has no exit status, hence -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace qvx::test
