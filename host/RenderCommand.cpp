// quorvex-host render: every frame of a clip through the effect, written as PNG files.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "host/CliCommands.h"
#include "host/ControlEditing.h"
#include "host/ErrorNames.h"
#include "host/ProgressBar.h"
#include "host/Registration.h"
#include "host/RenderOptions.h"

namespace qvx::host {

namespace {
using Clock = std::chrono::steady_clock;

// Shows each text the effect leaves in return_msg once, as the host's message to the user.
class MessageRelay {
 public:
  MessageRelay(const EffectHost& host, std::ostream& err) : host_(host), err_(err) {}
  // seen_ moves past each message of the host once, and shown_ drops texts already printed, so a
  // repeated warning appears only once.
  void ShowNew(ProgressBar* bar) {
    const auto& messages = host_.Messages();
    for (; seen_ < messages.size(); ++seen_) {
      if (!shown_.insert(messages[seen_].text).second) continue;
      // Ends the bar's line first so the message is not drawn over it; the next Show starts a
      // fresh bar line.
      if (bar) bar->Finish();
      err_ << "Quorvex: " << messages[seen_].text << '\n';
    }
  }

 private:
  const EffectHost& host_;
  std::ostream& err_;
  size_t seen_ = 0;
  std::set<std::string> shown_;
};

std::unique_ptr<FrameClip> OpenClip(const RenderOptions& options) {
  // Without an INPUT the render uses the synthetic clip.
  return options.input ? OpenPngClip(*options.input) : MakeSyntheticClip();
}

// Premiere Pro hands the effect frames in a format it declared; After Effects defaults to 8 bits.
PixelDepth ChooseDepth(const RenderOptions& options, const EffectHost& host) {
  // --depth wins; otherwise Premiere takes the first supported format that DepthOfPremiereFormat
  // recognises, and every other case falls back to 8 bits.
  if (options.depth) return *options.depth;
  if (host.State().app == HostApp::Premiere) {
    for (A_long format : host.State().supportedPixelFormats) {
      if (const auto depth = DepthOfPremiereFormat(format)) return *depth;
    }
  }
  return PixelDepth::Eight;
}

std::string OutputPath(const std::string& folder, int frame) {
  char name[32];
  // At least four digits: frame 12 becomes frame_0012.png, and larger numbers simply widen.
  std::snprintf(name, sizeof name, "frame_%04d.png", frame);
  return (std::filesystem::path(folder) / name).string();
}

// Prints the error and runs the effect's global set-down only when it holds global data; always
// returns kExitFailure.
int Fail(std::ostream& err, EffectHost* host, const std::string& text) {
  err << "quorvex-host: " << text << '\n';
  if (host && host->GlobalData()) host->GlobalSetdown();
  return kExitFailure;
}

// Global and parameter set-up, then the user's preset and control values.
std::optional<std::string> PrepareEffect(EffectHost& host, const RenderOptions& options) {
  // The order matters: the preset is chosen before the --set values are applied, so the user's
  // assignments override the preset's values.
  if (const PF_Err err = host.GlobalSetup()) return CommandFailure(PF_Cmd_GLOBAL_SETUP, err);
  if (const PF_Err err = host.ParamsSetup()) return CommandFailure(PF_Cmd_PARAMS_SETUP, err);
  if (options.preset) {
    if (const PF_Err err = ChoosePreset(host, *options.preset)) {
      return CommandFailure(PF_Cmd_USER_CHANGED_PARAM, err) + " choosing preset '" + *options.preset + "'";
    }
  }
  for (const std::string& assignment : options.assignments) SetControl(host.State().parameters, assignment);
  return std::nullopt;
}

struct RenderTally {
  int frames = 0;
};

std::optional<std::string> RenderFrames(FrameRenderer& renderer, const FrameClip& clip, FrameRange range,
                                        const std::string& folder, MessageRelay& relay, std::ostream& err,
                                        RenderTally& tally) {
  // The total is the number of frames in the inclusive range.
  ProgressBar bar(err, range.last - range.first + 1);
  bar.Show(0);
  for (int frame = range.first; frame <= range.last; ++frame) {
    RgbaImage result;
    const PF_Err code = renderer.RenderFrame(clip, frame, result);
    // Messages are relayed after every frame, including a failing one, before the error is
    // returned.
    relay.ShowNew(&bar);
    if (code) {
      bar.Finish();
      return CommandFailure(PF_Cmd_RENDER, code) + " at frame " + std::to_string(frame);
    }
    // A frame is written only after it renders successfully; a FrameError from writing propagates
    // to RunRender.
    WritePng(OutputPath(folder, frame), result);
    ++tally.frames;
    bar.Show(tally.frames);
  }
  bar.Finish();
  return std::nullopt;
}

void PrintSummary(std::ostream& out, const RenderTally& tally, Clock::duration total, const FrameRenderer& renderer) {
  using Milliseconds = std::chrono::duration<double, std::milli>;
  // The time per frame counts only the time inside the effect; with zero frames it is 0.
  const double perFrame = tally.frames ? Milliseconds(renderer.EffectTime()).count() / tally.frames : 0.0;
  char text[160];
  std::snprintf(text, sizeof text, "%d frames, %.1f ms per frame, %.2f s in all, device: ", tally.frames, perFrame,
                Milliseconds(total).count() / 1000.0);
  out << text << renderer.DeviceName() << '\n';
}
}  // namespace

int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto started = Clock::now();
  // A UsageError from the options leaves RunRender uncaught, since no plugin has been loaded yet.
  const RenderOptions options = ReadRenderOptions(args);
  std::unique_ptr<FrameClip> clip;
  try {
    clip = OpenClip(options);
    // The clip is opened and the output folder is made before the plugin is registered, so a bad
    // input or folder fails before the effect runs.
    std::filesystem::create_directories(options.outputFolder);
  } catch (const std::exception& error) {
    return Fail(err, nullptr, error.what());
  }
  const FrameRange range = ResolveFrames(options.frames, clip->FrameCount());

  const PluginLibrary plugin(options.common.pluginPath);
  const RegistrationResult registration = RegisterPlugin(plugin);
  // No set-down here because global set-up has not run yet.
  if (registration.result) return Fail(err, nullptr, "registration failed: " + ErrorName(registration.result));
  EffectHost host(plugin, options.common.app);
  MessageRelay relay(host, err);
  std::optional<std::string> prepared;
  try {
    prepared = PrepareEffect(host, options);
  } catch (const UsageError&) {
    host.GlobalSetdown();  // a preset or control the effect does not have: still end cleanly
    throw;
  }
  // Messages from set-up are shown even when set-up failed.
  relay.ShowNew(nullptr);
  if (prepared) return Fail(err, &host, *prepared);

  const auto renderer = MakeSoftwareRenderer(host, ChooseDepth(options, host));
  RenderTally tally;
  try {
    if (const auto failed = RenderFrames(*renderer, *clip, range, options.outputFolder, relay, err, tally)) {
      return Fail(err, &host, *failed);
    }
  } catch (const FrameError& error) {
    // Ends the bar's line, which a throw out of RenderFrames leaves open.
    err << '\n';
    return Fail(err, &host, error.what());
  }
  // Set-down runs before the summary; if it fails, the summary is still printed, and the failure
  // is reported with a null host so set-down is not attempted twice.
  const PF_Err setdown = host.GlobalSetdown();
  PrintSummary(out, tally, Clock::now() - started, *renderer);
  if (setdown) return Fail(err, nullptr, CommandFailure(PF_Cmd_GLOBAL_SETDOWN, setdown));
  return kExitOk;
}

}  // namespace qvx::host
