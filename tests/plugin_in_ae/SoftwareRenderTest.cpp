// Software renders (PF_Cmd_RENDER) in both hosts at 8, 16 and 32 bits per channel.
#include <cmath>
#include <cstring>

#include "EffectAnswers.h"
#include "HostTestSupport.h"
#include "host/ae/WorldConversion.h"

namespace qvx::host::test {
namespace {

class SoftwareRenderTest : public PluginTest {};

// Five rows of 37 pixels exercise the padded stride on every row, at every depth.
constexpr A_long kWidth = 37;  // odd, so rows are padded
constexpr A_long kHeight = 5;

template <typename Pixel>
Pixel* PixelAt(PixelWorld& world, A_long x, A_long y) {
  // Rows are reached through Row(y), not y * kWidth, because a row may hold more bytes than its
  // pixels. The pixel offset is then applied within that row.
  return reinterpret_cast<Pixel*>(world.Row(y)) + x;
}

// Channel values that cover the ends of each depth's range.
template <typename Channel>
Channel ChannelValue(A_long x, A_long y, int channel, double maximum) {
  // The position spreads the fractions over [0, 1). For example, x=1, y=0, channel 0 gives 0.37:
  // that is 94 at 8 bits (0.37 * 255 truncated) and 0.49 in a float world.
  const double fraction = std::fmod(0.37 * x + 0.11 * y + 0.29 * channel, 1.0);
  if constexpr (std::is_floating_point_v<Channel>) {
    // The range [0, 1) maps to [-0.25, 1.75), so the render also sees values below 0 and above 1.
    return static_cast<Channel>(fraction * 2.0 - 0.25);  // float worlds may leave 0..1
  } else {
    // Column 0 is set to the depth's maximum in every channel, so each row holds the top value,
    // for example 255 or kMaxChannel16.
    return static_cast<Channel>((x == 0 ? 1.0 : fraction) * maximum);
  }
}

template <typename Pixel>
void FillInput(PixelWorld& world, double maximum) {
  using Channel = decltype(Pixel::alpha);
  for (A_long y = 0; y < kHeight; ++y) {
    for (A_long x = 0; x < kWidth; ++x) {
      *PixelAt<Pixel>(world, x, y) = Pixel{ChannelValue<Channel>(x, y, 0, maximum), ChannelValue<Channel>(x, y, 1, maximum),
                                           ChannelValue<Channel>(x, y, 2, maximum), ChannelValue<Channel>(x, y, 3, maximum)};
    }
  }
}

// Integer channels truncate toward zero, float channels round back to single precision.
template <typename Channel>
Channel Halved(Channel value) {
  // The halving goes through double. For example, 255 gives 127 (127.5 truncated), and -0.25 gives
  // -0.125 exactly.
  return static_cast<Channel>(static_cast<double>(value) * 0.5);
}

// Every pixel of the output is compared with its input pixel. ASSERT stops this check at the first
// mismatch and reports its x,y.
template <typename Pixel>
void ExpectDimmed(PixelWorld& input, PixelWorld& output) {
  for (A_long y = 0; y < kHeight; ++y) {
    for (A_long x = 0; x < kWidth; ++x) {
      const Pixel in = *PixelAt<Pixel>(input, x, y);
      const Pixel out = *PixelAt<Pixel>(output, x, y);
      // Alpha must pass through unchanged; only the colour channels are halved.
      ASSERT_EQ(out.alpha, in.alpha) << x << "," << y;
      ASSERT_EQ(out.red, Halved(in.red)) << x << "," << y;
      ASSERT_EQ(out.green, Halved(in.green)) << x << "," << y;
      ASSERT_EQ(out.blue, Halved(in.blue)) << x << "," << y;
    }
  }
}

// Both worlds come from the host's own registry, and only the input is filled. The output is
// checked in full, so every pixel must have been written by the render.
void RenderAndCheck(EffectHost& host, PixelDepth depth) {
  WorldRegistry& worlds = host.State().worlds;
  PixelWorld input(worlds, kWidth, kHeight, depth);
  PixelWorld output(worlds, kWidth, kHeight, depth);
  switch (depth) {
    case PixelDepth::Eight: FillInput<PF_Pixel>(input, 255); break;
    case PixelDepth::Sixteen: FillInput<PF_Pixel16>(input, kMaxChannel16); break;
    case PixelDepth::Float: FillInput<PF_PixelFloat>(input, 1.0); break;
  }
  // FrameTime{} renders at the default time.
  ASSERT_EQ(host.Render(input, output, FrameTime{}), PF_Err_NONE);
  switch (depth) {
    case PixelDepth::Eight: ExpectDimmed<PF_Pixel>(input, output); break;
    case PixelDepth::Sixteen: ExpectDimmed<PF_Pixel16>(input, output); break;
    case PixelDepth::Float: ExpectDimmed<PF_PixelFloat>(input, output); break;
  }
}

// One ready host per app serves all three depths in turn.
TEST_P(SoftwareRenderTest, EveryDepthComesBackDimmedWithAlphaKept) {
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    auto host = MakeReadyHost(app);
    for (PixelDepth depth : {PixelDepth::Eight, PixelDepth::Sixteen, PixelDepth::Float}) {
      // Failures are labelled with the host's CLI name and the bit depth.
      SCOPED_TRACE(std::string(IdentityOf(app).cliName) + " " + std::to_string(BitsOf(depth)) + " bits");
      RenderAndCheck(*host, depth);
    }
    // After all renders, each parameter checkout and suite acquisition must have been released.
    EXPECT_EQ(host->State().openParamCheckouts, 0);
    EXPECT_TRUE(host->State().suites.Outstanding().empty());
  }
}

// The effect asks once, from its second software render on, for GPU acceleration.
TEST_P(SoftwareRenderTest, SecondSoftwareRenderAsksForGpuAcceleration) {
  // The plugin copy is loaded from its own directory, and the host is set up by hand, so the three
  // renders below are the first this copy sees.
  const auto fresh = LoadFreshCopy(GetParam(), env_->Root() / "fresh");
  auto host = std::make_unique<EffectHost>(*fresh, HostApp::Premiere);
  ASSERT_EQ(host->GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(host->ParamsSetup(), PF_Err_NONE);
  WorldRegistry& worlds = host->State().worlds;
  PixelWorld input(worlds, kWidth, kHeight, PixelDepth::Float);
  PixelWorld output(worlds, kWidth, kHeight, PixelDepth::Float);
  std::vector<std::string> texts;
  std::vector<bool> flagged;
  // Three renders at successive frame times read the message and display flag after each one. The
  // input content is irrelevant here.
  for (int render = 0; render < 3; ++render) {
    ASSERT_EQ(host->Render(input, output, FrameTime{render, 1, 24}), PF_Err_NONE);
    texts.emplace_back(host->LastOutData().return_msg);
    flagged.push_back((host->LastOutData().out_flags & answers::kDisplayErrorMessageFlag) != 0);
  }
  EXPECT_EQ(texts[0], "");
  EXPECT_FALSE(flagged[0]);
  // Only the second render carries the message, with the flag set. The third is silent again, so
  // the request is made once.
  EXPECT_EQ(texts[1], answers::kGpuOnlyMessagePremiere);
  EXPECT_TRUE(flagged[1]);
  EXPECT_EQ(texts[2], "");
  EXPECT_FALSE(flagged[2]);
}

// In After Effects a failed format query leaves the invalid format, of no bit depth: the render
// answers with 516 for the depth, whatever the query returned, and writes nothing.
TEST_P(SoftwareRenderTest, FailingPixelFormatQueryIsAWrongBitDepth) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  // The pixel-format query fails with out-of-memory while the worlds themselves are valid 8-bit
  // ones.
  host->State().faults.Fail(HostCall::WorldGetPixelFormat, PF_Err_OUT_OF_MEMORY);
  WorldRegistry& worlds = host->State().worlds;
  PixelWorld input(worlds, kWidth, kHeight, PixelDepth::Eight);
  PixelWorld output(worlds, kWidth, kHeight, PixelDepth::Eight);
  FillInput<PF_Pixel>(input, 255);
  // Filling the output with 0x5A, padding included, makes any write by the render detectable.
  std::memset(output.Row(0), 0x5A, static_cast<size_t>(output.Layer().rowbytes) * kHeight);
  // The result is 516 rather than the query's out-of-memory code.
  EXPECT_EQ(host->Render(input, output, FrameTime{}), 516);
  EXPECT_EQ(static_cast<unsigned char>(output.Row(kHeight - 1)[4]), 0x5A);
  // The log reports the depth as 0.
  EXPECT_EQ(CountLinesContaining(Log(), ":RenderCPU] :: Wrong bitdepth: 0"), 1u);
}

// A render command without a parameter array, or whose input entry is null, gives the render no
// input world: it answers for the missing world and touches nothing.
TEST_P(SoftwareRenderTest, RenderCommandWithoutAnInputLayerIsRefused) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  PixelWorld output(host->State().worlds, kWidth, kHeight, PixelDepth::Eight);
  std::memset(output.Row(0), 0x5A, static_cast<size_t>(output.Layer().rowbytes) * kHeight);
  // This array has 24 slots, all null, so its input entry at index 0 is null.
  std::vector<PF_ParamDef*> withoutInput(24, nullptr);
  for (PF_ParamDef** params : {static_cast<PF_ParamDef**>(nullptr), withoutInput.data()}) {
    SCOPED_TRACE(params ? "null input entry" : "no parameter array");
    // Send is used directly, not Render, so the test controls the parameter array passed with
    // PF_Cmd_RENDER.
    EXPECT_EQ(host->Send(PF_Cmd_RENDER, params, &output.Layer(), nullptr), 512);
    // The failure must not ask the host to display an error message.
    EXPECT_EQ(host->LastOutData().out_flags & answers::kDisplayErrorMessageFlag, 0);
  }
  EXPECT_EQ(static_cast<unsigned char>(output.Row(0)[0]), 0x5A);
  const auto log = Log();
  // One log line of each kind is expected per refused command, two in all.
  EXPECT_EQ(CountLinesContaining(log, ":RenderCPU] :: Input or Output data is unavailable"), 2u);
  EXPECT_EQ(CountLinesContaining(log, "PF_Cmd_RENDER. Code: PF_Err_INTERNAL_STRUCT_DAMAGED (512)"), 2u);
}

// Every test runs once per build listed by BothBuilds.
INSTANTIATE_TEST_SUITE_P(Builds, SoftwareRenderTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
