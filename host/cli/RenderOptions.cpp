/*
 * Turns the arguments of the render command into a RenderOptions and rejects any bad or
 * conflicting value with a UsageError. ReadRenderOptions parses the list against
 * RenderOptionSpecs, then converts and checks each option in turn. The GPU is settled first
 * because it picks the plugin build given to ReadCommonOptions, and it decides whether --half and
 * --depth are allowed. The frame range is only checked for form here; ResolveFrames checks it
 * against the clip's length once that length is known.
 */
#include "host/cli/RenderOptions.h"

#include <charconv>
#include <tuple>
#include <utility>

namespace qvx::host {

namespace {
// Extends the common specs with the render command's own. --set is later read with Values, so it
// may be given more than once. --half is read only by whether it appears.
std::vector<OptionSpec> RenderOptionSpecs() {
  std::vector<OptionSpec> specs = CommonOptionSpecs();
  specs.push_back({"--output", "-o", false});
  specs.push_back({"--gpu", "", false});
  specs.push_back({"--preset", "", false});
  specs.push_back({"--set", "", true});
  specs.push_back({"--frames", "", false});
  specs.push_back({"--depth", "", false});
  specs.push_back({"--threads", "", false});
  specs.push_back({"--downsample", "", false});
  specs.push_back({"--comp", "", false});
  specs.push_back({"--origin", "", false});
  specs.push_back({"--half", "", false, true});
  return specs;
}

// The match is exact and case-sensitive, so "OpenCL" is rejected.
GpuChoice ParseGpu(const std::string& text) {
  if (text == "software") return GpuChoice::Software;
  if (text == "opencl") return GpuChoice::OpenCL;
  if (text == "metal") return GpuChoice::Metal;
  if (text == "cuda") return GpuChoice::Cuda;
  throw UsageError("--gpu must be opencl, metal, cuda or software, not '" + text + "'");
}

// A whole number within [minimum, maximum].
int ParseCount(const std::string& option, const std::string& text, int minimum, int maximum) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars refuses leading spaces and a '+', and it reports values that overflow int as an
  // error. The stop check rejects trailing text such as "4x". For example, "0" fails when the
  // minimum is 1, while "16" passes with a maximum of 16.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < minimum || value > maximum) {
    throw UsageError(option + " takes a whole number from " + std::to_string(minimum) + " to " +
                     std::to_string(maximum) + ", not '" + text + "'");
  }
  return value;
}

// "AxB" (comp, separator 'x') or "A,B" (origin, separator ','), each part within its range.
std::pair<int, int> ParsePair(const std::string& option, const std::string& text, char separator, int minimum) {
  // The text splits at the first separator, so "1920x1080x2" leaves "1080x2" as the second part,
  // which ParseCount then rejects. "1920x1080" gives {1920, 1080}. Each part is capped at kLimit.
  const size_t split = text.find(separator);
  if (split == std::string::npos) {
    throw UsageError(option + " takes two numbers separated by '" + std::string(1, separator) + "', not '" + text + "'");
  }
  constexpr int kLimit = 16384;
  return {ParseCount(option, text.substr(0, split), minimum, kLimit),
          ParseCount(option, text.substr(split + 1), minimum, kLimit)};
}

void ReadPlacement(const ParsedArguments& parsed, LayerPlacement& placement) {
  // A field changes only when its option is given; otherwise the placement keeps its defaults.
  // Comp parts must be at least 1, but origin parts may be 0, so "0,0" is valid.
  if (const auto factor = parsed.Value("--downsample")) placement.downsample = ParseCount("--downsample", *factor, 1, 16);
  if (const auto comp = parsed.Value("--comp")) {
    std::tie(placement.compWidth, placement.compHeight) = ParsePair("--comp", *comp, 'x', 1);
  }
  if (const auto origin = parsed.Value("--origin")) {
    std::tie(placement.originX, placement.originY) = ParsePair("--origin", *origin, ',', 0);
  }
}

// `whole` is the full --frames text, so the error shows what the user typed rather than one half
// of it.
int ParseFrameNumber(const std::string& text, const std::string& whole) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 0) {
    throw UsageError("--frames takes FIRST-LAST or one frame number, not '" + whole + "'");
  }
  return value;
}

FrameRange ParseFrames(const std::string& text) {
  // Splits at the first dash, so "-3" becomes "" and "3", and the empty half is rejected. "10-20"
  // gives {10, 20}, "7" gives {7, 7}, and "20-10" is refused below.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    const int frame = ParseFrameNumber(text, text);
    return {frame, frame};
  }
  const FrameRange range{ParseFrameNumber(text.substr(0, dash), text), ParseFrameNumber(text.substr(dash + 1), text)};
  if (range.last < range.first) throw UsageError("--frames " + text + " ends before it starts");
  return range;
}

// Only Metal maps to the Mac build; software, OpenCL and CUDA all map to Win.
PluginBuild BuildFor(GpuChoice gpu) { return gpu == GpuChoice::Metal ? PluginBuild::Mac : PluginBuild::Win; }
}  // namespace

RenderOptions ReadRenderOptions(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args, RenderOptionSpecs());
  RenderOptions options;
  if (parsed.Positional().size() > 1) throw UsageError("render takes one INPUT at most");
  if (!parsed.Positional().empty()) options.input = parsed.Positional()[0];
  const auto output = parsed.Value("--output");
  // An empty value such as -o "" is refused as well as a missing one.
  if (!output || output->empty()) throw UsageError("render needs -o OUT, the folder for the frames");
  options.outputFolder = *output;
  const auto gpu = parsed.Value("--gpu");
  // Without --gpu the header's default, OpenCL, stays in place.
  if (gpu) options.gpu = ParseGpu(*gpu);
  // Must come after the GPU is known, because the GPU chooses the build.
  options.common = ReadCommonOptions(parsed, BuildFor(options.gpu));
  options.half = parsed.Value("--half").has_value();
  // Depends on common.app, so it can only run after ReadCommonOptions.
  if (options.half && (options.common.app != HostApp::Premiere || options.gpu == GpuChoice::Software)) {
    throw UsageError("--half needs --host premiere and a GPU");
  }
  // Without the option, one frame is rendered at a time.
  if (const auto threads = parsed.Value("--threads")) options.threads = ParseCount("--threads", *threads, 1, 64);
  ReadPlacement(parsed, options.placement);
  // Premiere Pro plays a clip centred in the sequence, and its GPU filter reads no origin: a
  // composition size (the sequence's) and a downsampling (a reduced playback resolution) it can
  // render, a place for the layer it cannot.
  if (options.common.app == HostApp::Premiere && parsed.Value("--origin")) {
    throw UsageError("--origin cannot be used with --host premiere: Premiere Pro centres every frame in the render");
  }
  options.preset = parsed.Value("--preset");
  options.assignments = parsed.Values("--set");
  // Whether the last frame exists in the clip is left to ResolveFrames.
  if (const auto frames = parsed.Value("--frames")) options.frames = ParseFrames(*frames);
  if (const auto depth = parsed.Value("--depth")) {
    options.depth = ParsePixelDepth(*depth);
    // ParsePixelDepth returns an empty optional for any other text.
    if (!options.depth) throw UsageError("--depth must be 8, 16 or 32, not '" + *depth + "'");
    // Only host worlds in software have a depth to choose; a GPU render's frames are float.
    if (options.gpu != GpuChoice::Software) throw UsageError("--depth needs --gpu software: GPU frames are float");
  }
  return options;
}

// With nothing asked, the whole clip is used; 48 frames give {0, 47}. Only the end needs checking,
// because ParseFrameNumber already refused negative numbers. For example, with 48 frames "40-48"
// is refused, since the last index is 47.
FrameRange ResolveFrames(const std::optional<FrameRange>& asked, int frameCount) {
  if (!asked) return {0, frameCount - 1};
  if (asked->last >= frameCount) {
    throw UsageError("--frames reaches frame " + std::to_string(asked->last) + ", but the clip has " +
                     std::to_string(frameCount) + " frames (0 to " + std::to_string(frameCount - 1) + ")");
  }
  return *asked;
}

}  // namespace qvx::host
