// Whole output frames as the After Effects style host renders them (smart pre-render, GPU smart
// render, wait for the device), 1920 × 1080, default settings, frames 10 to 19 of the built-in clip
// so every window is full. Counters:
//   ms_per_frame      pre-render start to the output ready on the device (download excluded)
//   checkout_ms       of that, the host serving checkouts (converting and uploading frames)
//   pass_ms, pass_MPps  one main-kernel pass: the frame time less the checkouts, differenced
//                     between "Frames" 10 and 3 and divided by the 7 extra passes (software: the
//                     one CPU pass of the fallback)
//   outside_kernels   share of a frame's time not spent in its 10 kernel passes
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/ControlEditing.h"
#include "host/SmartRenderer.h"

namespace qvx::host {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFirstFrame = 10;
constexpr int kFrames = 10;

enum class Target { OpenCL, Metal, Software };

struct FrameTimes {
  double frameMs = 0;
  double checkoutMs = 0;
};

const FrameClip& Clip() {
  static const auto clip = MakeSyntheticClip(kWidth, kHeight, kFirstFrame + kFrames);
  return *clip;
}

// Logs go to a folder of the bench's own, not the user's.
void UseScratchFolders() {
  static const bool done = [] {
    const auto root = std::filesystem::temp_directory_path() / "qvx-aehost-bench";
    std::filesystem::create_directories(root);
    setenv("HOME", root.c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    return true;
  }();
  (void)done;
}

// Renders the frames twice (the first time fills the host's frame cache) and times the second.
FrameTimes Render(Target target, int windowFrames) {
  UseScratchFolders();
  PluginLibrary plugin(target == Target::Metal ? QVX_MAC_PLUGIN_PATH : QVX_WIN_PLUGIN_PATH);
  EffectHost host(plugin, HostApp::AfterEffects);
  if (host.GlobalSetup() || host.ParamsSetup()) throw std::runtime_error("effect set-up failed");
  SetControl(host.State().parameters, "Frames=" + std::to_string(windowFrames));
  std::optional<A_u_long> device;
  if (target != Target::Software) {
    device = host.State().gpuDevices.Add(target == Target::OpenCL ? OpenOpenClDevice() : OpenMetalDevice());
    if (host.GpuDeviceSetup(*device)) throw std::runtime_error("GPU device set-up failed");
  }
  FrameTimes times;
  for (int pass = 0; pass < 2; ++pass) {
    SmartRenderer renderer(host, Clip(), SmartRenderSettings{device, PixelDepth::Eight, {}});
    for (int frame = kFirstFrame; frame < kFirstFrame + kFrames; ++frame) {
      RgbaImage result;
      if (renderer.RenderFrame(Clip(), frame, result)) throw std::runtime_error("render failed");
    }
    using Milliseconds = std::chrono::duration<double, std::milli>;
    times.frameMs = Milliseconds(renderer.EffectTime()).count() / kFrames;
    times.checkoutMs = double(renderer.Counts().checkoutNanoseconds.load()) / 1e6 / kFrames;
  }
  if (device) host.GpuDeviceSetdown(*device);
  host.GlobalSetdown();
  return times;
}

void BM_OutputFrame(benchmark::State& state, Target target) {
  FrameTimes full, short_;
  for (auto _ : state) {
    full = Render(target, 10);
    if (target != Target::Software) short_ = Render(target, 3);
  }
  const double passMs = target == Target::Software
                            ? full.frameMs - full.checkoutMs
                            : ((full.frameMs - full.checkoutMs) - (short_.frameMs - short_.checkoutMs)) / 7.0;
  const double passes = target == Target::Software ? 1.0 : 10.0;
  state.counters["ms_per_frame"] = full.frameMs;
  state.counters["checkout_ms"] = full.checkoutMs;
  state.counters["pass_ms"] = passMs;
  state.counters["pass_MPps"] = double(kWidth) * kHeight / 1e6 / (passMs / 1000.0);
  state.counters["outside_kernels"] = 1.0 - passes * passMs / full.frameMs;
}

BENCHMARK_CAPTURE(BM_OutputFrame, OpenCL_PoCL, Target::OpenCL)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OutputFrame, Metal_standin, Target::Metal)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OutputFrame, Software, Target::Software)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvx::host

BENCHMARK_MAIN();
