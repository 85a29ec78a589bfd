// quorvex-host ui end to end: the built plug-ins draw into the stand-in host and the saved
// pictures hold the box, the about image and the status text where they belong.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "HostTestSupport.h"
#include "host/cli/CliCommands.h"
#include "host/pipeline/PngFiles.h"

namespace {

namespace fs = std::filesystem;
using qvx::host::RgbaImage;

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

Rgb At(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.At(x, y);
  return Rgb{p[0], p[1], p[2]};
}

bool IsRed(Rgb p) { return p.red > 120 && p.red > 2 * p.green && p.red > 2 * p.blue; }

int CountRed(const RgbaImage& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += IsRed(At(image, x, y)) ? 1 : 0;
  }
  return count;
}

int CountNot(const RgbaImage& image, Rgb colour, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += At(image, x, y) == colour ? 0 : 1;
  }
  return count;
}

constexpr Rgb kBox{28, 28, 28};

struct Build {
  const char* name;
  const char* pluginPath;
  bool mac;
  const char* gpu;        // the framework the build sets up
  const char* framework;  // as the GPU line names it
};

bool IsGreen(Rgb p) { return p.green > 120 && p.green > p.red + 40 && p.green > p.blue; }

int CountGreen(const RgbaImage& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += IsGreen(At(image, x, y)) ? 1 : 0;
  }
  return count;
}

void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

class UiCommand : public ::testing::TestWithParam<Build> {
 protected:
  // The plug-ins start their logs under HOME (mac build) and TMPDIR (win build); both are given back
  // when the test ends, so the tests that follow in this process find their own. The command loads a
  // copy of the build, whose status starts fresh whatever ran before in this process.
  void SetUp() override {
    env_ = std::make_unique<qvx::host::test::TemporaryEnvironment>();
    folder = env_->Root();
    plugin = qvx::host::test::CopyBuild({GetParam().name, GetParam().pluginPath, GetParam().mac}, folder / "build")
                 .string();
  }

  int Run(const std::string& state, const fs::path& into) {
    const std::vector<std::string> args = {"ui",      "-o",    into.string(), "--plugin", plugin,
                                           "--state", state,   "--gpu",       GetParam().gpu, "--window",
                                           "320x180"};
    return qvx::host::RunCli(args, out, err);
  }

  std::unique_ptr<qvx::host::test::TemporaryEnvironment> env_;
  fs::path folder;
  std::string plugin;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_P(UiCommand, DrawsThePictureAndThenTheMessageAfterTwoSoftwareRenders) {
  const RgbaImage about = qvx::host::ReadPng(QVX_ABOUT_IMAGE_PATH);
  const Rgb firstPixel = At(about, 0, 0);

  ASSERT_EQ(Run("start", folder / "start"), 0) << err.str();
  EXPECT_FALSE(fs::is_empty(folder / "home") && fs::is_empty(folder / "tmp")) << "the run's log went elsewhere";
  const RgbaImage quietControl = qvx::host::ReadPng((folder / "start" / "about_control.png").string());
  ASSERT_EQ(quietControl.width, 250);
  ASSERT_EQ(quietControl.height, 90);
  EXPECT_EQ(At(quietControl, 0, 0), firstPixel);
  EXPECT_EQ(At(quietControl, 249, 89), kBox);
  EXPECT_EQ(CountNot(quietControl, kBox, 0, 70, 250, 90), 0) << "no text before any render";
  const RgbaImage quietWindow = qvx::host::ReadPng((folder / "start" / "comp_overlay.png").string());
  EXPECT_EQ(quietWindow.width, 320);
  EXPECT_EQ(CountRed(quietWindow, 0, 0, 200, 50), 0);

  ASSERT_EQ(Run("software", folder / "software"), 0) << err.str();
  const RgbaImage control = qvx::host::ReadPng((folder / "software" / "about_control.png").string());
  EXPECT_EQ(At(control, 0, 0), firstPixel);
  EXPECT_EQ(At(control, 249, 89), kBox);
  EXPECT_GT(CountRed(control, 0, 70, 250, 90), 40);
  const RgbaImage window = qvx::host::ReadPng((folder / "software" / "comp_overlay.png").string());
  EXPECT_GT(CountRed(window, 10, 10, 200, 31), 100) << "message";
  EXPECT_GT(CountRed(window, 10, 33, 200, 45), 50) << "hint";
  EXPECT_NE(out.str().find("comp_overlay.png"), std::string::npos);
}

TEST_P(UiCommand, AfterAGpuRenderTheControlShowsTheGpuLineWhenTheDeviceHasAName) {
  ASSERT_EQ(Run("gpu", folder), 0) << err.str();
  const RgbaImage control = qvx::host::ReadPng((folder / "about_control.png").string());
  const RgbaImage window = qvx::host::ReadPng((folder / "comp_overlay.png").string());
  EXPECT_EQ(CountRed(window, 0, 0, 200, 50), 0) << "no message after a GPU render";
  EXPECT_EQ(CountRed(control, 0, 70, 250, 90), 0);
  // PoCL names its OpenCL device; the registry lists the Metal device as an accelerator.
  EXPECT_GT(CountGreen(control, 32, 70, 250, 90), 40) << out.str();
  EXPECT_NE(out.str().find(std::string(GetParam().framework) + "\""), std::string::npos) << out.str();
}

TEST(UiCommandLine, MistakesAreUsageErrors) {
  std::ostringstream out, err;
  EXPECT_EQ(qvx::host::RunCli({"ui"}, out, err), 2);
  EXPECT_EQ(qvx::host::RunCli({"ui", "-o", "x", "--state", "later"}, out, err), 2);
  EXPECT_EQ(qvx::host::RunCli({"ui", "-o", "x", "--window", "10"}, out, err), 2);
  EXPECT_EQ(qvx::host::RunCli({"ui", "-o", "x", "--gpu", "cuda"}, out, err), 2);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, UiCommand,
                         ::testing::Values(Build{"Mac", QVX_MAC_PLUGIN_PATH, true, "metal", "Metal"},
                                           Build{"Win", QVX_WIN_PLUGIN_PATH, false, "opencl", "OpenCL"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
