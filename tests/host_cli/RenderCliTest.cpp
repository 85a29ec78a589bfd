// quorvex-host render and info with the GPU devices: the real command, the real plug-ins.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "AeHostTestSupport.h"
#include "PngFixtures.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

using CliRun = qvx::test::CommandRun;

class RenderCliTest : public testing::Test {
 protected:
  CliRun Run(const std::string& args) const { return qvx::test::RunCommand(QVX_HOST_CLI_PATH, args, env_.Root()); }
  std::string Out(const std::string& name) const { return (env_.Root() / name).string(); }
  TemporaryEnvironment env_;
};

TEST_F(RenderCliTest, RendersOnOpenClByDefaultAndOnMetal) {
  const CliRun opencl = Run("render -o '" + Out("cl") + "' --frames 0-1 --downsample 8");
  ASSERT_EQ(opencl.exitCode, 0) << opencl.err;
  EXPECT_NE(opencl.out.find("2 frames"), std::string::npos) << opencl.out;
  EXPECT_NE(opencl.out.find("device: OpenCL"), std::string::npos) << opencl.out;
  EXPECT_TRUE(fs::exists(Out("cl/frame_0001.png")));
  const CliRun metal = Run("render -o '" + Out("mtl") + "' --gpu metal --frames 3 --downsample 8 --preset 'Slow Motion'");
  ASSERT_EQ(metal.exitCode, 0) << metal.err;
  EXPECT_NE(metal.out.find("device: Metal"), std::string::npos) << metal.out;
  EXPECT_EQ(ReadPng(Out("mtl/frame_0003.png")).width, 160);
}

TEST_F(RenderCliTest, CudaSaysWhyItCannotRun) {
  if (!CudaUnavailableReason()) GTEST_SKIP() << "a CUDA device is present";
  const CliRun run = Run("render -o '" + Out("cuda") + "' --gpu cuda --frames 0");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("CUDA cannot run on this machine: " + *CudaUnavailableReason()), std::string::npos) << run.err;
}

TEST_F(RenderCliTest, AFrameworkTheBuildLacksFailsAtDeviceSetup) {
  const CliRun run = Run("render -o '" + Out("x") + "' --gpu opencl --frames 0 --downsample 8 --plugin '" +
                         QVX_MAC_PLUGIN_PATH + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("PF_Cmd_GPU_DEVICE_SETUP failed: PF_Err_INTERNAL_STRUCT_DAMAGED (512)"), std::string::npos)
      << run.err;
}

TEST_F(RenderCliTest, RefusesWhatItCannotDo) {
  for (const char* args : {"--threads 0", "--downsample x", "--comp 10", "--origin 5", "--gpu vulkan"}) {
    EXPECT_EQ(Run("render -o '" + Out("u") + "' --frames 0 " + args).exitCode, 2) << args;
  }
}

// A range whose first and last frame are the same is that one frame.
TEST_F(RenderCliTest, AOneFrameRangeRendersThatFrame) {
  const CliRun run = Run("render -o '" + Out("one") + "' --gpu software --frames 3-3 --downsample 16");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(Out("one"))) written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"frame_0003.png"});
  EXPECT_NE(("\n" + run.out).find("\n1 frame, "), std::string::npos) << run.out;  // the summary line
}

// The effect asks for its layer within -10000 to 10000 of the layer's own coordinates: a layer
// placed at or beyond x = 10000 in the composition is still drawn where it sits.
TEST_F(RenderCliTest, LayersFarFromTheOriginAreDrawnWhereTheySit) {
  fs::create_directories(Out("still"));
  for (int frame = 0; frame < 3; ++frame) {
    WriteBytes(Out("still/f" + std::to_string(frame) + ".png"), SolidRgbaPng(64, 60, 200, 100, 50, 255));
  }
  for (const int originX : {10000, 10036, 16000}) {
    const std::string out = "far" + std::to_string(originX);
    const CliRun run = Run("render '" + Out("still") + "' -o '" + Out(out) + "' --frames 2 --comp 10100x60 --origin " +
                           std::to_string(originX) + ",0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RgbaImage frame = ReadPng(Out(out + "/frame_0002.png"));
    ASSERT_EQ(frame.width, 10100);
    for (int x = 0; x < frame.width; ++x) {
      const bool onLayer = x >= originX && x < originX + 64;
      const uint8_t* pixel = frame.At(x, 30);
      if (!onLayer) {
        ASSERT_EQ(pixel[3], 0) << "origin " << originX << ", x " << x;
        continue;
      }
      const uint8_t layer[4] = {200, 100, 50, 255};  // a still layer: every frame of the window the same
      ASSERT_LE(MaxChannelDifference(pixel, layer), 1) << "origin " << originX << ", x " << x;
    }
  }
}

// A small PNG that declares a picture of 16384 × 16384 is refused before it is decoded, with the
// figure the render needs and what the process has (here under an address-space limit of 6 GB,
// within which an ordinary render still runs on OpenCL).
TEST_F(RenderCliTest, ARenderThatCannotFitInMemoryIsRefusedBeforeItStarts) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory cannot start under an address-space limit";
#endif
  fs::create_directories(Out("huge"));
  constexpr uint32_t kSide = 16384;
  // Black 1-bit grey rows, each led by its filter byte: 33 MB of pixels in a few tens of KB.
  const std::string rows(size_t{kSide} * (1 + kSide / 8), '\0');
  const std::string png = PngStart(kSide, kSide, 1, 0) + PngPixels(rows) + PngEnd();
  ASSERT_LT(png.size(), 100'000u);
  WriteBytes(Out("huge/f0.png"), png);
  const auto capped = [this](const std::string& args) {
    return qvx::test::RunCommand("/bin/sh", "-c \"ulimit -v 6000000 && exec '" + std::string(QVX_HOST_CLI_PATH) +
                                                "' render " + args + "\"", env_.Root());
  };
  const CliRun refused = capped("'" + Out("huge") + "' -o '" + Out("huge_out") + "'");
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_NE(refused.err.find("quorvex-host: not enough memory: the render needs about "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("16384x16384 frames"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.err.find(" is available on this machine") != std::string::npos ||
              refused.err.find(" is left under ") != std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(Out("huge_out")));
  const CliRun ordinary = capped("-o '" + Out("small_out") + "' --frames 0-1 --downsample 8");
  EXPECT_EQ(ordinary.exitCode, 0) << ordinary.err;
}

TEST_F(RenderCliTest, InfoListsTheGpuDevices) {
  const CliRun run = Run("info");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* text : {"GPU devices this host can offer", "OpenCL: ", "Metal: Quorvex Metal stand-in",
                           "available (win build)", "available (mac build)"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  if (CudaUnavailableReason()) { EXPECT_NE(run.out.find("CUDA cannot run on this machine: "), std::string::npos); }
}

}  // namespace
}  // namespace qvx::host::test
