// Under an address-space limit (ulimit -v) or a data limit (ulimit -d), quorvex-host renders whole
// frames or refuses before it starts, saying what it needs and what the limit leaves, and leaves
// nothing behind; it is never aborted. The OpenCL runtime starts a thread per CPU, each with a
// stack and a malloc arena, and aborts the process when a limit leaves no room for them. Each
// limit is set in a child process of its own before the program starts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "HostTestSupport.h"
#include "host/pipeline/PngFiles.h"

extern char** environ;

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMegabyte = 1'000'000;

struct Limited {
  int resource;       // RLIMIT_AS or RLIMIT_DATA
  const char* shell;  // how a user sets it: "ulimit -v"
};
const Limited kAddressSpace{RLIMIT_AS, "ulimit -v"};
const Limited kData{RLIMIT_DATA, "ulimit -d"};

// This process's environment with `extra` ("NAME=VALUE") in place of what it names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto sameName = [&text](const std::string& more) {
      const size_t name = more.find('=') + 1;
      return text.compare(0, name, more, 0, name) == 0;
    };
    if (std::none_of(extra.begin(), extra.end(), sameName)) entries.push_back(text);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct Child {
  uint64_t limit = 0;
  pid_t pid = -1;
  fs::path out;  // the folder the render is asked to make
  fs::path err;  // its standard error
  fs::path said;  // its standard output; none: discarded
  int status = 0;
};

// Starts quorvex-host with `args` under `limited` at the child's limit.
void Start(Child& child, const Limited& limited, std::vector<std::string> args,
           const std::vector<std::string>& extraEnv) {
  args.insert(args.begin(), QVX_HOST_CLI_PATH);
  std::vector<std::string> environment = EnvironmentWith(extraEnv);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  const std::string err = child.err.string();
  const std::string said = child.said.empty() ? "/dev/null" : child.said.string();
  child.pid = fork();
  ASSERT_GE(child.pid, 0) << std::strerror(errno);
  if (child.pid == 0) {  // only async-signal-safe calls until exec
    const rlimit limit{child.limit, child.limit};
    const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDONLY);
    const int outFile = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errFile < 0 || null < 0 || outFile < 0 || setrlimit(limited.resource, &limit) != 0) _exit(120);
    ::dup2(null, STDIN_FILENO);
    ::dup2(outFile, STDOUT_FILENO);
    ::dup2(errFile, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(121);
  }
}

void Wait(Child& child) {
  while (::waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
  }
}

uint64_t Bytes(const std::string& number, const std::string& unit) {
  return static_cast<uint64_t>(std::stod(number) * (unit == "GB" ? 1e9 : 1e6));
}

// Half the last digit a figure is given to: "1.6 GB" is 1.55 to 1.65 GB.
uint64_t Rounding(const std::string& unit) { return unit == "GB" ? 50 * kMegabyte : kMegabyte / 2; }

// The figures of a refusal: what the render needs more and what the limit leaves, and how far
// their rounding may take them from what was counted.
struct Figures {
  uint64_t need = 0;
  uint64_t left = 0;
  uint64_t rounding = 0;
};

// Checks what one child did: all `frames` frames whole and exit 0, or a refusal with both figures
// and the limit named, exit 1 and no output folder; never a signal. Returns a refusal's figures.
std::optional<Figures> Check(const Child& child, const Limited& limited, const std::string& name, int frames) {
  const std::string err = qvx::test::ReadText(child.err);
  const std::string where = name + " at " + std::to_string(child.limit / kMegabyte) + " MB: ";
  if (WIFSIGNALED(child.status)) {
    ADD_FAILURE() << where << "ended by " << strsignal(WTERMSIG(child.status)) << "\n" << err;
    return std::nullopt;
  }
  const int code = WEXITSTATUS(child.status);
  if (code == 0) {
    std::vector<std::string> written;
    for (int frame = 0; frame < frames; ++frame) {
      char file[32];
      std::snprintf(file, sizeof file, "frame_%04d.png", frame);
      written.push_back(file);
    }
    EXPECT_EQ(Entries(child.out), written) << where << err;
    for (const std::string& frame : Entries(child.out)) {
      EXPECT_NO_THROW(ReadPng((child.out / frame).string())) << where << frame;
    }
    return std::nullopt;
  }
  EXPECT_EQ(code, 1) << where << err;
  EXPECT_FALSE(fs::exists(child.out)) << where << "the refused render left its folder: " << err;
  EXPECT_TRUE(Entries(child.out.parent_path()).empty()) << where << err;
  static const std::regex refusal(
      "quorvex-host: not enough memory: the render needs about ([0-9.]+) (MB|GB) .*, but ([0-9.]+) (MB|GB) is left "
      "under [^\n]*\\((ulimit -[vd])\\)");
  std::smatch found;
  if (!std::regex_search(err, found, refusal)) {
    ADD_FAILURE() << where << "no refusal with both figures:\n" << err;
    return std::nullopt;
  }
  EXPECT_EQ(found[5].str(), limited.shell) << where << err;
  return Figures{Bytes(found[1], found[2]), Bytes(found[3], found[4]), Rounding(found[2]) + Rounding(found[4])};
}

struct SweepCase {
  const char* name;
  Limited limited;
  std::vector<std::string> args;
  std::vector<std::string> env;
  // Rendered at the figure: until the effect's window of 10 frames has been full for a few frames;
  // more where frames are quick to render and what a render keeps writable grows over many frames.
  int framesAtFigure = 16;
};

class MemoryLimitTest : public testing::Test {
 protected:
  // The children of one case, all at once, each rendering the first `frames` frames of the built-in
  // clip under its limit, in a folder of its own.
  std::vector<Child> RunAll(const SweepCase& sweep, const std::vector<uint64_t>& limits, const std::string& tag,
                            int frames) {
    std::vector<Child> children(limits.size());
    for (size_t i = 0; i < limits.size(); ++i) {
      Child& child = children[i];
      child.limit = limits[i];
      const std::string name = tag + std::to_string(i) + "_" + std::to_string(limits[i] / kMegabyte);
      const fs::path folder = env_.Root() / name;
      fs::create_directories(folder);
      child.out = folder / "out";
      child.err = env_.Root() / (name + ".err");
      std::vector<std::string> args = {"render", "-o", child.out.string(), "--frames",
                                       "0-" + std::to_string(frames - 1)};
      args.insert(args.end(), sweep.args.begin(), sweep.args.end());
      Start(child, sweep.limited, args, sweep.env);
    }
    for (Child& child : children) {
      if (child.pid > 0) Wait(child);
    }
    return children;
  }

  TemporaryEnvironment env_;
};

// From 100 MB to 2 GB, rendering two frames; and just above the figure the refusal at 100 MB gave
// (the room it asked for, with its rounding and a little to spare), rendering more frames, as the
// threads and buffers a render maps can come late: there every render must run to its end, on any
// machine. Several renders at that limit, as what a thread maps depends on how the threads meet.
TEST_F(MemoryLimitTest, UnderAMemoryLimitARenderRendersOrIsRefusedNeverAborted) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory cannot start under an address-space limit";
#endif
  constexpr int kSweepFrames = 2;
  constexpr int kRendersAtTheFigure = 6;
  constexpr uint64_t kSpare = 2 * kMegabyte;
  const std::vector<SweepCase> cases = {
      {"After Effects, OpenCL, ulimit -v", kAddressSpace, {"--host", "ae"}, {}},
      {"Premiere Pro, OpenCL, ulimit -v", kAddressSpace, {"--host", "premiere"}, {}},
      {"After Effects, OpenCL, ulimit -d", kData, {"--host", "ae"}, {}},
      // Another count of PoCL's threads than this machine's CPUs give, fewer and more.
      {"After Effects, OpenCL with 2 PoCL threads, ulimit -v", kAddressSpace, {"--host", "ae"},
       {"POCL_MAX_PTHREAD_COUNT=2"}},
      {"Premiere Pro, OpenCL with 24 PoCL threads or more, ulimit -v", kAddressSpace, {"--host", "premiere"},
       {"POCL_PTHREAD_MIN_THREADS=24"}},
      {"After Effects, Metal stand-in, ulimit -v", kAddressSpace, {"--host", "ae", "--gpu", "metal"}, {}},
      {"Premiere Pro, Metal stand-in, ulimit -v", kAddressSpace, {"--host", "premiere", "--gpu", "metal"}, {}},
      {"After Effects, Metal stand-in, 4 threads, ulimit -v", kAddressSpace,
       {"--host", "ae", "--gpu", "metal", "--threads", "4"}, {}},
      {"After Effects, software, ulimit -v", kAddressSpace, {"--host", "ae", "--gpu", "software"}, {}, 48},
      {"After Effects, software, 4 threads, ulimit -d", kData,
       {"--host", "ae", "--gpu", "software", "--threads", "4"}, {}, 48},
  };
  std::vector<uint64_t> limits;
  for (uint64_t megabytes = 100; megabytes <= 2000; megabytes += 100) limits.push_back(megabytes * kMegabyte);
  int tag = 0;
  for (const SweepCase& sweep : cases) {
    const std::string prefix = "case" + std::to_string(tag++) + "_";
    for (const Child& child : RunAll(sweep, limits, prefix, kSweepFrames)) {
      Check(child, sweep.limited, sweep.name, kSweepFrames);
    }
    // The figure of the longer render, which may keep more frames.
    const Child asked = RunAll(sweep, {limits.front()}, prefix + "asked", sweep.framesAtFigure).front();
    const std::optional<Figures> lowest = Check(asked, sweep.limited, sweep.name, sweep.framesAtFigure);
    if (!lowest) {
      ADD_FAILURE() << sweep.name << ": 100 MB is not refused";
      continue;
    }
    const uint64_t figure = limits.front() - lowest->left + lowest->need + lowest->rounding + kSpare;
    const std::vector<uint64_t> atFigure(kRendersAtTheFigure, figure);
    for (const Child& child : RunAll(sweep, atFigure, prefix + "figure", sweep.framesAtFigure)) {
      Check(child, sweep.limited, sweep.name, sweep.framesAtFigure);
      EXPECT_EQ(WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1, 0)
          << sweep.name << " at " << figure / kMegabyte << " MB, the limit the refusal at 100 MB asked for:\n"
          << qvx::test::ReadText(child.err);
    }
  }
}

// info and ui open the OpenCL device too: where the limit leaves PoCL room for its libraries but not
// for its threads, info lists the device as unavailable for want of memory and ui refuses; neither
// is aborted.
TEST_F(MemoryLimitTest, InfoAndUiSayWhyTheOpenClDeviceCannotBeOpenedUnderALimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory cannot start under an address-space limit";
#endif
  for (const uint64_t megabytes : {300, 400, 500}) {
    Child info;
    info.limit = megabytes * kMegabyte;
    info.err = env_.Root() / "info.err";
    info.said = env_.Root() / "info.out";
    Start(info, kAddressSpace, {"info"}, {});
    Wait(info);
    Child ui;
    ui.limit = megabytes * kMegabyte;
    ui.out = env_.Root() / ("ui" + std::to_string(megabytes));
    ui.err = env_.Root() / "ui.err";
    Start(ui, kAddressSpace, {"ui", "-o", ui.out.string(), "--state", "gpu"}, {});
    Wait(ui);
    const std::string where = std::to_string(megabytes) + " MB: ";
    const std::string uiErr = qvx::test::ReadText(ui.err);
    ASSERT_TRUE(WIFEXITED(info.status)) << where << "info ended by " << strsignal(WTERMSIG(info.status));
    EXPECT_EQ(WEXITSTATUS(info.status), 0) << where << qvx::test::ReadText(info.err);
    const std::string listed = qvx::test::ReadText(info.said);
    const size_t openCl = listed.find("  OpenCL ");
    ASSERT_NE(openCl, std::string::npos) << where << listed;
    const std::string line = listed.substr(openCl, listed.find('\n', openCl) - openCl);
    EXPECT_NE(line.find("unavailable: not enough memory: "), std::string::npos) << where << line;
    EXPECT_NE(line.find("(ulimit -v)"), std::string::npos) << where << line;
    ASSERT_TRUE(WIFEXITED(ui.status)) << where << "ui ended by " << strsignal(WTERMSIG(ui.status)) << "\n" << uiErr;
    EXPECT_EQ(WEXITSTATUS(ui.status), 1) << where << uiErr;
    EXPECT_NE(uiErr.find("quorvex-host: not enough memory: "), std::string::npos) << where << uiErr;
    EXPECT_NE(uiErr.find("(ulimit -v)"), std::string::npos) << where << uiErr;
  }
}

}  // namespace
}  // namespace qvx::host::test
