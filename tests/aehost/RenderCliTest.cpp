// quorvex-host render and info with the GPU devices: the real command, the real plug-ins.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandRun.h"
#include "AeHostTestSupport.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

using CliRun = qvx::test::CommandRun;

// Each test gets a fresh temporary environment; Run starts the built command with that root, and
// Out names a path inside it.
class RenderCliTest : public testing::Test {
 protected:
  CliRun Run(const std::string& args) const { return qvx::test::RunCommand(QVX_HOST_CLI_PATH, args, env_.Root()); }
  std::string Out(const std::string& name) const { return (env_.Root() / name).string(); }
  TemporaryEnvironment env_;
};

// No --gpu flag selects OpenCL. "--frames 0-1" renders two frames, and frame 1 is written as
// frame_0001.png.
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

// Runs only where the support code reports a reason CUDA is unavailable; the reason must appear
// verbatim in the error text.
TEST_F(RenderCliTest, CudaSaysWhyItCannotRun) {
  if (!CudaUnavailableReason()) GTEST_SKIP() << "a CUDA device is present";
  const CliRun run = Run("render -o '" + Out("cuda") + "' --gpu cuda --frames 0");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("CUDA cannot run on this machine: " + *CudaUnavailableReason()), std::string::npos) << run.err;
}

// The mac plug-in is forced onto OpenCL; the failure must come from device setup with error 512,
// and the command exits with 1.
TEST_F(RenderCliTest, AFrameworkTheBuildLacksFailsAtDeviceSetup) {
  const CliRun run = Run("render -o '" + Out("x") + "' --gpu opencl --frames 0 --downsample 8 --plugin '" +
                         QVX_MAC_PLUGIN_PATH + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("PF_Cmd_GPU_DEVICE_SETUP failed: PF_Err_INTERNAL_STRUCT_DAMAGED (512)"), std::string::npos)
      << run.err;
}

// Argument errors exit with 2, which keeps them apart from the exit code 1 of render failures.
TEST_F(RenderCliTest, RefusesWhatItCannotDo) {
  for (const char* args : {"--threads 0", "--downsample x", "--comp 10", "--origin 5", "--gpu vulkan"}) {
    EXPECT_EQ(Run("render -o '" + Out("u") + "' --frames 0 " + args).exitCode, 2) << args;
  }
}

TEST_F(RenderCliTest, InfoListsTheGpuDevices) {
  const CliRun run = Run("info");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Both plug-in builds must be listed as available; the CUDA line is checked only when CUDA is
  // unavailable.
  for (const char* text : {"GPU devices this host can offer", "OpenCL: ", "Metal: Quorvex Metal stand-in",
                           "available (win build)", "available (mac build)"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  if (CudaUnavailableReason()) { EXPECT_NE(run.out.find("CUDA cannot run on this machine: "), std::string::npos); }
}

}  // namespace
}  // namespace qvx::host::test
