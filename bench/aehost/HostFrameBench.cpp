// Whole output frames as `quorvex-host render` makes them: 1920 × 1080 PNG footage read from a
// folder (read ahead), smart pre-render and GPU smart render through the After Effects style host,
// the output downloaded and written as PNG files behind the render. The benchmark makes its own
// footage (BenchFootage.h) and prints Markdown tables, each figure the median of the rounds with
// their range; the rounds run every case in turn, so a drift of the machine's speed touches all.
//
//   qvx_aehost_bench [throughput|window|hosts] [--rounds N]
//
// throughput (the default): for each footage and framework (OpenCL on PoCL, the Metal stand-in),
//   output frames 10 to 29 with the default settings ("Frames" 10):
//   wall ms per output frame  from the first frame taken to the last one written, at 1 and 8 threads
//   one pass                  the main kernel's pass: the effect's time per frame (less the host's
//                             checkouts) at "Frames" 10 less that at "Frames" 3, over the 7 passes
//   outside the kernels       share of the 1-thread wall time not spent in the frame's 10 passes
//   outside the effect        share of the 1-thread wall time spent outside the effect's commands
// window: real-looking footage on OpenCL at 1 thread, "Frames" 3 to 50 (output frames 50 to 59):
//   the effect's ms per output frame against a straight line fitted through them, and the peak
//   memory (maximum resident set) of `quorvex-host render` at "Frames" 10 and 50.
// hosts: real-looking footage on OpenCL, "Frames" 10, output frames 10 to 29, through the After
//   Effects host (smart render) and the Premiere Pro host (the GPU filter): wall ms per output
//   frame at 1 and 8 threads, and the peak memory of `quorvex-host render --host ae|premiere`.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFootage.h"
#include "host/ae/SmartRenderer.h"
#include "host/cli/ControlEditing.h"
#include "host/cli/RenderProgress.h"
#include "host/premiere/PremiereRenderer.h"

extern char** environ;

namespace qvx::host::bench {
namespace {

namespace fs = std::filesystem;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const fs::path& Root() {
  static const fs::path root = [] {
    const fs::path folder = fs::temp_directory_path() / "qvx-aehost-bench";
    fs::create_directories(folder / "home");
    // The effect's logs go to a folder of the benchmark's own, not the user's.
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("TMPDIR", (folder / "home").c_str(), 1);
    return folder;
  }();
  return root;
}

enum class Framework { OpenCL, Metal };
const char* FrameworkName(Framework framework) { return framework == Framework::OpenCL ? "OpenCL (PoCL)" : "Metal stand-in"; }

// The effect set up on one framework's device, kept for every run on it: the After Effects host
// sets the device up for the effect; the Premiere Pro host's GPU filter builds its own kernels.
class Rig {
 public:
  explicit Rig(Framework framework, HostApp app = HostApp::AfterEffects)
      : plugin_(framework == Framework::Metal ? QVX_MAC_PLUGIN_PATH : QVX_WIN_PLUGIN_PATH), host_(plugin_, app) {
    if (host_.GlobalSetup() || host_.ParamsSetup()) throw std::runtime_error("effect set-up failed");
    device_ = host_.State().gpuDevices.Add(framework == Framework::OpenCL ? OpenOpenClDevice() : OpenMetalDevice());
    if (app == HostApp::AfterEffects && host_.GpuDeviceSetup(device_)) throw std::runtime_error("GPU device set-up failed");
  }
  ~Rig() {
    if (host_.State().app == HostApp::AfterEffects) host_.GpuDeviceSetdown(device_);
    host_.GlobalSetdown();
  }
  EffectHost& Host() { return host_; }
  A_u_long Device() const { return device_; }

 private:
  PluginLibrary plugin_;
  EffectHost host_;
  A_u_long device_ = 0;
};

struct RunTimes {
  double wallMs = 0;      // per output frame
  double effectMs = 0;    // per output frame, inside the effect's commands (1 thread only)
  double checkoutMs = 0;  // of that, the host serving checkouts
};

RunTimes Render(Rig& rig, const std::string& footage, int windowFrames, int threads, FrameRange range) {
  SetControl(rig.Host().State().parameters, "Frames=" + std::to_string(windowFrames));
  const auto clip = OpenPngClip(footage);
  const fs::path output = Root() / "out";
  fs::remove_all(output);
  fs::create_directories(output);
  SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{rig.Device(), PixelDepth::Eight, {}},
                         RenderPlan{threads, range});
  std::ostringstream messages;
  MessageRelay relay(rig.Host(), messages);
  const RenderOutcome outcome = RenderFrames(FrameJob{renderer, *clip, range, output.string(), threads}, relay, messages);
  if (outcome.failure) throw std::runtime_error("render failed: " + *outcome.failure);
  const double frames = range.last - range.first + 1;
  return {Milliseconds(outcome.wallTime).count() / frames, Milliseconds(renderer.EffectTime()).count() / frames,
          double(renderer.Counts().checkoutNanoseconds.load()) / 1e6 / frames};
}

// Wall ms per output frame through the Premiere Pro host's GPU filter (32-bit float frames).
double RenderPremiere(Rig& rig, const std::string& footage, int threads, FrameRange range) {
  SetControl(rig.Host().State().parameters, "Frames=10");
  const auto clip = OpenPngClip(footage);
  const fs::path output = Root() / "out";
  fs::remove_all(output);
  fs::create_directories(output);
  const auto renderer = MakePremiereGpuRenderer(rig.Host(), *rig.Host().State().gpuDevices.Device(rig.Device()), false,
                                                *clip, {}, RenderPlan{threads, range});
  std::ostringstream messages;
  MessageRelay relay(rig.Host(), messages);
  const RenderOutcome outcome = RenderFrames(FrameJob{*renderer, *clip, range, output.string(), threads}, relay, messages);
  if (outcome.failure) throw std::runtime_error("render failed: " + *outcome.failure);
  return Milliseconds(outcome.wallTime).count() / (range.last - range.first + 1);
}

// Median and range of one figure over the rounds.
struct Figure {
  std::vector<double> values;
  double Median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return 0;
    return sorted.size() % 2 ? sorted[sorted.size() / 2] : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
  }
  std::string Text(const char* format, double scale = 1.0) const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return "-";
    char text[96];
    const double median = Median();
    const std::string one = std::string(format);
    std::snprintf(text, sizeof text, (one + " [" + one + "–" + one + "]").c_str(), median * scale, sorted.front() * scale,
                  sorted.back() * scale);
    return text;
  }
};

std::string MachineLine() {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof usable, &usable);
  char text[160];
  std::snprintf(text, sizeof text, "%ld cores online, %d usable by this process; load average %.2f %.2f %.2f",
                sysconf(_SC_NPROCESSORS_ONLN), CPU_COUNT(&usable), load[0], load[1], load[2]);
  return text;
}

void Throughput(int rounds) {
  const std::vector<Footage> footages = {Footage::BuiltIn, Footage::RealLooking, Footage::Worst};
  const std::vector<Framework> frameworks = {Framework::OpenCL, Framework::Metal};
  const FrameRange range{10, 29};
  std::map<Footage, std::string> folders;
  for (Footage footage : footages) folders[footage] = FootageFolder(footage, kWidth, kHeight, 30, Root().string());
  std::map<Framework, std::unique_ptr<Rig>> rigs;
  for (Framework framework : frameworks) rigs[framework] = std::make_unique<Rig>(framework);

  struct Row {
    Figure oneThread, eightThreads, pass, outsideKernels, outsideEffect;
  };
  std::map<std::pair<Footage, Framework>, Row> rows;
  const std::string before = MachineLine();
  for (int round = 0; round < rounds; ++round) {
    for (Footage footage : footages) {
      for (Framework framework : frameworks) {
        Rig& rig = *rigs[framework];
        const RunTimes full = Render(rig, folders[footage], 10, 1, range);
        const RunTimes eight = Render(rig, folders[footage], 10, 8, range);
        const RunTimes shortWindow = Render(rig, folders[footage], 3, 1, range);
        const double pass = ((full.effectMs - full.checkoutMs) - (shortWindow.effectMs - shortWindow.checkoutMs)) / 7.0;
        Row& row = rows[{footage, framework}];
        row.oneThread.values.push_back(full.wallMs);
        row.eightThreads.values.push_back(eight.wallMs);
        row.pass.values.push_back(pass);
        row.outsideKernels.values.push_back(1.0 - 10.0 * pass / full.wallMs);
        row.outsideEffect.values.push_back(1.0 - full.effectMs / full.wallMs);
        std::fprintf(stderr, "round %d: %s on %s: %.1f ms, %.1f ms at 8 threads, pass %.2f ms\n", round + 1,
                     FootageName(footage), FrameworkName(framework), full.wallMs, eight.wallMs, pass);
      }
    }
  }
  rigs.clear();  // the effect's set-down lines come before the table
  std::printf("\nbefore: %s\nafter: %s\n", before.c_str(), MachineLine().c_str());
  std::printf("1920 × 1080, default settings (\"Frames\" 10), output frames 10 to 29 written as PNG; median [min–max] of %d rounds\n\n", rounds);
  std::printf("| footage | framework | wall ms per output frame, 1 thread | 8 threads | one main-kernel pass | outside the kernels (1 thread) | outside the effect (1 thread) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (Footage footage : footages) {
    for (Framework framework : frameworks) {
      const Row& row = rows[{footage, framework}];
      std::printf("| %s | %s | %s | %s | %s ms | %s%% | %s%% |\n", FootageName(footage), FrameworkName(framework),
                  row.oneThread.Text("%.0f").c_str(), row.eightThreads.Text("%.0f").c_str(),
                  row.pass.Text("%.1f").c_str(), row.outsideKernels.Text("%.0f", 100).c_str(),
                  row.outsideEffect.Text("%.0f", 100).c_str());
    }
  }
}

// The peak resident memory of a child `quorvex-host` run, in bytes.
long PeakMemory(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("quorvex-host render failed");
  return usage.ru_maxrss * 1024L;
}

void Hosts(int rounds) {
  const FrameRange range{10, 29};
  const std::string footage = FootageFolder(Footage::RealLooking, kWidth, kHeight, 30, Root().string());
  const std::string before = MachineLine();
  struct Row {
    Figure oneThread, eightThreads, memoryOne, memoryEight;
  };
  std::map<HostApp, Row> rows;
  // The memory runs first, as in the window benchmark: a child's peak counts this process's own.
  for (int round = 0; round < rounds; ++round) {
    for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
      for (int threads : {1, 8}) {
        const fs::path output = Root() / "out-memory";
        fs::remove_all(output);
        const double peak = double(PeakMemory({QVX_HOST_CLI_PATH, "render", footage, "-o", output.string(), "--frames",
                                               "10-29", "--set", "Frames=10", "--threads", std::to_string(threads),
                                               "--host", app == HostApp::Premiere ? "premiere" : "ae"}));
        (threads == 1 ? rows[app].memoryOne : rows[app].memoryEight).values.push_back(peak);
      }
    }
  }
  Rig ae(Framework::OpenCL);
  Rig premiere(Framework::OpenCL, HostApp::Premiere);
  for (int round = 0; round < rounds; ++round) {
    for (int threads : {1, 8}) {
      const double aeMs = Render(ae, footage, 10, threads, range).wallMs;
      const double premiereMs = RenderPremiere(premiere, footage, threads, range);
      (threads == 1 ? rows[HostApp::AfterEffects].oneThread : rows[HostApp::AfterEffects].eightThreads).values.push_back(aeMs);
      (threads == 1 ? rows[HostApp::Premiere].oneThread : rows[HostApp::Premiere].eightThreads).values.push_back(premiereMs);
      std::fprintf(stderr, "round %d, %d thread%s: After Effects %.1f ms, Premiere Pro %.1f ms\n", round + 1, threads,
                   threads == 1 ? "" : "s", aeMs, premiereMs);
    }
  }
  std::printf("\nbefore: %s\nafter: %s\n", before.c_str(), MachineLine().c_str());
  std::printf("1920 × 1080 real-looking footage on OpenCL (PoCL), \"Frames\" 10, output frames 10 to 29 written as PNG; "
              "median [min–max] of %d rounds\n\n", rounds);
  std::printf("| host | wall ms per output frame, 1 thread | 8 threads | peak memory, 1 thread | 8 threads |\n");
  std::printf("|---|---|---|---|---|\n");
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    const Row& row = rows[app];
    std::printf("| %s | %s | %s | %s GB | %s GB |\n", app == HostApp::Premiere ? "Premiere Pro (GPU filter)" : "After Effects (smart render)",
                row.oneThread.Text("%.0f").c_str(), row.eightThreads.Text("%.0f").c_str(),
                row.memoryOne.Text("%.2f", 1e-9).c_str(), row.memoryEight.Text("%.2f", 1e-9).c_str());
  }
  const Row& a = rows[HostApp::AfterEffects];
  const Row& p = rows[HostApp::Premiere];
  std::printf("| Premiere Pro / After Effects | %.2f | %.2f | %.2f | %.2f |\n", p.oneThread.Median() / a.oneThread.Median(),
              p.eightThreads.Median() / a.eightThreads.Median(), p.memoryOne.Median() / a.memoryOne.Median(),
              p.memoryEight.Median() / a.memoryEight.Median());
}

void Window(int rounds) {
  const std::vector<int> windows = {3, 10, 20, 30, 40, 50};
  const FrameRange range{50, 59};
  const std::string footage = FootageFolder(Footage::RealLooking, kWidth, kHeight, 60, Root().string());
  const std::string before = MachineLine();
  // The memory runs come first: a started child's peak counts this process's own peak up to the
  // start, which is small only before this process has rendered anything.
  std::map<std::pair<int, int>, Figure> memory;
  for (int round = 0; round < rounds; ++round) {
    for (int window : {10, 50}) {
      for (int threads : {1, 8}) {
        const fs::path output = Root() / "out-memory";
        fs::remove_all(output);
        memory[{window, threads}].values.push_back(double(PeakMemory(
            {QVX_HOST_CLI_PATH, "render", footage, "-o", output.string(), "--frames", "50-59", "--set",
             "Frames=" + std::to_string(window), "--threads", std::to_string(threads)})));
      }
    }
  }
  auto rig = std::make_unique<Rig>(Framework::OpenCL);
  std::map<int, Figure> effect, wall;
  for (int round = 0; round < rounds; ++round) {
    for (int window : windows) {
      const RunTimes times = Render(*rig, footage, window, 1, range);
      effect[window].values.push_back(times.effectMs);
      wall[window].values.push_back(times.wallMs);
      std::fprintf(stderr, "round %d: Frames %d: %.1f ms in the effect, %.1f ms wall\n", round + 1, window, times.effectMs,
                   times.wallMs);
    }
  }
  rig.reset();
  std::printf("\nbefore: %s\nafter: %s\n", before.c_str(), MachineLine().c_str());
  // Least squares through the medians: ms = a + b × Frames.
  std::vector<std::pair<double, double>> points;
  for (int window : windows) {
    std::vector<double> sorted = effect[window].values;
    std::sort(sorted.begin(), sorted.end());
    points.emplace_back(window, sorted[sorted.size() / 2]);
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : points) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = static_cast<double>(points.size());
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  std::printf("1920 × 1080 real-looking footage on OpenCL, 1 thread, output frames 50 to 59; median [min–max] of %d rounds\n", rounds);
  std::printf("straight line: %.1f ms + %.2f ms × Frames\n\n", intercept, slope);
  std::printf("| Frames | in the effect, ms per output frame | the line | measured / line | wall ms per output frame |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const auto& [x, y] : points) {
    const double line = intercept + slope * x;
    std::printf("| %.0f | %s | %.0f | %.2f | %s |\n", x, effect[int(x)].Text("%.0f").c_str(), line, y / line,
                wall[int(x)].Text("%.0f").c_str());
  }
  std::printf("\npeak memory of quorvex-host render (maximum resident set of the process, frames 50 to 59):\n\n");
  std::printf("| Frames | 1 thread | 8 threads |\n|---|---|---|\n");
  for (int window : {10, 50}) {
    std::printf("| %d | %s GB | %s GB |\n", window, memory[{window, 1}].Text("%.2f", 1e-9).c_str(),
                memory[{window, 8}].Text("%.2f", 1e-9).c_str());
  }
}

}  // namespace
}  // namespace qvx::host::bench

int main(int argc, char** argv) {
  std::string mode = "throughput";
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "throughput" || arg == "window" || arg == "hosts") {
      mode = arg;
    } else {
      std::fprintf(stderr, "usage: qvx_aehost_bench [throughput|window|hosts] [--rounds N]\n");
      return 2;
    }
  }
  try {
    if (mode == "window") {
      qvx::host::bench::Window(rounds);
    } else if (mode == "hosts") {
      qvx::host::bench::Hosts(rounds);
    } else {
      qvx::host::bench::Throughput(rounds);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qvx_aehost_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
