// The program's own pieces: its render options, and --set and --preset on a plug-in's controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "host/cli/CliArguments.h"
#include "host/cli/ControlEditing.h"
#include "host/cli/RenderOptions.h"

namespace qvx::host::test {
namespace {

TEST(RenderOptionsTest, ReadsOptionsAndRefusesMistakes) {
  const RenderOptions options = ReadRenderOptions(
      {"clip", "-o", "out", "--host", "premiere", "--set", "Amount=50", "--set=Trails=3", "--frames", "2-4"});
  EXPECT_EQ(options.input, "clip");
  EXPECT_EQ(options.outputFolder, "out");
  EXPECT_EQ(options.common.app, HostApp::Premiere);
  EXPECT_EQ(options.assignments, (std::vector<std::string>{"Amount=50", "Trails=3"}));
  EXPECT_EQ(ResolveFrames(options.frames, 10).first, 2);
  EXPECT_THROW(ResolveFrames(options.frames, 4), UsageError);
  const std::vector<std::vector<std::string>> mistakes = {
      {},                             // no -o
      {"-o", "x", "--host", "fcp"},   // unknown host
      {"-o", "x", "--gpu", "vulkan"}, // unknown device
      {"-o", "x", "--frames", "5-2"},
      {"-o", "x", "--frames", "a"},
      {"-o", "x", "--depth", "12"},
      {"-o", "x", "--downsample", "17"},  // the factor runs from 1 to 16
      {"-o", "x", "--downsample", "0"},
      {"-o", "x", "--depth", "16"},                                // a GPU render has no depth to choose
      {"-o", "x", "--host", "premiere", "--depth", "16"},
      {"-o", "x", "--bogus", "1"},
      {"-o", "x", "-o", "y"},
      {"a", "b", "-o", "x"},
      {"-o", "x", "--", "a", "--threads", "2"},  // after "--" only inputs
  };
  for (const auto& args : mistakes) EXPECT_THROW(ReadRenderOptions(args), UsageError);
  EXPECT_EQ(ReadRenderOptions({"-o", "x", "--", "-clip"}).input, "-clip");
  EXPECT_EQ(ReadRenderOptions({"-o", "x", "--gpu", "software", "--depth", "16"}).depth, PixelDepth::Sixteen);
  EXPECT_EQ(ReadRenderOptions({"-o", "x", "--downsample", "16"}).placement.downsample, 16);
}

class SetControlTest : public PluginTest {};

TEST_P(SetControlTest, SetsEachKindByNameAndRefusesBadValues) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  ParameterStore& params = host->State().parameters;
  SetControl(params, "Amount = 55.5");
  SetControl(params, "Motion Angle=-0.5");
  SetControl(params, "Debug Display=flowmag");
  SetControl(params, "Premultiply=off");
  EXPECT_DOUBLE_EQ(params.At(IndexOf(*host, "Amount")).def.u.fs_d.value, 55.5);
  EXPECT_EQ(params.At(IndexOf(*host, "Motion Angle")).def.u.ad.value, -32768);
  EXPECT_EQ(params.At(IndexOf(*host, "Debug Display")).def.u.pd.value, 4);
  EXPECT_EQ(params.At(IndexOf(*host, "Premultiply")).def.u.bd.value, 0);
  SetControl(params, "motion ANGLE=-32768");  // any case; the lowest angle 16.16 holds
  EXPECT_EQ(params.At(IndexOf(*host, "Motion Angle")).def.u.ad.value, -2147483647 - 1);
  for (const char* bad : {"Amount=101", "Amount=lots", "Nothing=1", "Amount", "Debug Display=9",
                          "Premultiply=maybe", "Motion=1", "About=1", "Motion Angle=32768", "Chromatic Offset=-32769",
                          "Preset=Intense"}) {  // the effect applies a preset: ChangeControl
    EXPECT_THROW(SetControl(params, bad), UsageError) << bad;
  }
}

// --set "Preset=NAME" does what --preset NAME does: the effect hears of the change and writes the
// preset's values ("Intense": Frames 12, Min and Max Velocity 0, Velocity Threshold 0, Displace
// Threshold 100, Motion Size 15, Chromatic 100, Amount 100, Trails 6, Displacement 30), and the
// popup goes back to "Choose Preset...".
TEST_P(SetControlTest, ThePresetControlIsAppliedByTheEffect) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  ASSERT_EQ(ChangeControl(*host, "preset = intense"), PF_Err_NONE);
  const ParameterStore& params = host->State().parameters;
  const auto slider = [&](const char* name) { return params.At(IndexOf(*host, name)).def.u.fs_d.value; };
  EXPECT_EQ(slider("Frames"), 12);
  EXPECT_EQ(slider("Min Velocity"), 0);
  EXPECT_EQ(slider("Max Velocity"), 0);
  EXPECT_EQ(slider("Velocity Threshold"), 0);
  EXPECT_EQ(slider("Displace Threshold"), 100);
  EXPECT_EQ(slider("Motion Size"), 15);
  EXPECT_EQ(slider("Chromatic"), 100);
  EXPECT_EQ(slider("Amount"), 100);
  EXPECT_EQ(slider("Trails"), 6);
  EXPECT_EQ(slider("Displacement"), 30);
  EXPECT_EQ(params.At(IndexOf(*host, "Preset")).def.u.pd.value, 1);
  ASSERT_EQ(ChangeControl(*host, "Amount=40"), PF_Err_NONE);  // an ordinary control: just set
  EXPECT_EQ(slider("Amount"), 40);
  EXPECT_THROW(ChangeControl(*host, "Preset=Dreamy"), UsageError);
}

INSTANTIATE_TEST_SUITE_P(Builds, SetControlTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
