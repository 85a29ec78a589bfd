// The software render path; built once against each deliverable (GCD loop and parallel-algorithm loop).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeHost.h"
#include "LogCapture.h"
#include "MachineInfo.h"
#include "TestWorld.h"
#include "core/Quorvex_CPU.h"

namespace {

constexpr A_long FourCC(const char (&code)[5]) { return PF_PIXEL_FORMAT_FOURCC(code[0], code[1], code[2], code[3]); }

void ResetStatus() {
  Machine::SkeletonInfo& record = Machine::SkeletonInfo::getInstance();
  auto status = record.lock();
  *status = Machine::SystemInfo{};
  record.gpuDown = true;
  record.cpuFallbackSeen = false;
}

// ---------------------------------------------------------------------------------------------
// dim

TEST(Dim, EightBitChannelsTruncate) {
  PF_Pixel in{200, 255, 1, 128}, out{};
  EXPECT_EQ(dim(nullptr, 0, 0, &in, &out), PF_Err_NONE);
  EXPECT_EQ(out.alpha, 200);
  EXPECT_EQ(out.red, 127);
  EXPECT_EQ(out.green, 0);
  EXPECT_EQ(out.blue, 64);
}

TEST(Dim, SixteenBitChannelsTruncate) {
  PF_Pixel16 in{65535, 65535, 1, 32768}, out{};
  dim(nullptr, 0, 0, &in, &out);
  EXPECT_EQ(out.alpha, 65535);
  EXPECT_EQ(out.red, 32767);
  EXPECT_EQ(out.green, 0);
  EXPECT_EQ(out.blue, 16384);
}

TEST(Dim, FloatChannelsKeepSignAndRange) {
  PF_PixelFloat in{1.0f, 0.3f, -0.5f, 2.0f}, out{};
  dim(nullptr, 0, 0, &in, &out);
  EXPECT_EQ(out.alpha, 1.0f);
  EXPECT_EQ(out.red, static_cast<float>(static_cast<double>(0.3f) * 0.5));
  EXPECT_EQ(out.green, -0.25f);
  EXPECT_EQ(out.blue, 1.0f);
}

TEST(Dim, InPlace) {
  PF_Pixel pixel{9, 9, 9, 9};
  dim(nullptr, 0, 0, &pixel, &pixel);
  EXPECT_EQ(pixel.alpha, 9);
  EXPECT_EQ(pixel.red, 4);
  EXPECT_EQ(pixel.blue, 4);
}

// ---------------------------------------------------------------------------------------------
// GetBitDepth

struct DepthGroup {
  int bits;
  std::vector<A_long> codes;
};

const std::vector<DepthGroup> kAfterEffectsDepths = {
    {32, {FourCC("ae32"), 0x41444340}},
    {16, {FourCC("ae16")}},
    {8, {FourCC("bgra"), FourCC("vuya"), FourCC("argb")}},
};

const std::vector<DepthGroup> kPremiereDepths = {
    {10, {FourCC("v210"), FourCC("v211"), FourCC("RGB1")}},
    {12, {0x32515040, 0x37515040, 0x50515040}},
    {16, {FourCC("Bgra"), FourCC("Vuya"), FourCC("Argb"), FourCC("Prgb"), FourCC("Xrgb"), FourCC("Bgrp"),
          FourCC("Bgrx")}},
    {32, {FourCC("VUp7"), FourCC("UYv7"), FourCC("VUx7"), FourCC("BGaL"), FourCC("ARgL"), FourCC("PRgL"),
          FourCC("XRgL"), FourCC("BGpL"), FourCC("BGxL"), FourCC("vUYa"), FourCC("BGra"), FourCC("VUya"),
          FourCC("ARgb"), FourCC("PRgb"), FourCC("XRgb"), FourCC("BGrp"), FourCC("VUyp"), FourCC("BGrx"),
          FourCC("VUyx"), FourCC("UYvy")}},
    {8, {FourCC("yuy2"), FourCC("yuy3"), FourCC("vup7"), FourCC("uyv7"), FourCC("vux7"), FourCC("VUYA"),
         FourCC("bgra"), FourCC("vuya"), FourCC("argb"), FourCC("prgb"), FourCC("xrgb"), FourCC("bgrp"),
         FourCC("vuyp"), FourCC("bgrx"), FourCC("vuyx"), FourCC("uyvy")}},
};

void ExpectDepths(A_long host, const std::vector<DepthGroup>& groups, std::size_t expectedCodes) {
  PF_InData in_data{};
  in_data.appl_id = host;
  std::size_t codes = 0;
  for (const auto& group : groups) {
    for (A_long code : group.codes) EXPECT_EQ(GetBitDepth(&in_data, code), group.bits) << std::hex << code;
    codes += group.codes.size();
  }
  EXPECT_EQ(codes, expectedCodes);
}

TEST(GetBitDepth, AfterEffectsList) { ExpectDepths(PF_APPL_ID_AE, kAfterEffectsDepths, 6); }
TEST(GetBitDepth, PremiereList) { ExpectDepths(PF_APPL_ID_PREMIERE, kPremiereDepths, 49); }

TEST(GetBitDepth, EachHostKnowsOnlyItsOwnList) {
  PF_InData afterEffects{}, premiere{};
  afterEffects.appl_id = PF_APPL_ID_AE;
  premiere.appl_id = PF_APPL_ID_PREMIERE;
  EXPECT_EQ(GetBitDepth(&afterEffects, FourCC("bgra")), 8);
  EXPECT_EQ(GetBitDepth(&premiere, FourCC("bgra")), 8);
  EXPECT_EQ(GetBitDepth(&afterEffects, FourCC("ae16")), 16);
  EXPECT_EQ(GetBitDepth(&premiere, FourCC("ae16")), 0);
  EXPECT_EQ(GetBitDepth(&afterEffects, FourCC("v210")), 0);
  EXPECT_EQ(GetBitDepth(&afterEffects, FourCC("BGRA")), 0);  // letter case matters
  EXPECT_EQ(GetBitDepth(&afterEffects, PF_PixelFormat_INVALID), 0);
}

// ---------------------------------------------------------------------------------------------
// RenderCPU

class RenderCPUTest : public ::testing::Test {
 public:
  void SetUp() override { ResetStatus(); }

  PF_Err Render(FakeHost& host, PF_LayerDef* input, PF_LayerDef* output) {
    host.out_data = PF_OutData{};
    const PF_Err err = RenderCPU(&host.in_data, &host.out_data, input, output);
    EXPECT_EQ(host.suites.outstanding(), 0);  // every suite acquired was released
    return err;
  }

  LogCapture log;
};

template <typename Pixel>
void FillPattern(TestWorld<Pixel>& world, double scale) {
  for (A_long y = 0; y < world.world.height; ++y) {
    for (A_long x = 0; x < world.world.width; ++x) {
      const double base = (x * 7 + y * 13) * scale;
      world.At(x, y) = Pixel{static_cast<decltype(Pixel::alpha)>(base + 3), static_cast<decltype(Pixel::red)>(base + 1),
                             static_cast<decltype(Pixel::green)>(base + 2), static_cast<decltype(Pixel::blue)>(base)};
    }
  }
}

template <typename Pixel>
void ExpectDimmed(TestWorld<Pixel>& input, TestWorld<Pixel>& output) {
  for (A_long y = 0; y < output.world.height; ++y) {
    for (A_long x = 0; x < output.world.width; ++x) {
      Pixel expected{};
      dim(nullptr, x, y, &input.At(x, y), &expected);
      ASSERT_EQ(std::memcmp(&output.At(x, y), &expected, sizeof(Pixel)), 0) << x << "," << y;
    }
  }
}

template <typename Pixel>
void RenderAndCompare(RenderCPUTest& test, FakeHost& host, A_long format, double scale) {
  FakeHost::worldFormat = format;
  TestWorld<Pixel> input(5, 3, 2), output(5, 3, 1, true);
  FillPattern(input, scale);
  EXPECT_EQ(test.Render(host, &input.world, &output.world), PF_Err_NONE);
  ExpectDimmed(input, output);
}

TEST_F(RenderCPUTest, EightSixteenAndFloatWorlds) {
  FakeHost host(PF_APPL_ID_AE);
  RenderAndCompare<PF_Pixel>(*this, host, FourCC("argb"), 1.0);
  RenderAndCompare<PF_Pixel16>(*this, host, FourCC("ae16"), 300.0);
  RenderAndCompare<PF_PixelFloat>(*this, host, FourCC("ae32"), 0.01);
}

TEST_F(RenderCPUTest, WorksOnMemoryPositions) {
  FakeHost host(PF_APPL_ID_AE);
  FakeHost::worldFormat = FourCC("bgra");
  TestWorld<PF_Pixel> input(1, 1), output(1, 1);
  const A_u_char bgra[4] = {200, 100, 50, 255};  // blue, green, red, alpha
  std::memcpy(&input.At(0, 0), bgra, 4);
  Render(host, &input.world, &output.world);
  A_u_char written[4];
  std::memcpy(written, &output.At(0, 0), 4);
  EXPECT_EQ(written[0], 200);
  EXPECT_EQ(written[1], 50);
  EXPECT_EQ(written[2], 25);
  EXPECT_EQ(written[3], 127);
}

TEST_F(RenderCPUTest, PremiereTakesTheFormatFromItsOwnSuite) {
  FakeHost host(PF_APPL_ID_PREMIERE);
  FakeHost::worldFormat = FourCC("ae32");
  FakeHost::worldResult = PF_Err_INVALID_INDEX;  // answered, but the frame is still written
  FakeHost::premiereFormat = FourCC("BGra");
  TestWorld<PF_PixelFloat> input(3, 2), output(3, 2);
  FillPattern(input, 0.1);
  EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_INVALID_INDEX);
  ExpectDimmed(input, output);
}

TEST_F(RenderCPUTest, UnusableDepthLeavesTheOutputAlone) {
  struct Case {
    A_long host;
    A_long format;
    const char* line;
  };
  const Case cases[] = {{PF_APPL_ID_PREMIERE, FourCC("v210"), "Wrong bitdepth: 10"},
                        {PF_APPL_ID_PREMIERE, 0x32515040, "Wrong bitdepth: 12"},
                        {PF_APPL_ID_AE, PF_PixelFormat_INVALID, "Wrong bitdepth: 0"}};
  for (const auto& c : cases) {
    FakeHost host(c.host);
    FakeHost::worldFormat = FakeHost::premiereFormat = c.format;
    TestWorld<PF_Pixel> input(2, 2), output(2, 2);
    FillPattern(input, 1.0);
    std::memset(output.Buffer().data(), 0x5A, output.Buffer().size() * sizeof(PF_Pixel));
    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(output.Buffer()[0].red, 0x5A);
    EXPECT_TRUE(log.Contains(std::string(":RenderCPU] :: ") + c.line)) << c.line;
  }
  EXPECT_TRUE(log.Lines().front().starts_with("ERROR [Quorvex_CPU.cpp:"));
}

TEST_F(RenderCPUTest, FailedWorldSuiteQueryInAfterEffects) {
  FakeHost host(PF_APPL_ID_AE);
  FakeHost::worldFormat = FourCC("bgra");
  FakeHost::worldResult = PF_Err_OUT_OF_MEMORY;
  TestWorld<PF_Pixel> input(2, 2), output(2, 2);
  // The suite's answer comes back (the format it reported still decides the depth).
  EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_OUT_OF_MEMORY);
}

TEST_F(RenderCPUTest, NullWorldsTouchNothing) {
  FakeHost host(PF_APPL_ID_AE);
  FakeHost::worldFormat = FourCC("bgra");
  Machine::SkeletonInfo::getInstance().cpuFallbackSeen = true;
  TestWorld<PF_Pixel> world(2, 2);
  EXPECT_EQ(Render(host, nullptr, &world.world), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(Render(host, &world.world, nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().statusMessage, "");
  EXPECT_EQ(host.out_data.out_flags, 0);
  EXPECT_TRUE(log.Contains(":RenderCPU] :: Input or Output data is unavailable"));
}

TEST_F(RenderCPUTest, MissingWorldSuiteThrowsTheMissingSuiteCode) {
  FakeHost host(PF_APPL_ID_AE);
  host.suites.missing = {kPFWorldSuite, kPFPixelFormatSuite};
  TestWorld<PF_Pixel> input(1, 1), output(1, 1);
  EXPECT_THROW(
      {
        try {
          RenderCPU(&host.in_data, &host.out_data, &input.world, &output.world);
        } catch (A_Err code) {
          EXPECT_EQ(code, A_Err_MISSING_SUITE);
          throw;
        }
      },
      A_Err);
}

// ---------------------------------------------------------------------------------------------
// The GPU-only message

struct HostCase {
  A_long applicationId;
  const char* hint;
  std::size_t messageLength;
};

const HostCase kHosts[] = {
    {PF_APPL_ID_AE, "Go in File > Project Settings and select 'Mercury GPU Acceleration'", 177},
    {PF_APPL_ID_PREMIERE, "Go in File > Project Settings > General and select 'Mercury GPU Acceleration'", 187},
};

TEST_F(RenderCPUTest, SecondSoftwareRenderShowsTheMessageOnce) {
  for (const auto& c : kHosts) {
    ResetStatus();
    {
      auto status = Machine::SkeletonInfo::getInstance().lock();
      status->gpuName = "Apple M1";
      status->gpuFramework = "Metal";
    }
    FakeHost host(c.applicationId);
    FakeHost::worldFormat = FakeHost::premiereFormat = FourCC("bgra");
    TestWorld<PF_Pixel> input(2, 2), output(2, 2);
    FillPattern(input, 1.0);

    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_EQ(host.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_STREQ(host.out_data.return_msg, "");
    ExpectDimmed(input, output);
    EXPECT_TRUE(Machine::SkeletonInfo::getInstance().cpuFallbackSeen);

    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_NE(host.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    const std::string message = std::string(
                                    "Wrong Settings for GPU Acceleration\n\nSorry, the current version of the "
                                    "plugin only supports GPU acceleration. ") +
                                c.hint;
    EXPECT_EQ(host.out_data.return_msg, message);
    EXPECT_EQ(message.size(), c.messageLength);
    const Machine::SystemInfo shown = Machine::SkeletonInfo::getInstance().snapshot();
    EXPECT_EQ(shown.statusMessage, "Quorvex cannot render using CPU only.");
    EXPECT_EQ(shown.statusHint, c.hint);
    EXPECT_EQ(shown.gpuName, "");
    EXPECT_EQ(shown.gpuFramework, "");

    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_EQ(host.out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_STREQ(host.out_data.return_msg, "");
  }
}

TEST_F(RenderCPUTest, NoMessageAfterAGpuDeviceSetUp) {
  FakeHost host(PF_APPL_ID_AE);
  FakeHost::worldFormat = FourCC("bgra");
  {
    // What GPU device set-up does to the record.
    auto status = Machine::SkeletonInfo::getInstance().lock();
    status->gpuFramework = "OpenCL";
    status.record().gpuDown = false;
    status.record().cpuFallbackSeen = false;
  }
  TestWorld<PF_Pixel> input(2, 2), output(2, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_EQ(host.out_data.out_flags, 0);
  }
  EXPECT_FALSE(Machine::SkeletonInfo::getInstance().cpuFallbackSeen);
  EXPECT_EQ(Machine::SkeletonInfo::getInstance().snapshot().statusMessage, "");
}

TEST_F(RenderCPUTest, InputSmallerThanOutputIsPaddedWithTransparentBlack) {
  FakeHost host(PF_APPL_ID_AE);
  FakeHost::worldFormat = FourCC("argb");
  TestWorld<PF_Pixel> input(4, 3), output(6, 5);
  FillPattern(input, 1.0);
  std::memset(output.Buffer().data(), 0xAB, output.Buffer().size() * sizeof(PF_Pixel));
  EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
  for (A_long y = 0; y < 5; ++y) {
    for (A_long x = 0; x < 6; ++x) {
      PF_Pixel expected{};
      if (x < 4 && y < 3) dim(nullptr, x, y, &input.At(x, y), &expected);
      EXPECT_EQ(std::memcmp(&output.At(x, y), &expected, sizeof expected), 0) << x << "," << y;
    }
  }
}

}  // namespace
