// quorvex-host ui: sets the effect up, brings its status to the state asked for by driving it as
// a host would, then sends draw events for the About control and for a composition window and
// saves what the effect drew as PNG files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "host/ae/EffectHost.h"
#include "host/ae/ErrorNames.h"
#include "host/ae/FrameRenderer.h"
#include "host/ae/Registration.h"
#include "host/ae/SmartRenderer.h"
#include "host/cli/CliCommands.h"
#include "host/cli/CliCommon.h"
#include "host/cli/OutputFolder.h"
#include "host/cli/StopSignals.h"
#include "host/drawbot/CustomUi.h"
#include "host/gpu/GpuDevice.h"

namespace qvx::host {

namespace {

enum class UiState { Start, Software, Gpu };
enum class UiGpu { OpenCL, Metal };

struct UiOptions {
  CommonOptions common;
  std::string outputFolder;
  UiState state = UiState::Software;
  UiGpu gpu = UiGpu::OpenCL;
  int windowWidth = 640;
  int windowHeight = 360;
};

constexpr drawbot::Rgba8 kPanelColour{38, 38, 38, 255};
constexpr int kSoftwareRendersForMessage = 2;  // the first one only notes that no GPU is set up
constexpr int kGpuClipFrames = 11;             // the default window of 10 frames plus the current one

UiState ParseState(const std::string& text) {
  if (text == "start") return UiState::Start;
  if (text == "software") return UiState::Software;
  if (text == "gpu") return UiState::Gpu;
  throw UsageError("--state must be start, software or gpu, not '" + text + "'");
}

// The win build sets up OpenCL devices and the mac build Metal ones.
UiGpu ParseGpu(const std::string& text) {
  if (text == "opencl") return UiGpu::OpenCL;
  if (text == "metal") return UiGpu::Metal;
  throw UsageError("--gpu must be opencl or metal, not '" + text + "'");
}

void ParseWindow(const std::string& text, UiOptions& options) {
  int width = 0, height = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &extra) != 2 || width < 16 || height < 16 ||
      width > 8192 || height > 8192) {
    throw UsageError("--window takes WIDTHxHEIGHT between 16 and 8192, not '" + text + "'");
  }
  options.windowWidth = width;
  options.windowHeight = height;
}

UiOptions ReadUiOptions(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = CommonOptionSpecs();
  specs.push_back({"--output", "-o", false});
  specs.push_back({"--state", "", false});
  specs.push_back({"--window", "", false});
  specs.push_back({"--gpu", "", false});
  const ParsedArguments parsed = ParseArguments(args, specs);
  if (!parsed.Positional().empty()) throw UsageError("ui takes no argument '" + parsed.Positional()[0] + "'");
  UiOptions options;
  const auto output = parsed.Value("--output");
  if (!output || output->empty()) throw UsageError("ui needs -o DIR, the folder for the pictures");
  options.outputFolder = *output;
  if (const auto state = parsed.Value("--state")) options.state = ParseState(*state);
  if (const auto window = parsed.Value("--window")) ParseWindow(*window, options);
  if (const auto gpu = parsed.Value("--gpu")) options.gpu = ParseGpu(*gpu);
  options.common = ReadCommonOptions(parsed, options.gpu == UiGpu::Metal ? PluginBuild::Mac : PluginBuild::Win);
  return options;
}

// The About control: the parameter the effect draws itself, at the size it registered.
std::optional<PF_Rect> AboutControlFrame(const ParameterStore& parameters) {
  for (size_t index = 0; index < parameters.Count(); ++index) {
    const PF_ParamDef& def = parameters.At(index).def;
    if (def.param_type == PF_Param_NO_DATA && (def.ui_flags & PF_PUI_CONTROL) && def.ui_width > 0 && def.ui_height > 0) {
      return PF_Rect{0, 0, def.ui_width, def.ui_height};
    }
  }
  return std::nullopt;
}

// Software renders of a small built-in clip; returns the last output, which the window shows.
std::optional<std::string> RenderInSoftware(EffectHost& host, const UiOptions& options, RgbaImage& shown) {
  const auto clip = MakeSyntheticClip(options.windowWidth, options.windowHeight, kSoftwareRendersForMessage);
  const auto renderer = MakeSoftwareRenderer(host, PixelDepth::Eight);
  for (int frame = 0; frame < kSoftwareRendersForMessage; ++frame) {
    if (const PF_Err err = renderer->RenderFrame(*clip, frame, shown)) {
      return CommandFailure(PF_Cmd_RENDER, err) + " at frame " + std::to_string(frame);
    }
  }
  return std::nullopt;
}

// GPU device set-up and one GPU smart render, after which the effect knows its GPU.
std::optional<std::string> RenderOnGpu(EffectHost& host, const UiOptions& options, A_u_long device,
                                       RgbaImage& shown) {
  const std::string name = host.State().gpuDevices.Device(device)->Name();
  if (const PF_Err err = host.GpuDeviceSetup(device)) {
    return CommandFailure(PF_Cmd_GPU_DEVICE_SETUP, err) + " on " + name;
  }
  // A frame late enough in the clip that the effect's window of earlier frames is all there.
  const auto clip = MakeSyntheticClip(options.windowWidth, options.windowHeight, kGpuClipFrames);
  SmartRenderer renderer(host, *clip, SmartRenderSettings{device, PixelDepth::Eight, LayerPlacement{}});
  if (const PF_Err err = renderer.RenderFrame(*clip, kGpuClipFrames - 1, shown)) {
    return CommandFailure(PF_Cmd_SMART_RENDER_GPU, err) + " on " + name;
  }
  return std::nullopt;
}

drawbot::Canvas CanvasShowing(const RgbaImage& picture, int width, int height) {
  drawbot::Canvas canvas(width, height, kPanelColour);
  for (int y = 0; y < std::min(height, picture.height); ++y) {
    for (int x = 0; x < std::min(width, picture.width); ++x) {
      const uint8_t* p = picture.At(x, y);
      canvas.blend(x, y, drawbot::ColourF{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f}, 1.0f);
    }
  }
  return canvas;
}

struct DrawResult {
  PF_Err err = PF_Err_NONE;
  std::vector<std::string> texts;
  int leakedObjects = 0;
  bool suitesBalanced = true;
};

DrawResult SendDraw(EffectHost& host, drawbot::Canvas& canvas, PF_WindowType window, PF_EffectArea area,
                    PF_Rect frame) {
  drawbot::DrawingSession session(canvas);
  drawbot::EventRecord event(&session, window, area, frame);
  DrawResult result;
  const auto suitesBefore = host.State().suites.Outstanding();
  result.err = host.Send(PF_Cmd_EVENT, nullptr, nullptr, &event.extra);
  result.suitesBalanced = host.State().suites.Outstanding() == suitesBefore;
  for (const drawbot::DrawnString& text : session.strings()) result.texts.push_back(text.utf8);
  result.leakedObjects = session.liveObjects();
  return result;
}

std::optional<std::string> SavePicture(std::ostream& out, const drawbot::Canvas& canvas, const std::string& folder,
                                       const char* name, const DrawResult& drawn) {
  if (drawn.err) return CommandFailure(PF_Cmd_EVENT, drawn.err) + " drawing " + name;
  if (drawn.leakedObjects) return std::string(name) + ": the effect did not release " +
                                  std::to_string(drawn.leakedObjects) + " drawing objects";
  if (!drawn.suitesBalanced) return std::string(name) + ": the effect did not release every suite it acquired";
  const std::string path = (std::filesystem::path(folder) / name).string();
  try {
    WritePngFile(path, canvas.width(), canvas.height(), canvas.rgba());
  } catch (const FrameError& error) {
    return error.what();
  }
  out << path << "  " << canvas.width() << "x" << canvas.height();
  for (const std::string& text : drawn.texts) out << "  \"" << text << "\"";
  out << '\n';
  return std::nullopt;
}

// `saved` counts the pictures written; a stop signal ends it after the picture in hand.
std::optional<std::string> DrawAndSave(EffectHost& host, const UiOptions& options, const RgbaImage& shown,
                                       std::ostream& out, int& saved) {
  const auto frame = AboutControlFrame(host.State().parameters);
  if (!frame) return std::string("the effect registered no About control");
  drawbot::Canvas control(frame->right, frame->bottom, kPanelColour);
  const DrawResult about = SendDraw(host, control, PF_Window_EFFECT, PF_EA_CONTROL, *frame);
  if (auto failed = SavePicture(out, control, options.outputFolder, kUiPictureNames[0], about)) return failed;
  ++saved;
  if (StopRequested()) return std::nullopt;

  drawbot::Canvas window = CanvasShowing(shown, options.windowWidth, options.windowHeight);
  const PF_Rect whole{0, 0, options.windowWidth, options.windowHeight};
  const DrawResult overlay = SendDraw(host, window, PF_Window_COMP, PF_EA_NONE, whole);
  auto failed = SavePicture(out, window, options.outputFolder, kUiPictureNames[1], overlay);
  if (!failed) ++saved;
  return failed;
}

int Fail(std::ostream& err, const std::string& text) {
  err << "quorvex-host: " << text << '\n';
  return kExitFailure;
}

std::optional<std::string> Prepare(EffectHost& host, const UiOptions& options, std::optional<A_u_long> device,
                                   RgbaImage& shown) {
  if (const PF_Err err = host.GlobalSetup()) return CommandFailure(PF_Cmd_GLOBAL_SETUP, err);
  if (const PF_Err err = host.ParamsSetup()) return CommandFailure(PF_Cmd_PARAMS_SETUP, err);
  shown = MakeSyntheticClip(options.windowWidth, options.windowHeight, 1)->Frame(0);
  if (options.state == UiState::Software) return RenderInSoftware(host, options, shown);
  if (device) return RenderOnGpu(host, options, *device, shown);
  return std::nullopt;
}

std::unique_ptr<GpuDevice> OpenDevice(const UiOptions& options) {
  if (options.state != UiState::Gpu) return nullptr;
  return options.gpu == UiGpu::Metal ? OpenMetalDevice() : OpenOpenClDevice();
}

// The device is set down before the effect, as hosts do; a device never set up needs nothing.
std::optional<std::string> SetDown(EffectHost& host, std::optional<A_u_long> device) {
  std::optional<std::string> failed;
  if (device && host.State().gpuDevices.GpuData(*device)) {
    if (const PF_Err err = host.GpuDeviceSetdown(*device)) failed = CommandFailure(PF_Cmd_GPU_DEVICE_SETDOWN, err);
  }
  if (host.GlobalData()) {
    const PF_Err err = host.GlobalSetdown();
    if (err && !failed) failed = CommandFailure(PF_Cmd_GLOBAL_SETDOWN, err);
  }
  return failed;
}

}  // namespace

int RunUi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const UiOptions options = ReadUiOptions(args);
  const StopSignalScope stopSignals;  // before any thread starts, so that every thread inherits its block
  std::unique_ptr<GpuDevice> gpuDevice;
  try {
    gpuDevice = OpenDevice(options);
  } catch (const std::exception& error) {
    return Fail(err, error.what());
  }
  const PluginLibrary plugin(options.common.pluginPath);
  const RegistrationResult registration = RegisterPlugin(plugin);
  if (registration.result) return Fail(err, "registration failed: " + ErrorName(registration.result));

  EffectHost host(plugin, options.common.app);
  std::optional<A_u_long> device;
  if (gpuDevice) device = host.State().gpuDevices.Add(std::move(gpuDevice));
  RgbaImage shown;
  std::optional<std::string> failed = Prepare(host, options, device, shown);
  stopSignals.KeepIgnoredSignalsIgnored();  // the GPU runtime is set up by now and may have replaced an ignore
  // The folder is made only once the pictures are ready to be drawn, so a failure before leaves
  // none behind; one that fails after goes again when it holds nothing. It is held as a render
  // holds its folder, so the two never write into one folder at once.
  std::optional<OutputFolder> folder;
  if (!failed) {
    try {
      folder.emplace(options.outputFolder);
      folder->Take("ui", err);
    } catch (const std::exception& error) {
      failed = error.what();
    }
  }
  int saved = 0;
  if (!failed && !StopRequested()) failed = DrawAndSave(host, options, shown, out, saved);
  const std::optional<std::string> setdown = SetDown(host, device);
  if (failed || setdown) {
    if (folder) folder->RemoveIfEmpty();
    return Fail(err, failed ? *failed : *setdown);
  }
  if (const int signal = StopRequested()) {
    const int exit = ReportStopped(err, signal, saved, static_cast<int>(std::size(kUiPictureNames)), "pictures",
                                   options.outputFolder);
    if (folder) folder->RemoveIfEmpty();
    return exit;
  }
  return kExitOk;
}

}  // namespace qvx::host
