// quorvex-host render: every frame of a clip through the effect, written as PNG files. After
// Effects style: a GPU device set up for the effect and smart rendering per frame (or smart
// render in software); Premiere Pro style: software renders.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "host/ae/ErrorNames.h"
#include "host/ae/Registration.h"
#include "host/ae/SmartRenderer.h"
#include "host/cli/CliCommands.h"
#include "host/cli/ControlEditing.h"
#include "host/cli/MemoryEstimate.h"
#include "host/cli/OutputFolder.h"
#include "host/cli/RenderOptions.h"
#include "host/cli/RenderProgress.h"
#include "host/cli/StopSignals.h"
#include "host/premiere/PremiereRenderer.h"

namespace qvx::host {

namespace {
using Clock = std::chrono::steady_clock;

std::unique_ptr<FrameClip> OpenClip(const RenderOptions& options) {
  return options.input ? OpenPngClip(*options.input) : MakeSyntheticClip();
}

// Premiere Pro hands the effect frames in a format it declared; After Effects defaults to 8 bits.
PixelDepth ChooseDepth(const RenderOptions& options, const EffectHost& host) {
  if (options.depth) return *options.depth;
  if (host.State().app == HostApp::Premiere) {
    for (A_long format : host.State().supportedPixelFormats) {
      if (const auto depth = DepthOfPremiereFormat(format)) return *depth;
    }
  }
  return PixelDepth::Eight;
}

// The GPU device the host offers for --gpu; software renders need none.
std::unique_ptr<GpuDevice> OpenDevice(GpuChoice gpu) {
  switch (gpu) {
    case GpuChoice::OpenCL: return OpenOpenClDevice();
    case GpuChoice::Metal: return OpenMetalDevice();
    case GpuChoice::Cuda:
      if (const auto reason = CudaUnavailableReason()) throw GpuError("CUDA cannot run on this machine: " + *reason);
      return OpenCudaDevice();
    case GpuChoice::Software: break;
  }
  return nullptr;
}

// Sets down what was set up, in host order, and says what failed on the way.
class EffectSession {
 public:
  EffectSession(EffectHost& host, std::ostream& err) : host_(host), err_(err) {}
  ~EffectSession() { Close(); }
  EffectSession(const EffectSession&) = delete;
  EffectSession& operator=(const EffectSession&) = delete;

  void DeviceIsSetUp(A_u_long index) { device_ = index; }
  // Returns false when a set-down failed (reported on err).
  bool Close() {
    bool clean = true;
    if (device_) {
      if (const PF_Err err = host_.GpuDeviceSetdown(*device_)) clean = Report(PF_Cmd_GPU_DEVICE_SETDOWN, err);
      device_.reset();
    }
    if (host_.GlobalData()) {
      if (const PF_Err err = host_.GlobalSetdown()) clean = Report(PF_Cmd_GLOBAL_SETDOWN, err);
    }
    return clean;
  }

 private:
  bool Report(PF_Cmd cmd, PF_Err err) {
    err_ << "quorvex-host: " << CommandFailure(cmd, err) << '\n';
    return false;
  }

  EffectHost& host_;
  std::ostream& err_;
  std::optional<A_u_long> device_;
};

int Fail(std::ostream& err, EffectSession* session, const std::string& text) {
  err << "quorvex-host: " << text << '\n';
  if (session) session->Close();
  return kExitFailure;
}

// Global and parameter set-up, then the user's preset and control values.
std::optional<std::string> PrepareEffect(EffectHost& host, const RenderOptions& options) {
  if (const PF_Err err = host.GlobalSetup()) return CommandFailure(PF_Cmd_GLOBAL_SETUP, err);
  if (const PF_Err err = host.ParamsSetup()) return CommandFailure(PF_Cmd_PARAMS_SETUP, err);
  if (options.preset) {
    if (const PF_Err err = ChoosePreset(host, *options.preset)) {
      return CommandFailure(PF_Cmd_USER_CHANGED_PARAM, err) + " choosing preset '" + *options.preset + "'";
    }
  }
  for (const std::string& assignment : options.assignments) {
    if (const PF_Err err = ChangeControl(host, assignment)) {
      return CommandFailure(PF_Cmd_USER_CHANGED_PARAM, err) + " setting '" + assignment + "'";
    }
  }
  return std::nullopt;
}

std::unique_ptr<FrameRenderer> MakeRenderer(EffectHost& host, const FrameClip& clip, const RenderOptions& options,
                                            const FrameRange& range, std::optional<A_u_long> device) {
  const RenderPlan plan{options.threads, range};
  if (options.common.app == HostApp::Premiere) {
    // Premiere Pro's GPU filter gets its own device; there is no After Effects device set-up.
    if (device) {
      return MakePremiereGpuRenderer(host, *host.State().gpuDevices.Device(*device), options.half, clip,
                                     options.placement, plan);
    }
    return MakeSoftwareRenderer(host, ChooseDepth(options, host), options.placement);
  }
  return std::make_unique<SmartRenderer>(host, clip, SmartRenderSettings{device, ChooseDepth(options, host), options.placement},
                                         plan);
}

// The frames of one output frame's window, as the effect's "Frames" control holds it; the
// widest window when the effect has no such control.
int WindowFrames(const ParameterStore& params) {
  constexpr int kWidestWindow = 50;
  const auto index = params.FindByName("Frames");
  if (!index || params.At(*index).def.param_type != PF_Param_FLOAT_SLIDER) return kWidestWindow;
  return std::clamp(static_cast<int>(params.At(*index).def.u.fs_d.value), 1, kWidestWindow);
}

std::vector<std::string> OutputFiles(const std::string& folder, const FrameRange& range) {
  std::vector<std::string> files;
  for (int frame = range.first; frame <= range.last; ++frame) files.push_back(OutputPath(folder, frame));
  return files;
}

void NoteOtherFrames(std::ostream& err, const std::string& folder, const FrameRange& range) {
  const std::vector<std::string> others = FramesOutsideRange(folder, range);
  if (others.empty()) return;
  err << "quorvex-host: note: '" << folder << "' already holds " << others.size() << " frame file"
      << (others.size() == 1 ? "" : "s") << " this render does not replace (" << others.front()
      << (others.size() > 1 ? " to " + others.back() : "") << ")\n";
}

void PrintSummary(std::ostream& out, const RenderOutcome& outcome, int threads, Clock::duration total,
                  const FrameRenderer& renderer) {
  using Seconds = std::chrono::duration<double>;
  const double wall = Seconds(outcome.wallTime).count();
  const double perFrame = outcome.frames ? wall * 1000.0 / outcome.frames : 0.0;
  const double perSecond = wall > 0 ? outcome.frames / wall : 0.0;
  char text[240];
  std::snprintf(text, sizeof text,
                "%d frame%s, %.1f ms per frame, %.2f frames per second (wall clock, %d thread%s), %.2f s in all, "
                "device: ",
                outcome.frames, outcome.frames == 1 ? "" : "s", perFrame, perSecond, threads, threads == 1 ? "" : "s",
                Seconds(total).count());
  out << text << renderer.DeviceName() << '\n';
}

struct Report {
  std::ostream& out;
  std::ostream& err;
  Clock::time_point started;
};

// The frames into the output folder, then what came of it. A render that writes nothing leaves
// no folder it made.
int WriteFrames(const FrameJob& job, bool software, EffectSession& session, MessageRelay& relay, const Report& report,
                std::optional<OutputFolder>& folder) {
  NoteOtherFrames(report.err, job.outputFolder, job.range);
  if (software) {
    report.err << "quorvex-host: --gpu software renders the effect's CPU fallback: every frame comes out dimmed (its "
                  "colours halved), as the effect does by design without a GPU\n";
  }
  const RenderOutcome outcome = RenderFrames(job, relay, report.err);
  if (outcome.failure) {
    folder->RemoveIfEmpty();
    return Fail(report.err, &session, *outcome.failure);
  }
  if (outcome.stoppedBy) {
    const int exit = ReportStopped(report.err, outcome.stoppedBy, outcome.frames, job.range.last - job.range.first + 1,
                                   "frames", job.outputFolder);
    session.Close();
    folder->RemoveIfEmpty();
    return exit;
  }
  const bool closed = session.Close();
  PrintSummary(report.out, outcome, job.threads, Clock::now() - report.started, job.renderer);
  return closed ? kExitOk : kExitFailure;
}
}  // namespace

int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto started = Clock::now();
  const RenderOptions options = ReadRenderOptions(args);
  const StopSignalScope stopSignals;
  std::unique_ptr<FrameClip> clip;
  std::unique_ptr<GpuDevice> device;
  try {
    clip = OpenClip(options);
  } catch (const std::exception& error) {
    return Fail(err, nullptr, error.what());
  }
  const FrameRange range = ResolveFrames(options.frames, clip->FrameCount());
  RefuseOverwritingInput(clip->Files(), options.outputFolder, OutputFiles(options.outputFolder, range));
  // Made and taken before anything costly, so a second render into it is refused at once.
  std::optional<OutputFolder> folder;
  try {
    folder.emplace(options.outputFolder);
    folder->Take("render", err);
  } catch (const std::exception& error) {
    return Fail(err, nullptr, error.what());
  }

  const PluginLibrary plugin(options.common.pluginPath);
  const RegistrationResult registration = RegisterPlugin(plugin);
  if (registration.result) return Fail(err, nullptr, "registration failed: " + ErrorName(registration.result));
  EffectHost host(plugin, options.common.app);
  EffectSession session(host, err);
  MessageRelay relay(host, err);
  const std::optional<std::string> prepared = PrepareEffect(host, options);
  relay.ShowNew(nullptr);
  if (prepared) return Fail(err, &session, *prepared);
  const MemoryEstimate need = EstimateRenderMemory(
      PlanRenderMemory(options, *clip, range, WindowFrames(host.State().parameters), ChooseDepth(options, host)));
  if (const auto refusal = MemoryRefusal(need, MeasureAvailableMemory(), MeasureMappingRooms())) {
    return Fail(err, &session, *refusal);
  }
  // Opened once the render is known to fit: the GPU runtime's threads count against the limits.
  try {
    device = OpenDevice(options.gpu);
  } catch (const std::exception& error) {
    return Fail(err, &session, error.what());
  }

  std::optional<A_u_long> deviceIndex;
  if (device) deviceIndex = host.State().gpuDevices.Add(std::move(device));
  if (deviceIndex && options.common.app != HostApp::Premiere) {
    const std::string name = host.State().gpuDevices.Device(*deviceIndex)->Name();
    if (const PF_Err failed = host.GpuDeviceSetup(*deviceIndex)) {
      relay.ShowNew(nullptr);
      return Fail(err, &session, CommandFailure(PF_Cmd_GPU_DEVICE_SETUP, failed) + " on " + name);
    }
    session.DeviceIsSetUp(*deviceIndex);
  }

  std::unique_ptr<FrameRenderer> renderer;
  try {
    renderer = MakeRenderer(host, *clip, options, range, deviceIndex);
  } catch (const PremiereFilterError& error) {
    relay.ShowNew(nullptr);
    return Fail(err, &session, error.what());
  }
  stopSignals.KeepIgnoredSignalsIgnored();  // the GPU runtime is set up by now and may have replaced an ignore
  const FrameJob job{*renderer, *clip, range, options.outputFolder, options.threads, ::isatty(STDERR_FILENO) != 0};
  return WriteFrames(job, options.gpu == GpuChoice::Software, session, relay, {out, err, started}, folder);
}

}  // namespace qvx::host
