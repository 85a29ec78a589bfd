// What `quorvex-host render` and `ui` leave on disk and say: no failed write passes for success, no
// half-written frame under a frame's name, the input never overwritten, a stopped render tidy.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "CommandRun.h"
#include "HostTestSupport.h"
#include "PngFixtures.h"
#include "host/cli/CliCommands.h"
#include "host/cli/StopSignals.h"
#include "host/pipeline/AtomicFile.h"
#include "host/pipeline/FrameClip.h"
#include "host/pipeline/FrameRendering.h"
#include "host/pipeline/TemporaryFiles.h"

extern char** environ;

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

struct InProcessRun {
  int exitCode;
  std::string out;
  std::string err;
};

// A frame's final name, "frame_NNNN.png": never a temporary file's.
bool IsFrameName(const std::string& name) {
  return name.size() == 14 && name.rfind("frame_", 0) == 0 && name.substr(10) == ".png";
}

// Every name is a frame's name and every frame a whole PNG of the size given, as a reader other
// than the host's own (stb_image) sees it, with none of the command's messages or the effect's
// log written into it.
void ExpectOnlyWholeFrames(const fs::path& folder, int width, int height) {
  for (const std::string& name : Entries(folder)) {
    ASSERT_TRUE(IsFrameName(name)) << name;
    const std::string path = (folder / name).string();
    int readWidth = 0, readHeight = 0, channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &readWidth, &readHeight, &channels, 4),
                                                           stbi_image_free);
    ASSERT_TRUE(pixels) << name << ": " << stbi_failure_reason();
    EXPECT_EQ(readWidth, width) << name;
    EXPECT_EQ(readHeight, height) << name;
    const std::string bytes = qvx::test::ReadText(path);
    for (const char* text : {"quorvex-host: ", "Quorvex: ", "KWT :: "}) {
      EXPECT_EQ(bytes.find(text), std::string::npos) << name << " holds \"" << text << "\"";
    }
  }
}

// Frames written whole: under their final names.
size_t FrameCount(const fs::path& folder) {
  const std::vector<std::string> names = Entries(folder);
  return static_cast<size_t>(std::count_if(names.begin(), names.end(), IsFrameName));
}

// The signals that stop a render.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// `line` as execve() takes it (pointing into `line`).
std::vector<char*> ArgumentsOf(std::vector<std::string>& line) {
  std::vector<char*> argv;
  for (const std::string& arg : line) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The command's path and `args`, as execve() takes them (pointing into `line`).
std::vector<char*> CommandLine(std::vector<std::string>& line, const std::vector<std::string>& args) {
  line = {QVX_HOST_CLI_PATH};
  line.insert(line.end(), args.begin(), args.end());
  return ArgumentsOf(line);
}

// The command `line` (its program found on PATH) started as a child; `streams` sets up its standard
// streams. With `ownGroup` the child leads a process group of its own, which takes its children.
// The stop signals reach it with their default action, whatever this test was started with (a
// shell's background job ignores SIGINT and SIGQUIT).
pid_t StartProgram(std::vector<std::string> line, const std::function<void(posix_spawn_file_actions_t&)>& streams,
                   bool ownGroup = false) {
  std::vector<char*> argv = ArgumentsOf(line);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  streams(files);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kStopSignals) sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], &files, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_EQ(error, 0) << std::strerror(error);
  return error == 0 ? child : -1;
}

// quorvex-host started as a child with `args` (after the command's path).
pid_t StartHost(const std::vector<std::string>& args, const std::function<void(posix_spawn_file_actions_t&)>& streams) {
  std::vector<std::string> line = {QVX_HOST_CLI_PATH};
  line.insert(line.end(), args.begin(), args.end());
  return StartProgram(line, streams);
}

void Quiet(posix_spawn_file_actions_t& files) {
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
}

// quorvex-host started as a child the way `nohup` or a shell after `trap '' HUP INT` starts it:
// the signals `ignored` ignored, the other stop signals at their default action. Standard output
// goes to /dev/null, standard error into the file `err`.
pid_t StartHostIgnoring(const std::vector<std::string>& args, const std::vector<int>& ignored, const std::string& err) {
  std::vector<std::string> line;
  std::vector<char*> argv = CommandLine(line, args);
  const pid_t child = fork();
  if (child == 0) {  // only async-signal-safe calls until exec
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || errors < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(127);
    struct sigaction action {};
    for (const int signal : kStopSignals) {
      action.sa_handler = std::find(ignored.begin(), ignored.end(), signal) != ignored.end() ? SIG_IGN : SIG_DFL;
      sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  EXPECT_GT(child, 0) << std::strerror(errno);
  return child;
}

// The child's exit code; -1 when a signal ended it.
int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls until `done` holds; false when it never did within about 15 seconds.
bool WaitUntil(const std::function<bool()>& done) {
  for (int wait = 0; wait < 3000; ++wait) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The command `line`, started as a child in a process group of its own, is held still (with its
// whole group) once it has taken `folder` and written into its lock file; then `during` runs, given the
// child's id, and the command goes on to its end. Returns its exit code.
int WhileHolding(const std::vector<std::string>& line, const fs::path& folder, const std::function<void(pid_t)>& during) {
  const pid_t child = StartProgram(line, Quiet, true);
  if (child <= 0) return -1;
  if (!WaitUntil([&] { return !qvx::test::ReadText(folder / ".quorvex-host.lock").empty(); })) {
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    ADD_FAILURE() << line[0] << ": the folder was never taken";
    return -1;
  }
  kill(-child, SIGSTOP);
  during(child);
  kill(-child, SIGCONT);
  return WaitForExit(child);
}

// The frame files a render of frames 0 to `last` leaves, and nothing else.
std::vector<std::string> FrameNames(int last) {
  std::vector<std::string> frames;
  for (int frame = 0; frame <= last; ++frame) frames.push_back(fs::path(OutputPath("", frame)).filename().string());
  return frames;
}

class RenderOutputTest : public testing::Test {
 protected:
  void TearDown() override { WriterFaults().Clear(); }
  fs::path Path(const std::string& name) const { return env_.Root() / name; }
  qvx::test::CommandRun Run(const std::string& args) const {
    return qvx::test::RunCommand(QVX_HOST_CLI_PATH, args, env_.Root());
  }
  // The CLI in this process, so the writer's faults apply.
  InProcessRun RunHere(const std::vector<std::string>& args) const {
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunCli(args, out, err);
    return {code, out.str(), err.str()};
  }
  // Four 96 × 64 frames of noise, more than a small file system holds.
  fs::path NoiseClip() const {
    const fs::path folder = Path("noise");
    fs::create_directories(folder);
    uint32_t state = 12345;
    for (int frame = 0; frame < 4; ++frame) {
      RgbaImage picture(96, 64);
      for (uint8_t& value : picture.pixels) value = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
      WritePng((folder / ("f" + std::to_string(frame) + ".png")).string(), picture);
    }
    return folder;
  }
  TemporaryEnvironment env_;
};

TEST_F(RenderOutputTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const RgbaImage picture(5, 3);
  const fs::path target = Path("out/picture.png");
  fs::create_directories(target.parent_path());
  WriteBytes(target, "the old file");
  const struct {
    FileCall call;
    int error;
  } cases[] = {{FileCall::Open, EACCES}, {FileCall::Write, ENOSPC}, {FileCall::Close, EIO}, {FileCall::Rename, EXDEV}};
  for (const auto& fault : cases) {
    WriterFaults().Clear();
    WriterFaults().Fail(fault.call, fault.error);
    try {
      WritePng(target.string(), picture);
      ADD_FAILURE() << FileCallName(fault.call) << ": the write was reported as done";
    } catch (const FrameError& error) {
      const std::string said = error.what();
      const std::string end = "'" + target.string() + "': " + std::strerror(fault.error);
      if (fault.call == FileCall::Open) {  // the temporary file is what could not be made
        EXPECT_TRUE(said.starts_with("cannot create temporary file '.picture.png.")) << said;
        EXPECT_TRUE(said.ends_with(".partial' for " + end)) << said;
      } else {
        EXPECT_EQ(said, "cannot write " + end) << FileCallName(fault.call);
      }
    }
    EXPECT_EQ(qvx::test::ReadText(target), "the old file") << FileCallName(fault.call);
    EXPECT_EQ(Entries(target.parent_path()), std::vector<std::string>{"picture.png"}) << FileCallName(fault.call);
  }
}

TEST_F(RenderOutputTest, ShortWritesStillMakeWholeFiles) {
  RgbaImage picture(9, 7);
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i * 13);
  WriterFaults().GiveNothing(FileCall::Write);
  WritePng(Path("short.png").string(), picture);
  EXPECT_GT(WriterFaults().Calls(FileCall::Write), 10);
  EXPECT_EQ(ReadPng(Path("short.png").string()).pixels, picture.pixels);
}

// Injected into the host's writer: always possible, whatever the machine allows.
TEST_F(RenderOutputTest, WriteFailuresEndTheCommandWithTheFileAndTheReason) {
  const fs::path clip = NoiseClip();
  const struct {
    std::vector<std::string> args;
    std::string firstFile;
  } cases[] = {
      {{"render", clip.string(), "-o", Path("render/out").string(), "--host", "premiere", "--gpu", "software"},
       Path("render/out/frame_0000.png").string()},
      {{"render", clip.string(), "-o", Path("threads/out").string(), "--gpu", "software", "--threads", "3"},
       Path("threads/out/frame_0000.png").string()},
      {{"ui", "-o", Path("ui/out").string()}, Path("ui/out/about_control.png").string()},
  };
  for (const auto& run : cases) {
    WriterFaults().Clear();
    WriterFaults().Fail(FileCall::Write, ENOSPC);
    const InProcessRun result = RunHere(run.args);
    EXPECT_EQ(result.exitCode, 1) << run.args[0];
    EXPECT_NE(result.err.find("quorvex-host: cannot write '" + run.firstFile + "': No space left on device"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find(" ms per frame, "), std::string::npos) << "a summary after a failure: " << result.out;
    // Nothing was written, so the folders the command made are gone again.
    EXPECT_FALSE(fs::exists(fs::path(run.firstFile).parent_path().parent_path())) << run.args[0];
  }
}

// A real full file system: a small tmpfs in a mount namespace of its own.
TEST_F(RenderOutputTest, AFullFileSystemEndsTheRenderWithItsReason) {
  std::string unshare;
  for (const char* candidate : {"unshare -m", "unshare -rm"}) {
    if (std::system((std::string(candidate) + " true > /dev/null 2>&1").c_str()) == 0) {
      unshare = candidate;
      break;
    }
  }
  if (unshare.empty()) GTEST_SKIP() << "this machine lets the test make no mount namespace (unshare -m, unshare -rm)";
  const fs::path clip = NoiseClip();
  fs::create_directories(Path("small"));
  const fs::path script = Path("full.sh");
  std::ofstream(script) << "mount -t tmpfs -o size=40k tmpfs '" << Path("small").string() << "' || exit 99\n"
                        << "'" << QVX_HOST_CLI_PATH << "' render '" << clip.string() << "' -o '"
                        << Path("small/out").string() << "' --gpu software\n"
                        << "echo \"exit $?\"; ls -a '" << Path("small/out").string() << "'\n";
  const qvx::test::CommandRun run = qvx::test::RunCommand("/bin/sh", "-c \"" + unshare + " sh '" + script.string() + "'\"", env_.Root());
  if (run.exitCode == 99) GTEST_SKIP() << "tmpfs cannot be mounted here: " << run.err;
  EXPECT_NE(run.out.find("exit 1"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot write '" + Path("small/out").string() + "/frame_000"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(".frame_"), std::string::npos) << "a temporary file is left: " << run.out;
  EXPECT_EQ(run.out.find(" ms per frame, "), std::string::npos) << run.out;
}

// Started as a child, stopped mid-render (Ctrl-C, a kill, the terminal closing, Ctrl-\ on every
// device and both hosts): every frame name holds a whole PNG, nothing else is left.
TEST_F(RenderOutputTest, AStoppedRenderLeavesOnlyWholeFrames) {
  const struct {
    int signal;
    bool twice;  // a second signal right behind the first (the two may arrive as one)
    const char* name;
    const char* host;
    const char* gpu;
  } cases[] = {{SIGINT, false, "SIGINT", "premiere", "software"},  {SIGTERM, false, "SIGTERM", "premiere", "software"},
               {SIGHUP, false, "SIGHUP", "premiere", "software"},  {SIGINT, true, "SIGINT", "premiere", "software"},
               {SIGQUIT, false, "SIGQUIT", "premiere", "software"}, {SIGQUIT, false, "SIGQUIT", "ae", "opencl"},
               {SIGQUIT, false, "SIGQUIT", "premiere", "opencl"},  {SIGQUIT, false, "SIGQUIT", "ae", "metal"}};
  for (const auto& [signal, twice, name, host, gpu] : cases) {
    const fs::path out =
        Path("stopped_" + std::to_string(signal) + (twice ? "_twice_" : "_") + std::string(host) + "_" + gpu);
    const std::string err = Path("stop_err.txt").string();
    const pid_t child = StartHost({"render", "-o", out.string(), "--host", host, "--gpu", gpu, "--threads", "2"},
                                  [&err](posix_spawn_file_actions_t& files) {
                                    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
                                    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                  });
    ASSERT_GT(child, 0);
    // Signalled once two frames are out whole, while others are being rendered and written.
    if (!WaitUntil([&out] { return FrameCount(out) >= 2; })) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << name << ": two whole frames never came out";
    }
    ASSERT_EQ(kill(child, signal), 0);
    if (twice) {
      ASSERT_EQ(kill(child, signal), 0);
    }
    EXPECT_EQ(WaitForExit(child), 128 + signal) << name << " on " << host << " " << gpu;
    ExpectOnlyWholeFrames(out, 1280, 720);
    const std::string said = qvx::test::ReadText(err);
    const size_t written = Entries(out).size();
    EXPECT_LT(written, 72u) << "the render ended before the signal came";
    if (!twice) {
      EXPECT_NE(said.find(std::string("quorvex-host: stopped by ") + name + ": " + std::to_string(written) +
                          " of 72 frames written"),
                std::string::npos)
          << said;
    }
  }
}

// Two stop signals close together on OpenCL, whose runtime (PoCL's LLVM) installs handlers of its
// own for them: the second still ends the render at once, leaving nothing but whole frames. To come
// while the first is being taken, the second is followed by more, a few microseconds apart.
TEST_F(RenderOutputTest, TwoStopSignalsCloseTogetherOnOpenClLeaveOnlyWholeFrames) {
  const fs::path clip = Path("small");
  fs::create_directories(clip);
  const auto source = MakeSyntheticClip(320, 180, 40);
  for (int frame = 0; frame < 40; ++frame) WritePng((clip / ("f" + std::to_string(frame) + ".png")).string(), source->Frame(frame));
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int run = 0; run < 16; ++run) {
    const int signal = signals[run % std::size(signals)];
    const fs::path out = Path("twice_" + std::to_string(run));
    const pid_t child = StartHost({"render", clip.string(), "-o", out.string(), "--threads", "8"},
                                  [](posix_spawn_file_actions_t& files) {
                                    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
                                    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
                                  });
    ASSERT_GT(child, 0);
    WaitUntil([&out] { return FrameCount(out) >= 1; });
    ASSERT_EQ(kill(child, signal), 0);
    for (int more = 0; more < 100; ++more) {
      const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
      while (std::chrono::steady_clock::now() < next) {
      }
      kill(child, signal);
    }
    EXPECT_EQ(WaitForExit(child), 128 + signal) << "run " << run;
    ExpectOnlyWholeFrames(out, 320, 180);
  }
}

// A signal set of /proc/PID/status ("SigIgn", "ShdPnd") holds `signal`.
bool StatusSetHolds(pid_t process, const std::string& set, int signal) {
  std::istringstream status(qvx::test::ReadText("/proc/" + std::to_string(process) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(set + ":", 0) != 0) continue;
    return (std::stoull(line.substr(set.size() + 1), nullptr, 16) >> (signal - 1)) & 1;
  }
  ADD_FAILURE() << "no " << set << " in the status of process " << process;
  return false;
}

// A render started with SIGHUP and SIGINT ignored (`nohup`, `trap '' HUP INT`) and sent them writes
// every frame and ends well, on every device: OpenCL's runtime (PoCL's LLVM) puts handlers of its
// own over an inherited ignore, yet the signals are still ignored while frames are rendered. The
// render is held still while it is looked at and signalled, so the signals surely come mid-render.
TEST_F(RenderOutputTest, StopSignalsIgnoredAtTheStartStayIgnored) {
  const struct {
    const char* host;
    const char* gpu;
  } cases[] = {{"ae", "opencl"}, {"premiere", "opencl"}, {"ae", "metal"}};
  for (const auto& [host, gpu] : cases) {
    const fs::path out = Path(std::string("ignoring_") + host + "_" + gpu);
    const std::string err = Path("ignoring_err.txt").string();
    const pid_t child = StartHostIgnoring(
        {"render", "-o", out.string(), "--host", host, "--gpu", gpu, "--threads", "2", "--frames", "0-23"},
        {SIGHUP, SIGINT}, err);
    ASSERT_GT(child, 0);
    if (!WaitUntil([&out] { return FrameCount(out) >= 1; })) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << host << " " << gpu << ": no frame came out";
    }
    kill(child, SIGSTOP);
    EXPECT_LT(FrameCount(out), 24u) << "the render ended before the signals came";
    for (const int signal : {SIGHUP, SIGINT}) {
      EXPECT_TRUE(StatusSetHolds(child, "SigIgn", signal)) << SignalName(signal) << " on " << host << " " << gpu;
      kill(child, signal);
    }
    kill(child, SIGCONT);
    EXPECT_EQ(WaitForExit(child), 0) << host << " " << gpu << ": " << qvx::test::ReadText(err);
    EXPECT_EQ(FrameCount(out), 24u) << host << " " << gpu;
    ExpectOnlyWholeFrames(out, 1280, 720);
  }
}

// Two Ctrl-C at once, just as a render has taken the output folders it made: the second ends it at
// once, removing the folders again (innermost first) with the lock file, and one line says what
// stopped it. The second is sent once the first is taken, so the two never merge into one.
TEST_F(RenderOutputTest, TwoStopSignalsAtOnceRemoveTheFoldersTheRenderMade) {
  fs::create_directories(Path("kept"));
  const fs::path out = Path("kept/new/frames");
  const std::string err = Path("twice_err.txt").string();
  const pid_t child = StartHost({"render", "-o", out.string(), "--gpu", "opencl"}, [&err](posix_spawn_file_actions_t& files) {
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  });
  ASSERT_GT(child, 0);
  EXPECT_TRUE(WaitUntil([&out] { return fs::exists(out / ".quorvex-host.lock"); }));
  kill(child, SIGINT);
  EXPECT_TRUE(WaitUntil([child] { return !StatusSetHolds(child, "ShdPnd", SIGINT); }));
  kill(child, SIGINT);
  EXPECT_EQ(WaitForExit(child), 128 + SIGINT);
  EXPECT_EQ(Entries(Path("kept")), std::vector<std::string>{});
  const std::string said = qvx::test::ReadText(err);
  EXPECT_TRUE(said.starts_with("quorvex-host: stopped by SIGINT (twice): ")) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// `ui` stopped as it writes a large picture: one signal lets the picture in hand be finished and
// ends with the signal's code, saying so; a second ends it at once. Either way only whole pictures
// are left, under their final names.
TEST_F(RenderOutputTest, AStoppedUiLeavesOnlyWholePictures) {
  for (const bool twice : {false, true}) {
    const fs::path out = Path(twice ? "ui_stopped_twice" : "ui_stopped");
    const std::string err = Path("ui_stop_err.txt").string();
    const pid_t child = StartHost({"ui", "-o", out.string(), "--window", "8192x8192"}, [&err](posix_spawn_file_actions_t& files) {
      posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    });
    ASSERT_GT(child, 0);
    const auto writingOverlay = [&out] {
      for (const std::string& name : Entries(out)) {
        if (name.starts_with(".comp_overlay.png.") && name.ends_with(".partial")) return true;
      }
      return false;
    };
    if (!WaitUntil(writingOverlay)) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      FAIL() << "the overlay was never seen being written";
    }
    kill(child, SIGINT);
    if (twice) {
      EXPECT_TRUE(WaitUntil([child] { return !StatusSetHolds(child, "ShdPnd", SIGINT); }));
      kill(child, SIGINT);
    }
    EXPECT_EQ(WaitForExit(child), 128 + SIGINT) << (twice ? "twice" : "once");
    for (const std::string& name : Entries(out)) {
      ASSERT_TRUE(name == "about_control.png" || name == "comp_overlay.png") << name;
      int width = 0, height = 0, channels = 0;
      const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
          stbi_load((out / name).c_str(), &width, &height, &channels, 4), stbi_image_free);
      EXPECT_TRUE(pixels) << name << ": " << stbi_failure_reason();
    }
    const std::string said = qvx::test::ReadText(err);
    EXPECT_NE(said.find(twice ? "quorvex-host: stopped by SIGINT (twice): " : "quorvex-host: stopped by SIGINT: 2 of 2 "),
              std::string::npos)
        << said;
  }
}

// Standard output a pipe whose reader is gone (`render ... | head -c1`): the render writes every
// frame, then fails with the reason standard output could not be written.
TEST_F(RenderOutputTest, AStandardOutputWithNoReaderFailsTheRenderOnceAllFramesAreWritten) {
  const fs::path out = Path("piped");
  const std::string err = Path("piped_err.txt").string();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const pid_t child = StartHost({"render", "-o", out.string(), "--gpu", "metal", "--threads", "8", "--frames", "0-23"},
                                [&](posix_spawn_file_actions_t& files) {
                                  posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
                                  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                });
  close(ends[1]);
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForExit(child), 1);
  EXPECT_NE(qvx::test::ReadText(err).find("quorvex-host: cannot write standard output: Broken pipe"), std::string::npos)
      << qvx::test::ReadText(err);
  EXPECT_EQ(FrameCount(out), 24u);
  ExpectOnlyWholeFrames(out, 1280, 720);
}

// A command killed outright (SIGKILL, a power loss) leaves its temporary
// files behind. The next render or ui into the folder holds it, so every temporary of the program's
// naming there is a leftover, whatever process its name holds (process 1 of a container, a number a
// live process has here): it removes those, says so once, and leaves alone every name that only
// looks like theirs and anything that is not a file.
TEST_F(RenderOutputTest, LeftoverTemporariesAreRemovedByTheNextCommandIntoTheFolder) {
  const std::string live = std::to_string(getpid());
  const std::vector<std::string> leftovers = {
      ".frame_0003.png.1.0.partial",                // process 1 of a pid namespace, always alive
      ".frame_0001.png." + live + ".8.partial",     // a live process's number
      ".quorvex-host.1.2.partial",                  // the short name, for a frame's name too long
      ".about_control.png." + live + ".0.partial",  // ui's
      ".comp_overlay.png.4194303.1.partial"};
  const std::vector<std::string> lookalikes = {".notes.txt.1.0.partial", "frame_0003.png.1.0.partial",
                                               ".frame_0003.png.01.0.partial", ".quorvex-host.1.partial",
                                               ".about_control.png.1.0.partial~"};
  WriteBytes(Path("elsewhere.txt"), "kept");
  const struct {
    const char* command;
    std::string args;
    std::vector<std::string> made;
  } cases[] = {{"render", "--gpu software --frames 0-1 --downsample 16", {"frame_0000.png", "frame_0001.png"}},
               {"ui", "", {"about_control.png", "comp_overlay.png"}}};
  for (const auto& run : cases) {
    const fs::path out = Path(std::string("leftovers_") + run.command);
    fs::create_directories(out / ".frame_0004.png.1.0.partial");  // a folder: never made by the program
    fs::create_symlink(Path("elsewhere.txt"), out / ".frame_0002.png.1.0.partial");
    for (const std::string& name : leftovers) WriteBytes(out / name, "half a file");
    for (const std::string& name : lookalikes) WriteBytes(out / name, "kept");
    const qvx::test::CommandRun result = Run(std::string(run.command) + " -o '" + out.string() + "' " + run.args);
    EXPECT_EQ(result.exitCode, 0) << run.command << ": " << result.err;
    std::vector<std::string> left = lookalikes;
    left.insert(left.end(), run.made.begin(), run.made.end());
    left.insert(left.end(), {".frame_0004.png.1.0.partial", ".frame_0002.png.1.0.partial"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Entries(out), left) << run.command;
    EXPECT_EQ(qvx::test::ReadText(Path("elsewhere.txt")), "kept");
    size_t said = 0;
    for (size_t at = result.err.find("removed "); at != std::string::npos; at = result.err.find("removed ", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << result.err;
    EXPECT_NE(result.err.find("quorvex-host: note: removed 5 temporary files left in '" + out.string() + "'"),
              std::string::npos)
        << run.command << ": " << result.err;
  }
}

// Started with a standard stream closed (as `>&-` or `2>&-` do), the command holds the descriptor
// on /dev/null for its whole run, so no frame file takes it: the effect's log (the mac build
// writes it to standard output) and the command's messages (a software render's) never land in a
// frame, and a message that cannot be shown fails nothing.
TEST_F(RenderOutputTest, AClosedStandardStreamNeverLandsInAFrame) {
  const struct {
    int descriptor;
    std::vector<std::string> args;
  } cases[] = {
      {STDOUT_FILENO, {"--host", "ae", "--gpu", "metal"}},
      {STDERR_FILENO, {"--host", "premiere", "--gpu", "software"}},
  };
  for (const auto& closed : cases) {
    const fs::path out = Path("closed_" + std::to_string(closed.descriptor));
    std::vector<std::string> args = {"render", "-o", out.string(), "--threads", "8", "--frames", "0-23"};
    args.insert(args.end(), closed.args.begin(), closed.args.end());
    const pid_t child = StartHost(args, [&closed](posix_spawn_file_actions_t& files) {
      posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addclose(&files, closed.descriptor);
    });
    ASSERT_GT(child, 0);
    // Looked at while frames are being written (the child is held still meanwhile).
    EXPECT_TRUE(WaitUntil([&out] { return FrameCount(out) >= 1; }));
    kill(child, SIGSTOP);
    char target[256] = {};
    const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(closed.descriptor);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    kill(child, SIGCONT);
    EXPECT_EQ(std::string(target, static_cast<size_t>(std::max<ssize_t>(length, 0))), "/dev/null")
        << closed.descriptor;
    EXPECT_EQ(WaitForExit(child), 0) << closed.descriptor;
    EXPECT_EQ(FrameCount(out), 24u) << closed.descriptor;
    ExpectOnlyWholeFrames(out, 1280, 720);
  }
}

// Frames are written wherever their names fit: in a folder whose path leaves room for a frame's
// name but not for a longer temporary one (a path is at most 4095 bytes long; a folder's name at
// most 255, so the path is made of nested folders).
TEST_F(RenderOutputTest, TemporaryFilesFitWhereverFramesFit) {
  constexpr size_t kLongestPath = 4095;
  const size_t frameName = std::string("/frame_0000.png").size();
  fs::path out = Path("deep");
  while (out.string().size() < kLongestPath - frameName) {
    out /= std::string(std::min<size_t>(200, kLongestPath - frameName - out.string().size() - 1), 'd');
  }
  ASSERT_EQ(OutputPath(out.string(), 1).size(), kLongestPath);
  const qvx::test::CommandRun run = Run("render -o '" + out.string() + "' --host premiere --gpu software --frames 0-1");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FrameCount(out), 2u);
  ExpectOnlyWholeFrames(out, 1280, 720);
  // A file whose name takes all 255 bytes a name may have gets a short temporary name.
  const fs::path longest = Path("longest") / (std::string(251, 'n') + ".png");
  fs::create_directories(longest.parent_path());
  WritePng(longest.string(), RgbaImage(3, 2));
  EXPECT_EQ(Entries(longest.parent_path()), std::vector<std::string>{longest.filename().string()});
}

// A second render, or ui, into a folder a render is writing to is refused at once, naming the folder
// and the first render's process id; the first goes on and its frames are all its own. The first
// is held still once it holds the folder, so the second surely comes while it renders.
TEST_F(RenderOutputTest, ASecondCommandIntoAFolderInUseIsRefused) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"ae", "render --host premiere --gpu software --frames 20-23"},
               {"premiere", "render --host ae --gpu software --frames 20-23"},
               {"ae", "ui"}};
  int index = 0;
  for (const auto& [first, second] : cases) {
    const fs::path out = Path("shared_" + std::to_string(index++));
    qvx::test::CommandRun refused{};
    std::string holder;
    const int exit = WhileHolding({QVX_HOST_CLI_PATH, "render", "-o", out.string(), "--host", first, "--gpu", "software",
                                   "--frames", "0-11"},
                                  out, [&](pid_t child) {
                                    holder = std::to_string(child);
                                    refused = Run(std::string(second) + " -o '" + out.string() + "'");
                                  });
    EXPECT_EQ(refused.exitCode, 1) << second << ": " << refused.err;
    EXPECT_NE(refused.err.find("quorvex-host: the output folder '" + out.string() +
                               "' is in use by another render (process " + holder + ")"),
              std::string::npos)
        << second << ": " << refused.err;
    EXPECT_EQ(exit, 0) << first;
    EXPECT_EQ(Entries(out), FrameNames(11)) << second;  // none of the second's, and no lock file left
    ExpectOnlyWholeFrames(out, 1280, 720);
  }
}

// A render holding a folder from another pid namespace (a container, where it may be process 1) is
// not named by a number that means another process here.
TEST_F(RenderOutputTest, ARenderInAnotherPidNamespaceIsSaidToBeThere) {
  std::vector<std::string> unshare;
  for (const std::vector<std::string>& candidate :
       {std::vector<std::string>{"unshare", "--pid", "--fork", "--mount-proc"},
        std::vector<std::string>{"unshare", "--map-root-user", "--pid", "--fork", "--mount-proc"}}) {
    std::string probe;
    for (const std::string& word : candidate) probe += word + " ";
    if (std::system((probe + "true > /dev/null 2>&1").c_str()) == 0) {
      unshare = candidate;
      break;
    }
  }
  if (unshare.empty()) GTEST_SKIP() << "this machine lets the test make no pid namespace (unshare -pf, unshare -rpf)";
  const fs::path out = Path("contained");
  std::vector<std::string> line = unshare;
  line.insert(line.end(), {QVX_HOST_CLI_PATH, "render", "-o", out.string(), "--gpu", "software", "--frames", "0-3"});
  qvx::test::CommandRun refused{};
  const int exit = WhileHolding(line, out, [&](pid_t) {
    EXPECT_TRUE(qvx::test::ReadText(out / ".quorvex-host.lock").starts_with("1 ")) << "not process 1 there";
    refused = Run("render -o '" + out.string() + "' --gpu software --frames 0");
  });
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_NE(refused.err.find("quorvex-host: the output folder '" + out.string() + "' is in use by another render ("),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("another pid namespace"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("(process 1)"), std::string::npos) << refused.err;
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(Entries(out), FrameNames(3));
}

// A command that has just taken a folder's lock writes its line into the lock file a moment
// later; until then the file may still hold the line of a render that was killed. A command
// refused meanwhile names the live holder, never the dead one. The holder here is this test,
// which writes its line once the refused command has the lock file open.
TEST_F(RenderOutputTest, ARefusalNamesTheLiveHolderNotAKilledRendersLine) {
  const fs::path out = Path("relocked");
  fs::create_directories(out);
  const pid_t dead = fork();  // a process id no process has any more
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  struct stat space {};
  ASSERT_EQ(stat("/proc/self/ns/pid", &space), 0);
  std::string boot;
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
  const auto holderLine = [&](pid_t process) {
    return std::to_string(process) + " " + std::to_string(space.st_ino) + " " + boot + " here render\n";
  };
  const fs::path lockFile = out / ".quorvex-host.lock";
  WriteBytes(lockFile, holderLine(dead));
  const int lock = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0) << std::strerror(errno);
  ASSERT_EQ(flock(lock, LOCK_EX), 0) << std::strerror(errno);

  const std::string err = Path("relocked_err.txt").string();
  const pid_t child = StartHost({"render", "-o", out.string(), "--gpu", "software", "--frames", "0"},
                                [&err](posix_spawn_file_actions_t& files) {
                                  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
                                  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(),
                                                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                });
  ASSERT_GT(child, 0);
  const auto opened = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
      if (fs::read_symlink(entry.path(), error) == lockFile) return true;
    }
    return false;
  };
  const fs::path standardInput = "/proc/" + std::to_string(child) + "/fd/0";  // gone once the child has ended
  EXPECT_TRUE(WaitUntil([&] { return opened() || !fs::exists(standardInput); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it has found the lock taken by now
  const std::string mine = holderLine(getpid());
  ASSERT_EQ(ftruncate(lock, 0), 0);
  ASSERT_EQ(pwrite(lock, mine.data(), mine.size(), 0), static_cast<ssize_t>(mine.size()));
  EXPECT_EQ(WaitForExit(child), 1);
  close(lock);
  const std::string said = qvx::test::ReadText(err);
  EXPECT_NE(said.find("is in use by another render (process " + std::to_string(getpid()) + ")"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("process " + std::to_string(dead)), std::string::npos) << said;
}

// A lock file that is no regular file is refused, named with what it is, and left as it was: the
// render deletes nothing it did not make, and never waits on a FIFO.
TEST_F(RenderOutputTest, ALockFileThatIsNoFileIsNamedAndKept) {
  const struct {
    const char* folder;
    const char* what;
    fs::file_type type;
  } cases[] = {{"linked", "is a symbolic link", fs::file_type::symlink},
               {"fifo", "is a FIFO", fs::file_type::fifo},
               {"folder", "is a folder", fs::file_type::directory},
               {"socket", "is a socket", fs::file_type::socket},
               // another name of a file of the user's, which writing the holder would overwrite
               {"hardlinked", "has other names (hard links)", fs::file_type::regular}};
  for (const auto& [folder, what, type] : cases) fs::create_directories(Path(folder));
  fs::create_symlink(Path("elsewhere"), Path("linked/.quorvex-host.lock"));
  const std::string notes = "the user's notes\n";
  WriteBytes(Path("notes.txt"), notes);
  fs::create_hard_link(Path("notes.txt"), Path("hardlinked/.quorvex-host.lock"));
  ASSERT_EQ(mkfifo(Path("fifo/.quorvex-host.lock").c_str(), 0644), 0) << std::strerror(errno);
  fs::create_directories(Path("folder/.quorvex-host.lock"));
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket/.quorvex-host.lock").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  for (const auto& [folder, what, type] : cases) {
    const std::string out = Path(folder).string();
    const qvx::test::CommandRun run = Run("render -o '" + out + "' --gpu software --frames 0");
    EXPECT_EQ(run.exitCode, 1) << folder << ": " << run.err;
    EXPECT_NE(run.err.find("quorvex-host: cannot lock the output folder '" + out + "': its lock file '" + out +
                           "/.quorvex-host.lock' " + what),
              std::string::npos)
        << run.err;
    EXPECT_EQ(fs::symlink_status(Path(folder) / ".quorvex-host.lock").type(), type) << folder;
    EXPECT_EQ(Entries(Path(folder)), std::vector<std::string>{".quorvex-host.lock"}) << folder;
  }
  EXPECT_EQ(qvx::test::ReadText(Path("notes.txt").string()), notes);
  close(listening);
}

// Another user's lock file, which this user can open only for reading, still shows whether a
// render holds it: a live render of theirs is refused by its process id, so the two never mix
// their frames; one that no render holds is replaced where the folder lets this user remove it,
// and named, with why it cannot be used, where it does not. Run as another user when this is
// root, for whom every file opens.
TEST_F(RenderOutputTest, ALockFileOfAnotherUserIsTestedForALiveRender) {
  if (geteuid() != 0) GTEST_SKIP() << "the test runs as a user who cannot start a process as another user (not root)";
  const std::string theirs = "setpriv --reuid=65534 --regid=65534 --clear-groups '" + std::string(QVX_HOST_CLI_PATH) + "'";
  const auto render = [&](const fs::path& out, const std::string& frames) {
    return qvx::test::RunCommand("/bin/sh", "-c \"" + theirs + " render -o '" + out.string() +
                                 "' --gpu software --frames " + frames + "\"", env_.Root());
  };
  const auto shared = [&](const char* name, fs::perms perms) {
    fs::create_directories(Path(name));
    fs::permissions(Path(name), perms);
    return Path(name);
  };
  // The other user must reach the build and this folder (a build under a private home cannot).
  const qvx::test::CommandRun probe = render(shared("open", fs::perms::all), "0");
  if (probe.exitCode != 0) GTEST_SKIP() << "another user cannot render from this build here: " << probe.err;

  const fs::path live = shared("live", fs::perms::all);
  qvx::test::CommandRun refused{};
  std::string holder;
  const int exit = WhileHolding({QVX_HOST_CLI_PATH, "render", "-o", live.string(), "--gpu", "software", "--frames", "0-3"},
                                live, [&](pid_t child) {
                                  holder = std::to_string(child);
                                  refused = render(live, "4-5");
                                });
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_NE(refused.err.find("quorvex-host: the output folder '" + live.string() +
                             "' is in use by another render (process " + holder + ")"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("removed"), std::string::npos) << refused.err;
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(Entries(live), FrameNames(3));

  const struct {
    const char* folder;
    fs::perms folderPerms;
    fs::perms lockPerms;
    const char* what;  // empty: replaced, the render goes on
  } left[] = {
      {"replaced", fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ""},
      {"unreadable", fs::perms::all, fs::perms::owner_read | fs::perms::owner_write, "cannot be opened: Permission denied"},
      {"sticky", fs::perms::all | fs::perms::sticky_bit, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       "is held by no render, but this user can neither write it nor remove it: Operation not permitted"},
  };
  for (const auto& [folder, folderPerms, lockPerms, what] : left) {
    const fs::path out = shared(folder, folderPerms);
    WriteBytes(out / ".quorvex-host.lock", "4194303 1 - elsewhere render\n");
    fs::permissions(out / ".quorvex-host.lock", lockPerms);
    const qvx::test::CommandRun run = render(out, "0");
    if (*what == 0) {
      EXPECT_EQ(run.exitCode, 0) << folder << ": " << run.err;
      EXPECT_EQ(Entries(out), FrameNames(0)) << folder;
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << folder << ": " << run.err;
    EXPECT_NE(run.err.find("quorvex-host: cannot lock the output folder '" + out.string() + "': its lock file '" +
                           out.string() + "/.quorvex-host.lock' " + what),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Entries(out), std::vector<std::string>{".quorvex-host.lock"}) << folder;
  }
}

// A second stop signal ends the process at once with the signal's exit code, after removing the
// temporary files still being written; a file whose writing is over is left alone. Sent by the
// process to itself, the second once the first is taken, so the two are never merged into one.
TEST(StopSignalsDeathTest, ASecondSignalRemovesTheTemporaryFilesAndEndsAtOnce) {
  const TemporaryEnvironment env;
  const fs::path writing = env.Root() / ".frame_0001.png.partial";
  const fs::path written = env.Root() / ".frame_0000.png.partial";
  WriteBytes(writing, "half a frame");
  WriteBytes(written, "renamed meanwhile");
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_DFL);  // a signal ignored at the start would stay ignored
        const StopSignalScope scope;
        { const TemporaryFileRecord over(AT_FDCWD, written.c_str()); }
        const TemporaryFileRecord record(AT_FDCWD, writing.c_str());
        kill(getpid(), SIGINT);  // the first only asks to stop
        if (!WaitUntil([] { return StopRequested() == SIGINT; })) _exit(1);
        kill(getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(15));
        _exit(2);
      },
      testing::ExitedWithCode(128 + SIGINT), "");
  EXPECT_FALSE(fs::exists(writing));
  EXPECT_TRUE(fs::exists(written));
}

TEST_F(RenderOutputTest, TheInputFolderIsNeverTheOutput) {
  fs::create_directories(Path("in"));
  for (int frame = 0; frame < 2; ++frame) WriteBytes(Path("in/f" + std::to_string(frame) + ".png"), SolidRgbaPng(8, 8, 9, 9, 9, 255));
  fs::create_directory_symlink(Path("in"), Path("link"));
  fs::create_directories(Path("other"));
  fs::create_symlink(Path("in/f0.png"), Path("other/frame_0000.png"));
  const std::string root = env_.Root().string();
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {root + "/in", root + "/in"},       {root + "/in", root + "/in/"},      {root + "/in", root + "/./in"},
      {root + "/in", root + "/in/."},     {root + "/in", root + "/link"},     {root + "/in", root + "/other/../in"},
      {root + "/in/f%d.png", root + "/in"}, {root + "/link/f%d.png", root + "/in//"},
      {root + "/in", root + "/other"},  // its frame_0000.png is the input's f0.png
  };
  for (const auto& refused : cases) {
    const qvx::test::CommandRun run = Run("render '" + refused.input + "' -o '" + refused.output + "' --gpu software");
    EXPECT_EQ(run.exitCode, 2) << refused.output;
    EXPECT_NE(run.err.find("so the input is never overwritten"), std::string::npos) << refused.output << run.err;
  }
  EXPECT_EQ(Entries(Path("in")), (std::vector<std::string>{"f0.png", "f1.png"}));
  EXPECT_EQ(ReadPng(Path("in/f1.png").string()).pixels[0], 9);
}

}  // namespace
}  // namespace qvx::host::test
