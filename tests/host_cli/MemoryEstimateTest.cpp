// The memory a render is checked against before it starts is an upper bound of what the whole
// process then holds at its peak (its maximum resident set), on both hosts, at two frame sizes,
// with the effect's widest window: the frames both hosts keep on the device, the buffers of each
// render thread and the program with its GPU runtime.
#include <filesystem>
#include <sstream>

#include "CommandRun.h"
#include "PremiereTestSupport.h"
#include "host/cli/MemoryEstimate.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

struct Peak {
  long bytes = 0;
  int exitCode = -1;
};

class MemoryEstimateTest : public testing::Test {
 protected:
  // `frames` frames of the built-in clip's kind at width × height, as PNG files.
  std::string WriteClip(int width, int height, int frames) const {
    const fs::path folder = env_.Root() / ("clip" + std::to_string(width));
    fs::create_directories(folder);
    const auto clip = MakeSyntheticClip(width, height, frames);
    for (int frame = 0; frame < frames; ++frame) {
      WritePng((folder / ("f" + std::to_string(frame) + ".png")).string(), clip->Frame(frame));
    }
    return folder.string();
  }

  Peak RenderPeak(const std::vector<std::string>& args) const {
    const fs::path result = env_.Root() / "peak.txt";
    std::ostringstream line;
    line << "'" << result.string() << "' '" << QVX_HOST_CLI_PATH << "' render";
    for (const std::string& arg : args) line << " '" << arg << "'";
    const qvx::test::CommandRun run = qvx::test::RunCommand(QVX_PEAK_MEMORY_PATH, line.str(), env_.Root());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Peak peak;
    std::istringstream(qvx::test::ReadText(result)) >> peak.bytes >> peak.exitCode;
    if (peak.exitCode != 0) ADD_FAILURE() << qvx::test::ReadText(env_.Root() / "stderr.txt");
    return peak;
  }

  TemporaryEnvironment env_;
};

TEST_F(MemoryEstimateTest, TheEstimateBoundsThePeakOnBothHosts) {
  constexpr int kWindow = 50;
  constexpr int kFrames = kWindow + 4;
  for (const auto& [width, height] : {std::pair{320, 180}, std::pair{640, 360}}) {
    const std::string clip = WriteClip(width, height, kFrames);
    const std::vector<std::vector<std::string>> cases = {
        {"--host", "ae"},
        {"--host", "premiere"},
        {"--host", "ae", "--threads", "4"},
        {"--host", "premiere", "--threads", "4"},
        {"--host", "premiere", "--half", "--threads", "4"},
        {"--host", "ae", "--gpu", "metal", "--threads", "4"},
        {"--host", "premiere", "--gpu", "metal", "--threads", "4"},
    };
    for (const std::vector<std::string>& more : cases) {
      std::vector<std::string> args = {clip, "-o", (env_.Root() / "out").string(), "--set",
                                       "Frames=" + std::to_string(kWindow), "--frames", "50-53"};
      args.insert(args.end(), more.begin(), more.end());
      const RenderOptions options = ReadRenderOptions(args);
      const auto frames = OpenPngClip(clip);
      const MemoryEstimate estimate = EstimateRenderMemory(PlanRenderMemory(
          options, *frames, ResolveFrames(options.frames, frames->FrameCount()), kWindow, PixelDepth::Eight));
      const Peak peak = RenderPeak(args);
      std::string said;
      for (const std::string& arg : more) said += arg + " ";
      EXPECT_LE(peak.bytes, static_cast<long>(estimate.bytes))
          << width << "x" << height << " " << said << ": " << FormatBytes(static_cast<uint64_t>(peak.bytes))
          << " measured, " << FormatBytes(estimate.bytes) << " estimated (" << estimate.detail << ")";
      fs::remove_all(env_.Root() / "out");
    }
  }
}

}  // namespace
}  // namespace qvx::host::test
