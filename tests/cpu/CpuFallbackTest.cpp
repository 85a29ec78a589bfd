// The software render path; built once against each deliverable (GCD loop and parallel-algorithm loop).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectAnswers.h"
#include "FakeHost.h"
#include "LogCapture.h"
#include "MachineInfo.h"
#include "TestWorld.h"
#include "core/Quorvex_CPU.h"

namespace {

// Builds a pixel-format code from a four-letter literal with the SDK macro; the array reference
// accepts only four characters plus a terminator.
constexpr A_long FourCC(const char (&code)[5]) { return PF_PIXEL_FORMAT_FOURCC(code[0], code[1], code[2], code[3]); }

// Resets the shared machine record: an empty SystemInfo under its lock, gpuDown true and
// cpuFallbackSeen false. That is the starting state the GPU-only message tests count from.
void ResetStatus() {
  Machine::SkeletonInfo& record = Machine::SkeletonInfo::getInstance();
  auto status = record.lock();
  *status = Machine::SystemInfo{};
  record.gpuDown = true;
  record.cpuFallbackSeen = false;
}

// ---------------------------------------------------------------------------------------------
// dim

// Each depth's halving worked out by hand: colour channels halved (integers truncated toward
// zero), alpha kept. A world is filled with the inputs in turn and must come back as the outputs.
template <typename Pixel>
struct Halved {
  // One pixel to feed to dim and the pixel it must come back as.
  Pixel in, out;
};

template <typename Pixel>
const std::vector<Halved<Pixel>>& HalvingTable();

template <>
const std::vector<Halved<PF_Pixel>>& HalvingTable() {
  // Fields run alpha, red, green, blue. For example, {255, 254, 3, 100} keeps alpha 255 and halves
  // the rest to 127, 1 (3 / 2 truncated) and 50.
  static const std::vector<Halved<PF_Pixel>> table = {
      {answers::kHalvingInput, answers::kHalvingOutput}, {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{255, 254, 3, 100}, {255, 127, 1, 50}}, {{17, 9, 11, 13}, {17, 4, 5, 6}},
      {{128, 77, 200, 31}, {128, 38, 100, 15}}, {{1, 2, 255, 129}, {1, 1, 127, 64}},
      {{9, 9, 9, 9}, {9, 4, 4, 4}},
  };
  return table;
}

template <>
const std::vector<Halved<PF_Pixel16>>& HalvingTable() {
  // At 16 bits the halving also truncates: 65535 gives 32767 and 1 gives 0.
  static const std::vector<Halved<PF_Pixel16>> table = {
      {{65535, 65535, 1, 32768}, {65535, 32767, 0, 16384}}, {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{300, 301, 599, 40001}, {300, 150, 299, 20000}},     {{12345, 65534, 3, 1000}, {12345, 32767, 1, 500}},
      {{7, 1, 2, 65533}, {7, 0, 1, 32766}},
  };
  return table;
}

template <>
const std::vector<Halved<PF_PixelFloat>>& HalvingTable() {
  // Float halving is exact and keeps the sign, for example -1.5 gives -0.75 and 65504 gives 32752;
  // alpha is kept even when negative.
  static const std::vector<Halved<PF_PixelFloat>> table = {
      {answers::kHalvingInputFloat, answers::kHalvingOutputFloat},
      {{0.25f, 0.75f, -1.5f, 0.0f}, {0.25f, 0.375f, -0.75f, 0.0f}},
      {{0.5f, 1.0f, 3.0f, -0.125f}, {0.5f, 0.5f, 1.5f, -0.0625f}},
      {{-2.0f, 0.1f, 10.0f, 65504.0f}, {-2.0f, 0.05f, 5.0f, 32752.0f}},
  };
  return table;
}

// Compares all four fields and, on a mismatch, prints both pixels as alpha, red, green, blue. The
// unary plus prints 8-bit channels as numbers instead of characters.
template <typename Pixel>
::testing::AssertionResult SamePixel(const Pixel& actual, const Pixel& expected) {
  if (actual.alpha == expected.alpha && actual.red == expected.red && actual.green == expected.green &&
      actual.blue == expected.blue) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "{" << +actual.alpha << ", " << +actual.red << ", " << +actual.green << ", "
                                       << +actual.blue << "}, expected {" << +expected.alpha << ", " << +expected.red
                                       << ", " << +expected.green << ", " << +expected.blue << "}";
}

template <typename Pixel>
class Dim : public ::testing::Test {};
using PixelTypes = ::testing::Types<PF_Pixel, PF_Pixel16, PF_PixelFloat>;
// The same test runs for 8-bit, 16-bit and float pixels.
TYPED_TEST_SUITE(Dim, PixelTypes);

TYPED_TEST(Dim, HalvesTheColourChannelsAndKeepsAlphaAlsoInPlace) {
  for (const Halved<TypeParam>& row : HalvingTable<TypeParam>()) {
    TypeParam in = row.in, out{};
    // The output is pre-filled with 0x5A bytes so any channel dim fails to write shows up as a
    // mismatch.
    std::memset(&out, 0x5A, sizeof out);
    // dim is called with a null refcon and coordinates 0, 0; its result here depends only on the
    // pixels.
    EXPECT_EQ(dim(nullptr, 0, 0, &in, &out), PF_Err_NONE);
    EXPECT_TRUE(SamePixel(out, row.out));
    EXPECT_TRUE(SamePixel(in, row.in)) << "the input is left as it was";
    TypeParam pixel = row.in;
    // Input and output are the same pixel, so halving must work in place.
    EXPECT_EQ(dim(nullptr, 0, 0, &pixel, &pixel), PF_Err_NONE);
    EXPECT_TRUE(SamePixel(pixel, row.out)) << "in place";
  }
}

// ---------------------------------------------------------------------------------------------
// GetBitDepth

struct DepthGroup {
  int bits;
  std::vector<A_long> codes;
};

// Six After Effects codes in all; the hex constant is listed as it stands.
const std::vector<DepthGroup> kAfterEffectsDepths = {
    {32, {FourCC("ae32"), 0x41444340}},
    {16, {FourCC("ae16")}},
    {8, {FourCC("bgra"), FourCC("vuya"), FourCC("argb")}},
};

// Premiere's 49 codes: 3 at 10 bits, 3 at 12, 7 at 16, 20 at 32 and 16 at 8.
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

// Checks every code's depth and that the tables hold exactly expectedCodes entries, so a code
// dropped from a list is caught.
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

TEST(GetBitDepth, EveryAfterEffectsCodeGivesItsDepth) { ExpectDepths(PF_APPL_ID_AE, kAfterEffectsDepths, 6); }
TEST(GetBitDepth, EveryPremiereCodeGivesItsDepth) { ExpectDepths(PF_APPL_ID_PREMIERE, kPremiereDepths, 49); }

// A code counts only for the host whose list holds it. "ae16" is 16 bits for After Effects but 0
// for Premiere, and a wrong-case or invalid code gives 0.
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

  // out_data is cleared before each call, so the flags and message seen belong to this render
  // only. The check afterwards requires every acquired suite to be released.
  PF_Err Render(FakeHost& host, PF_LayerDef* input, PF_LayerDef* output) {
    host.out_data = PF_OutData{};
    const PF_Err err = RenderCPU(&host.in_data, &host.out_data, input, output);
    EXPECT_EQ(host.suites.outstanding(), 0);  // every suite acquired was released
    return err;
  }

  LogCapture log;
};

// The row for pixel (x, y) is picked by its row-major index modulo the table size. In a 5-wide
// world, pixel (2, 1) has index 7, and with the seven-row 8-bit table it uses row 0.
template <typename Pixel>
const Halved<Pixel>& HalvingAt(A_long x, A_long y, A_long width) {
  const auto& table = HalvingTable<Pixel>();
  return table[static_cast<std::size_t>(y * width + x) % table.size()];
}

template <typename Pixel>
void FillFromTable(TestWorld<Pixel>& world) {
  for (A_long y = 0; y < world.world.height; ++y) {
    for (A_long x = 0; x < world.world.width; ++x) world.At(x, y) = HalvingAt<Pixel>(x, y, world.world.width).in;
  }
}

// The output holds the table's outputs where the input covers it and transparent black elsewhere.
template <typename Pixel>
void ExpectHalved(const TestWorld<Pixel>& input, TestWorld<Pixel>& output) {
  for (A_long y = 0; y < output.world.height; ++y) {
    for (A_long x = 0; x < output.world.width; ++x) {
      // Output pixels beyond the input's width or height are expected to be Pixel{}, all zero.
      const bool covered = x < input.world.width && y < input.world.height;
      const Pixel expected = covered ? HalvingAt<Pixel>(x, y, input.world.width).out : Pixel{};
      ASSERT_TRUE(SamePixel(output.At(x, y), expected)) << "at " << x << "," << y;
    }
  }
}

template <typename Pixel>
void RenderAndCompare(RenderCPUTest& test, FakeHost& host, A_long format) {
  host.formats.worldFormat = format;
  TestWorld<Pixel> input(5, 3, 2), output(5, 3, 1, true);
  FillFromTable(input);
  EXPECT_EQ(test.Render(host, &input.world, &output.world), PF_Err_NONE);
  ExpectHalved(input, output);
}

// One host answers three formats in turn; the named format decides which pixel type the render
// handles.
TEST_F(RenderCPUTest, EveryDepthIsWrittenHalvedWithAlphaKept) {
  FakeHost host(PF_APPL_ID_AE);
  RenderAndCompare<PF_Pixel>(*this, host, FourCC("argb"));
  RenderAndCompare<PF_Pixel16>(*this, host, FourCC("ae16"));
  RenderAndCompare<PF_PixelFloat>(*this, host, FourCC("ae32"));
}

// The bytes are halved by their position in PF_Pixel, not by the format's letter order. Byte 0
// (200) is kept as alpha, and bytes 1 to 3 become 100 / 2 = 50, 50 / 2 = 25 and 255 / 2 = 127.
TEST_F(RenderCPUTest, WorksOnMemoryPositions) {
  FakeHost host(PF_APPL_ID_AE);
  host.formats.worldFormat = FourCC("bgra");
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

// In Premiere the depth comes from the pixel-format suite's "BGra", not the world suite's "ae32".
// The world suite's error is still returned, though the frame is written.
TEST_F(RenderCPUTest, PremiereTakesTheFormatFromItsOwnSuite) {
  FakeHost host(PF_APPL_ID_PREMIERE);
  host.formats.worldFormat = FourCC("ae32");
  host.formats.worldError = PF_Err_INVALID_INDEX;  // answered, but the frame is still written
  host.formats.premiereFormat = FourCC("BGra");
  TestWorld<PF_PixelFloat> input(3, 2), output(3, 2);
  FillFromTable(input);
  EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_INVALID_INDEX);
  ExpectHalved(input, output);
}

TEST_F(RenderCPUTest, UnusableDepthLeavesTheOutputAlone) {
  struct Case {
    A_long host;
    A_long format;
    const char* line;
  };
  // 10-bit and 12-bit Premiere formats and the invalid After Effects format are refused with
  // PF_Err_BAD_CALLBACK_PARAM. The log line names the depth found.
  const Case cases[] = {{PF_APPL_ID_PREMIERE, FourCC("v210"), "Wrong bitdepth: 10"},
                        {PF_APPL_ID_PREMIERE, 0x32515040, "Wrong bitdepth: 12"},
                        {PF_APPL_ID_AE, PF_PixelFormat_INVALID, "Wrong bitdepth: 0"}};
  for (const auto& c : cases) {
    FakeHost host(c.host);
    host.formats.worldFormat = host.formats.premiereFormat = c.format;
    TestWorld<PF_Pixel> input(2, 2), output(2, 2);
    FillFromTable(input);
    // The 0x5A fill shows whether the refused render wrote anything to the output.
    std::memset(output.Buffer().data(), 0x5A, output.Buffer().size() * sizeof(PF_Pixel));
    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(output.Buffer()[0].red, 0x5A);
    EXPECT_TRUE(log.Contains(std::string(":RenderCPU] :: ") + c.line)) << c.line;
  }
  // The first captured line is the error logged from the CPU source file, with no timestamp before
  // it.
  EXPECT_TRUE(log.Lines().front().starts_with("ERROR [Quorvex_CPU.cpp:"));
}

// A failed query leaves the format the effect started with, the invalid one, of no depth: 516 and
// nothing written, whatever format the host would have named.
TEST_F(RenderCPUTest, FailedFormatQueryLeavesNoDepthAndAnswers516) {
  struct Case {
    const char* label;
    A_long host;
    PF_Err worldError, premiereError;
  };
  const Case cases[] = {{"After Effects, world suite", PF_APPL_ID_AE, PF_Err_OUT_OF_MEMORY, PF_Err_NONE},
                        {"Premiere Pro, pixel-format suite", PF_APPL_ID_PREMIERE, PF_Err_NONE, PF_Err_OUT_OF_MEMORY}};
  for (const auto& c : cases) {
    // A fresh capture per case, so each case's log line is checked by itself.
    LogCapture caseLog;
    FakeHost host(c.host);
    host.formats.worldFormat = host.formats.premiereFormat = FourCC("bgra");
    host.formats.worldError = c.worldError;
    host.formats.premiereError = c.premiereError;
    TestWorld<PF_Pixel> input(2, 2), output(2, 2);
    FillFromTable(input);
    std::memset(output.Buffer().data(), 0x5A, output.Buffer().size() * sizeof(PF_Pixel));
    // Either suite failing gives 516 and no writes, even though both formats are set to a usable
    // "bgra".
    EXPECT_EQ(Render(host, &input.world, &output.world), 516) << c.label;
    EXPECT_EQ(output.Buffer()[0].red, 0x5A) << c.label;
    EXPECT_TRUE(caseLog.Contains(":RenderCPU] :: Wrong bitdepth: 0")) << c.label;
  }
}

// A null input or output returns INTERNAL_STRUCT_DAMAGED, and no GPU-only message is raised even
// with cpuFallbackSeen already set.
TEST_F(RenderCPUTest, NullWorldsTouchNothing) {
  FakeHost host(PF_APPL_ID_AE);
  host.formats.worldFormat = FourCC("bgra");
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
  // With both suites missing, RenderCPU throws an A_Err instead of returning. The inner catch
  // checks the code and rethrows so EXPECT_THROW still sees the exception.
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
  const char* message;
};

// Each host has its own hint and message text.
const HostCase kHosts[] = {
    {PF_APPL_ID_AE, answers::kGpuOnlyHintAfterEffects, answers::kGpuOnlyMessageAfterEffects},
    {PF_APPL_ID_PREMIERE, answers::kGpuOnlyHintPremiere, answers::kGpuOnlyMessagePremiere},
};

// With gpuDown set, the first software render only sets cpuFallbackSeen. The second raises the
// message, sets the status message and hint and clears the GPU name and framework. The third shows
// nothing again.
TEST_F(RenderCPUTest, SecondSoftwareRenderShowsTheMessageOnce) {
  for (const auto& c : kHosts) {
    ResetStatus();
    {
      // The braces release the lock before rendering, since RenderCPU updates the same record.
      auto status = Machine::SkeletonInfo::getInstance().lock();
      status->gpuName = "Apple M1";
      status->gpuFramework = "Metal";
    }
    FakeHost host(c.applicationId);
    host.formats.worldFormat = host.formats.premiereFormat = FourCC("bgra");
    TestWorld<PF_Pixel> input(2, 2), output(2, 2);
    FillFromTable(input);

    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_EQ(host.out_data.out_flags & answers::kDisplayErrorMessageFlag, 0);
    EXPECT_STREQ(host.out_data.return_msg, "");
    ExpectHalved(input, output);
    EXPECT_TRUE(Machine::SkeletonInfo::getInstance().cpuFallbackSeen);

    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_NE(host.out_data.out_flags & answers::kDisplayErrorMessageFlag, 0);
    EXPECT_STREQ(host.out_data.return_msg, c.message);
    const Machine::SystemInfo shown = Machine::SkeletonInfo::getInstance().snapshot();
    EXPECT_EQ(shown.statusMessage, answers::kGpuOnlyStatus);
    EXPECT_EQ(shown.statusHint, c.hint);
    EXPECT_EQ(shown.gpuName, "");
    EXPECT_EQ(shown.gpuFramework, "");

    EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
    EXPECT_EQ(host.out_data.out_flags & answers::kDisplayErrorMessageFlag, 0);
    EXPECT_STREQ(host.out_data.return_msg, "");
  }
}

// Once GPU device set-up has cleared gpuDown, repeated software renders raise no message and leave
// cpuFallbackSeen false.
TEST_F(RenderCPUTest, NoMessageAfterAGpuDeviceSetUp) {
  FakeHost host(PF_APPL_ID_AE);
  host.formats.worldFormat = FourCC("bgra");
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

// A 4 × 3 input inside a 6 × 5 output pre-filled with 0xAB: every output pixel outside the input
// must come back all zero, so the render must also clear the parts it does not cover.
TEST_F(RenderCPUTest, InputSmallerThanOutputIsPaddedWithTransparentBlack) {
  FakeHost host(PF_APPL_ID_AE);
  host.formats.worldFormat = FourCC("argb");
  TestWorld<PF_Pixel> input(4, 3), output(6, 5);
  FillFromTable(input);
  std::memset(output.Buffer().data(), 0xAB, output.Buffer().size() * sizeof(PF_Pixel));
  EXPECT_EQ(Render(host, &input.world, &output.world), PF_Err_NONE);
  ExpectHalved(input, output);
}

}  // namespace
