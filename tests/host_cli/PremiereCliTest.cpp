// quorvex-host render --host premiere: the GPU filter on OpenCL by default, on the Metal stand-in
// with the mac build, in half-float frames with --half.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandRun.h"
#include "PremiereTestSupport.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

using CliRun = qvx::test::CommandRun;

class PremiereCliTest : public testing::Test {
 protected:
  CliRun Run(const std::string& args) const { return qvx::test::RunCommand(QVX_HOST_CLI_PATH, args, env_.Root()); }
  std::string Path(const std::string& name) const { return (env_.Root() / name).string(); }
  // A render command line: "render 'IN' -o 'OUT' MORE" (streams: GCC 12 misreads chains of string +).
  std::string RenderArgs(const std::string& input, const std::string& output, const std::string& more) const {
    std::ostringstream args;
    args << "render ";
    if (!input.empty()) args << "'" << Path(input) << "' ";
    args << "-o '" << Path(output) << "' " << more;
    return args.str();
  }
  void WriteClip(const std::string& folder, int frames) const {
    fs::create_directories(Path(folder));
    for (int i = 0; i < frames; ++i) {
      WritePng(Path(folder + "/f" + std::to_string(i) + ".png"), premiere::ImageOf(TestPicture(48, 24, 2 + 3 * i)));
    }
  }
  TemporaryEnvironment env_;
};

struct ByteDifference {
  int largest = 256;
  double mean = 256;
};

ByteDifference Difference(const RgbaImage& a, const RgbaImage& b) {
  if (a.pixels.empty() || a.pixels.size() != b.pixels.size()) return {};
  ByteDifference difference{0, 0};
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int step = std::abs(a.pixels[i] - b.pixels[i]);
    difference.largest = std::max(difference.largest, step);
    difference.mean += step;
  }
  difference.mean /= static_cast<double>(a.pixels.size());
  return difference;
}

TEST_F(PremiereCliTest, RendersOnOpenClAndOnMetalInHalfFloat) {
  WriteClip("clip", 6);
  const CliRun openCl = Run(RenderArgs("clip", "cl", "--set Frames=4 --host premiere"));
  ASSERT_EQ(openCl.exitCode, 0) << openCl.err;
  EXPECT_NE(openCl.out.find("OpenCL"), std::string::npos) << openCl.out;
  EXPECT_NE(openCl.out.find("32-bit float frames"), std::string::npos) << openCl.out;

  const CliRun metal = Run(RenderArgs("clip", "metal", "--set Frames=4 --host premiere --gpu metal --half"));
  ASSERT_EQ(metal.exitCode, 0) << metal.err;
  EXPECT_NE(metal.out.find("Metal"), std::string::npos) << metal.out;
  EXPECT_NE(metal.out.find("half float frames"), std::string::npos) << metal.out;

  for (const char* frame : {"frame_0000.png", "frame_0005.png"}) {
    const RgbaImage fromOpenCl = ReadPng(Path(std::string("cl/") + frame));
    const RgbaImage fromMetal = ReadPng(Path(std::string("metal/") + frame));
    // Half-float passes round each intermediate result; a few pixels near the effect's thresholds
    // move by more than a step, the picture as a whole by a fraction of one.
    const ByteDifference difference = Difference(fromOpenCl, fromMetal);
    EXPECT_LE(difference.largest, 8) << frame;
    EXPECT_LT(difference.mean, 0.25) << frame;
  }
  EXPECT_GT(Difference(ReadPng(Path("cl/frame_0005.png")), premiere::ImageOf(TestPicture(48, 24, 17))).largest, 2);
}

// --comp, --downsample and --origin on both hosts: the frame each writes, or the refusal naming the
// option and the host. Premiere Pro renders a composition as its sequence (the render size of its
// GPU filter) at a reduced playback resolution (smaller frames and render size) and centres the
// clip in it, on its GPU filter and its software path alike; it cannot place the clip elsewhere.
TEST_F(PremiereCliTest, PlacementOptionsAreHonouredOrRefusedByName) {
  WriteClip("clip", 4);
  const struct {
    const char* host;
    const char* options;
    int width, height;  // 0: refused
  } cases[] = {
      {"ae", "--comp 100x80", 100, 80},
      {"premiere", "--comp 100x80", 100, 80},
      {"premiere --gpu software", "--comp 100x80", 100, 80},
      {"ae", "--downsample 2", 24, 12},
      {"premiere", "--downsample 2", 24, 12},
      {"premiere --gpu software", "--downsample 2", 24, 12},
      {"ae", "--comp 100x80 --downsample 3", 34, 27},
      {"premiere", "--comp 100x80 --downsample 3", 34, 27},
      {"premiere --gpu software", "--comp 100x80 --downsample 3", 34, 27},
      {"ae", "--comp 100x80 --origin 10,10", 100, 80},
      {"premiere", "--comp 100x80 --origin 10,10", 0, 0},
      {"premiere --gpu software", "--origin 0,0", 0, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string out = "placed" + std::to_string(index++);
    const std::string more = std::string("--set Frames=3 --frames 3 --host ") + c.host + " " + c.options;
    const CliRun run = Run(RenderArgs("clip", out, more));
    if (c.width == 0) {
      EXPECT_EQ(run.exitCode, 2) << more;
      EXPECT_NE(run.err.find("--origin cannot be used with --host premiere"), std::string::npos) << more << run.err;
      EXPECT_FALSE(fs::exists(Path(out))) << more;
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << more << run.err;
    const RgbaImage frame = ReadPng(Path(out + "/frame_0003.png"));
    EXPECT_EQ(frame.width, c.width) << more;
    EXPECT_EQ(frame.height, c.height) << more;
  }
}

// Where both hosts honour an option they show the same picture: the clip centred in the
// composition by Premiere Pro is the clip placed at that spot by After Effects, and both
// downsample the same frames. In software the effect halves the colours of the frame, which
// Premiere Pro centres too.
TEST_F(PremiereCliTest, PlacedAndDownsampledFramesAgreeWithAfterEffects) {
  WriteClip("clip", 4);
  const struct {
    const char* premiere;
    const char* afterEffects;
  } cases[] = {
      {"--host premiere --comp 100x80", "--host ae --comp 100x80 --origin 26,28"},
      {"--host premiere --downsample 2", "--host ae --downsample 2"},
      {"--host premiere --comp 100x80 --downsample 2 --threads 3", "--host ae --comp 100x80 --origin 26,28 --downsample 2"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string pr = "pr" + std::to_string(index);
    const std::string ae = "ae" + std::to_string(index++);
    const CliRun premiere = Run(RenderArgs("clip", pr, std::string("--set Frames=3 --frames 3 ") + c.premiere));
    const CliRun afterEffects = Run(RenderArgs("clip", ae, std::string("--set Frames=3 --frames 3 ") + c.afterEffects));
    ASSERT_EQ(premiere.exitCode, 0) << premiere.err;
    ASSERT_EQ(afterEffects.exitCode, 0) << afterEffects.err;
    const RgbaImage fromPremiere = ReadPng(Path(pr + "/frame_0003.png"));
    const ByteDifference difference = Difference(fromPremiere, ReadPng(Path(ae + "/frame_0003.png")));
    EXPECT_LE(difference.largest, 1) << c.premiere;
    EXPECT_LT(difference.mean, 0.01) << c.premiere;
    EXPECT_GT(Difference(fromPremiere, RgbaImage(fromPremiere.width, fromPremiere.height)).largest, 200);  // not empty
  }

  const CliRun software = Run(RenderArgs("clip", "soft", "--frames 3 --host premiere --gpu software --comp 100x80"));
  ASSERT_EQ(software.exitCode, 0) << software.err;
  const RgbaImage in = ReadPng(Path("clip/f3.png"));
  RgbaImage expected(100, 80);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        expected.At(x + 26, y + 28)[c] = static_cast<uint8_t>(c == 3 ? in.At(x, y)[c] : in.At(x, y)[c] / 2);
      }
    }
  }
  // Halved in the format Premiere Pro hands over (not 8 bits), then rounded to 8 bits.
  EXPECT_LE(Difference(ReadPng(Path("soft/frame_0003.png")), expected).largest, 1);
}

// A GPU filter built for the tests (not the effect) whose Render returns 0 with no frame of its own,
// the host's offer left in place or cleared: the render fails at that frame saying what happened,
// names no code (the filter returned none; 0x80000000 is the host's), and leaves no output behind.
TEST_F(PremiereCliTest, AFilterReturningSuccessWithoutAFrameFailsTheRenderSayingSo) {
  WriteClip("clip", 4);
  const struct {
    const char* plugin;
    const char* gpu;
  } cases[] = {{QVX_FILTER_KEEPS_OFFER_PATH, "opencl"}, {QVX_FILTER_CLEARS_OUTPUT_PATH, "metal"}};
  int index = 0;
  for (const auto& c : cases) {
    const std::string out = "out" + std::to_string(index++);
    std::ostringstream more;
    more << "--frames 2 --host premiere --gpu " << c.gpu << " --plugin '" << c.plugin << "'";
    const CliRun run = Run(RenderArgs("clip", out, more.str()));
    EXPECT_EQ(run.exitCode, 1) << c.plugin << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvex-host: the GPU filter returned success without an output frame"))
        << c.plugin << ": " << run.err;
    EXPECT_NE(run.err.find("frame 2"), std::string::npos) << c.plugin << ": " << run.err;
    for (const char* code : {"0x", "2147483648"}) {  // the host's failure code, in hex or as a number
      EXPECT_EQ(run.err.find(code), std::string::npos) << c.plugin << ": " << run.err;
    }
    EXPECT_FALSE(fs::exists(Path(out))) << c.plugin;
  }
}

TEST_F(PremiereCliTest, HalfNeedsThePremiereGpuHost) {
  EXPECT_EQ(Run(RenderArgs("", "out", "--half")).exitCode, 2);
  EXPECT_EQ(Run(RenderArgs("", "out", "--host premiere --gpu software --half")).exitCode, 2);
}

}  // namespace
}  // namespace qvx::host::test
