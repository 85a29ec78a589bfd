/*
 * Turns the render command's arguments into RenderOptions, on top of the common options, and
 * checks a requested frame range against the clip. Only the software GPU choice is accepted; the
 * other GPU names are refused, with one message for names this host does not offer yet and another
 * for unknown names. Frame ranges are inclusive and non-negative.
 */
#include "host/RenderOptions.h"

#include <charconv>

namespace qvx::host {

namespace {
// Adds the render-only options to the common ones; --set, read later with Values, is the only one
// added with its last field true.
std::vector<OptionSpec> RenderOptionSpecs() {
  std::vector<OptionSpec> specs = CommonOptionSpecs();
  specs.push_back({"--output", "-o", false});
  specs.push_back({"--gpu", "", false});
  specs.push_back({"--preset", "", false});
  specs.push_back({"--set", "", true});
  specs.push_back({"--frames", "", false});
  specs.push_back({"--depth", "", false});
  return specs;
}

GpuChoice ParseGpu(const std::string& text) {
  if (text == "software") return GpuChoice::Software;
  if (text == "opencl" || text == "metal" || text == "cuda") {
    throw UsageError("--gpu " + text + " is not offered by this host yet; use --gpu software");
  }
  throw UsageError("--gpu must be software, opencl, metal or cuda, not '" + text + "'");
}

int ParseFrameNumber(const std::string& text, const std::string& whole) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Trailing text such as "5x" is refused, and so is a negative number, either written out or left
  // as an empty first part: "-5" splits into "" and "5".
  if (text.empty() || error != std::errc() || stop != end || value < 0) {
    throw UsageError("--frames takes FIRST-LAST or one frame number, not '" + whole + "'");
  }
  return value;
}

FrameRange ParseFrames(const std::string& text) {
  // The text is split at its first dash: "10-20" gives 10 to 20, and "7" gives 7 to 7.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) {
    const int frame = ParseFrameNumber(text, text);
    return {frame, frame};
  }
  const FrameRange range{ParseFrameNumber(text.substr(0, dash), text), ParseFrameNumber(text.substr(dash + 1), text)};
  if (range.last < range.first) throw UsageError("--frames " + text + " ends before it starts");
  return range;
}

// Metal maps to the Mac build and every other choice to the Win build; since ParseGpu returns only
// Software, this currently gives Win.
PluginBuild BuildFor(GpuChoice gpu) { return gpu == GpuChoice::Metal ? PluginBuild::Mac : PluginBuild::Win; }
}  // namespace

RenderOptions ReadRenderOptions(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args, RenderOptionSpecs());
  RenderOptions options;
  if (parsed.Positional().size() > 1) throw UsageError("render takes one INPUT at most");
  if (!parsed.Positional().empty()) options.input = parsed.Positional()[0];
  const auto output = parsed.Value("--output");
  // An empty -o value is refused just like a missing one.
  if (!output || output->empty()) throw UsageError("render needs -o OUT, the folder for the frames");
  options.outputFolder = *output;
  if (const auto gpu = parsed.Value("--gpu")) options.gpu = ParseGpu(*gpu);
  // Read after --gpu because the build to look for depends on it.
  options.common = ReadCommonOptions(parsed, BuildFor(options.gpu));
  options.preset = parsed.Value("--preset");
  options.assignments = parsed.Values("--set");
  if (const auto frames = parsed.Value("--frames")) options.frames = ParseFrames(*frames);
  if (const auto depth = parsed.Value("--depth")) {
    options.depth = ParsePixelDepth(*depth);
    // ParsePixelDepth returns none for text it does not know.
    if (!options.depth) throw UsageError("--depth must be 8, 16 or 32, not '" + *depth + "'");
  }
  return options;
}

FrameRange ResolveFrames(const std::optional<FrameRange>& asked, int frameCount) {
  // Without --frames the whole clip is rendered; a clip with 0 frames gives 0 to -1, an empty
  // range that the render loop skips.
  if (!asked) return {0, frameCount - 1};
  // Only the end needs checking, because ParseFrames already keeps the start non-negative and not
  // after the end.
  if (asked->last >= frameCount) {
    throw UsageError("--frames reaches frame " + std::to_string(asked->last) + ", but the clip has " +
                     std::to_string(frameCount) + " frames (0 to " + std::to_string(frameCount - 1) + ")");
  }
  return *asked;
}

}  // namespace qvx::host
