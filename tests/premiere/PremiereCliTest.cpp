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

TEST_F(PremiereCliTest, HalfNeedsThePremiereGpuHost) {
  EXPECT_EQ(Run(RenderArgs("", "out", "--half")).exitCode, 2);
  EXPECT_EQ(Run(RenderArgs("", "out", "--host premiere --gpu software --half")).exitCode, 2);
}

}  // namespace
}  // namespace qvx::host::test
