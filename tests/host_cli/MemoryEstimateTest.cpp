// The memory a render is checked against before it starts is an upper bound of what the whole
// process then holds at its peak (its maximum resident set), on both hosts, at two frame sizes,
// with the effect's widest window: the frames both hosts keep on the device, the buffers of each
// render thread and the program with its GPU runtime.
#include <filesystem>
#include <sstream>

#include "CommandRun.h"
#include "PremiereTestSupport.h"
#include "host/cli/MemoryEstimate.h"
#include "host/gpu/GpuWorlds.h"
#include "host/gpu/SpareDeviceMemory.h"
#include "host/pipeline/FrameRendering.h"
#include "host/premiere/PremiereFrames.h"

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

// The frames the host keeps, counted one by one: the peak comparison above has room enough that a
// frame more or less goes unseen. Decoded frames: the output frame's window and, read ahead, the
// windows of the output frames in flight and of the two after them, each a frame on (at most the
// clip); on a GPU also the windows of the frames in flight on the device (the window and a frame
// per further thread) and the spare buffers each thread keeps; rendered frames waiting for the
// writers and one being written by each.
TEST(MemoryEstimateCountTest, TheEstimateCountsEveryFrameItsPlanKeeps) {
  constexpr uint64_t kWriting = kFramesWaitingToBeWritten + kFrameWriters;
  constexpr uint64_t kSpares = kSpareGpuBuffersPerThread;
  struct Case {
    RenderPath path;
    int window;
    int threads;
    int clipFrames;
    uint64_t kept;
  };
  const Case cases[] = {
      {RenderPath::SmartGpu, 10, 2, 100, (10 + 2 + 1) + (10 + 1) + 2 * kSpares + kWriting},
      {RenderPath::PremiereGpu, 3, 1, 100, (3 + 1 + 1) + 3 + kSpares + kWriting},
      {RenderPath::SmartGpu, 10, 2, 12, 12 + (10 + 1) + 2 * kSpares + kWriting},  // the clip caps the decoded
      {RenderPath::PremiereGpu, 10, 4, 12, 12 + 12 + 4 * kSpares + kWriting},     // and the device's frames
      {RenderPath::SmartCpu, 10, 1, 100, (10 + 1 + 1) + kWriting},
      {RenderPath::Software, 50, 4, 52, 52 + kWriting},
  };
  for (const Case& c : cases) {
    RenderMemoryPlan plan;
    plan.path = c.path;
    plan.frameWidth = plan.layerWidth = plan.outputWidth = 320;
    plan.frameHeight = plan.layerHeight = plan.outputHeight = 180;
    plan.windowFrames = c.window;
    plan.threads = c.threads;
    plan.clipFrames = c.clipFrames;
    const MemoryEstimate estimate = EstimateRenderMemory(plan);
    const std::string said = std::to_string(c.kept) + " kept by the host";
    EXPECT_NE(estimate.detail.find(said), std::string::npos)
        << "window " << c.window << ", " << c.threads << " threads, clip " << c.clipFrames << ": " << estimate.detail;
    // Each frame counted is in the figure: a window one frame wider, where the clip does not cap
    // it, keeps one more decoded frame and, on a GPU, one more on the device.
    if (c.window + 1 + c.threads + 1 > c.clipFrames) continue;
    const bool gpu = c.path == RenderPath::SmartGpu || c.path == RenderPath::PremiereGpu;
    const uint64_t decoded = 320 * 180 * 4;
    const uint64_t onDevice = c.path == RenderPath::PremiereGpu ? premiere::RowBytesFor(320, 16) * 180
                                                                  : static_cast<uint64_t>(GpuRowBytes(320)) * 180;
    plan.windowFrames = c.window + 1;
    EXPECT_EQ(EstimateRenderMemory(plan).bytes - estimate.bytes, decoded + (gpu ? onDevice : 0))
        << "window " << c.window << ", " << c.threads << " threads";
  }
}

}  // namespace
}  // namespace qvx::host::test
