// quorvex-host end to end: the real command, the real plug-ins, files on disk.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandRun.h"
#include "HostTestSupport.h"
#include "host/FrameClip.h"

namespace qvx::host::test {
namespace {

namespace fs = std::filesystem;

using CliRun = qvx::test::CommandRun;

// Each test gets a fresh temporary folder. Run executes the built command with that folder as its
// root, and Path names files inside it.
class CliTest : public testing::Test {
 protected:
  CliRun Run(const std::string& args) const { return qvx::test::RunCommand(QVX_HOST_CLI_PATH, args, env_.Root()); }
  std::string Path(const std::string& name) const { return (env_.Root() / name).string(); }
  static size_t PngCount(const fs::path& folder) {
    size_t count = 0;
    // Counts only .png entries directly in the folder, adding each comparison's true or false as 1
    // or 0.
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".png";
    return count;
  }
  TemporaryEnvironment env_;
};

TEST_F(CliTest, InfoPrintsRegistrationFlagsAndControls) {
  // Both hosts must report the same registration facts and control names.
  for (const char* host : {"ae", "premiere"}) {
    const CliRun run = Run(std::string("info --host ") + host);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text : {"\"KWTLQRVX\"", "'eFKT'", "0x02008404", "0x0B001408", "1.3.0 develop build 1",
                             "Premultiply", "Slow Motion", "Chromatic Offset", "24 parameters"}) {
      EXPECT_NE(run.out.find(text), std::string::npos) << host << ": " << text;
    }
  }
  // Only the Premiere host also prints this code. Loading the plug-in from an explicit path prints
  // its id.
  EXPECT_NE(Run("info --host premiere").out.find("'ARgb'"), std::string::npos);
  EXPECT_NE(Run(std::string("info --plugin '") + QVX_MAC_PLUGIN_PATH + "'").out.find("plug-in id"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  // Each argument string is malformed in one way, and each must give exit code 2 plus the usage
  // text on stderr.
  for (const char* args : {"", "frobnicate", "info --host fcp", "info extra", "render", "render -o x --gpu vulkan",
                           "render -o x --preset Dreamy", "render -o x --set Nothing=1", "render -o x --set Amount=900",
                           "render -o x --frames 70-80"}) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args << "\n" << run.err;
    EXPECT_NE(run.err.find("usage: quorvex-host"), std::string::npos) << args;
  }
  EXPECT_EQ(Run("--help").exitCode, 0);
}

TEST_F(CliTest, FailuresExitWithOneAndSayWhy) {
  // A missing plug-in, frames of unequal size and an unreadable file are not usage errors: each
  // one exits with 1 and explains the reason on stderr.
  const CliRun missing = Run("info --plugin /nonexistent/Quorvex.aex");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot load plug-in"), std::string::npos);

  fs::create_directories(Path("mixed"));
  WritePng(Path("mixed/a.png"), RgbaImage(8, 8));
  // This frame is one pixel wider than the other, and the message must name it together with its
  // size.
  WritePng(Path("mixed/b.png"), RgbaImage(9, 8));
  const CliRun mixed = Run("render '" + Path("mixed") + "' -o '" + Path("out_mixed") + "' --host premiere");
  EXPECT_EQ(mixed.exitCode, 1);
  EXPECT_NE(mixed.err.find("b.png' is 9x8"), std::string::npos) << mixed.err;

  fs::create_directories(Path("broken"));
  std::ofstream(Path("broken/a.png")) << "not a png";
  const CliRun broken = Run("render '" + Path("broken") + "' -o '" + Path("out_broken") + "'");
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find("cannot read PNG"), std::string::npos) << broken.err;
}

// Every pixel of a software render is the input's colour halved (one step of rounding either way,
// from the float world), with alpha kept.
void ExpectHalved(const RgbaImage& input, const RgbaImage& output) {
  ASSERT_EQ(output.width, input.width);
  ASSERT_EQ(output.height, input.height);
  for (size_t i = 0; i < input.pixels.size(); ++i) {
    // Byte 3 of each RGBA pixel is alpha and is kept. For example, an input byte of 201 expects
    // 100.5, so an output of 100 or 101 passes.
    const double expected = (i % 4 == 3) ? input.pixels[i] : input.pixels[i] / 2.0;
    // A fatal failure here returns only from this helper, so the calling test goes on to its next
    // checks.
    ASSERT_LE(std::abs(output.pixels[i] - expected), 0.5) << "byte " << i;
  }
}

TEST_F(CliTest, SoftwareRenderOfTheBuiltInClipWritesDimmedFrames) {
  // With no input folder the built-in clip is rendered. Frames 0-4 give five files, frame_0000 to
  // frame_0004.
  const CliRun run = Run("render --host premiere --gpu software --frames 0-4 -o '" + Path("out") + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(PngCount(Path("out")), 5u);
  const auto clip = MakeSyntheticClip();
  // Checks the first and the last of the rendered frames against the same synthetic clip
  // regenerated here.
  for (int frame : {0, 4}) {
    char name[32];
    std::snprintf(name, sizeof name, "out/frame_%04d.png", frame);
    ExpectHalved(clip->Frame(frame), ReadPng(Path(name)));
  }
  EXPECT_NE(run.out.find("5 frames"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ms per frame"), std::string::npos);
  EXPECT_NE(run.out.find("device: software"), std::string::npos);
  EXPECT_NE(run.err.find("/5 frames"), std::string::npos);  // the progress bar
  // The effect's request for GPU acceleration is shown once, however many frames follow.
  size_t shown = 0;
  // Each search starts one character after the previous hit, so every occurrence is counted once.
  for (size_t at = run.err.find("Wrong Settings"); at != std::string::npos; at = run.err.find("Wrong Settings", at + 1)) {
    ++shown;
  }
  EXPECT_EQ(shown, 1u) << run.err;
}

TEST_F(CliTest, RendersAFolderWithPresetAndControlValues) {
  fs::create_directories(Path("in"));
  // The clip is 64 by 36 with three frames, written under names that differ from the output
  // pattern.
  const auto clip = MakeSyntheticClip(64, 36, 3);
  for (int frame = 0; frame < 3; ++frame) WritePng(Path("in/shot_" + std::to_string(frame) + ".png"), clip->Frame(frame));
  const CliRun run = Run("render '" + Path("in") + "' -o '" + Path("out") + "' --plugin '" + QVX_MAC_PLUGIN_PATH +
                         "' --host ae --gpu software --depth 16 --preset 'Slow Motion' --set 'Amount=40' --set 'Premultiply=off'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(PngCount(Path("out")), 3u);
  // The output is renamed to frame_NNNN whatever the input names were, and is still expected
  // halved under these settings.
  ExpectHalved(clip->Frame(2), ReadPng(Path("out/frame_0002.png")));
}

}  // namespace
}  // namespace qvx::host::test
