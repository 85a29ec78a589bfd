// The embedded OpenCL text, exactly as the win build holds it, checked by clang as OpenCL C 1.2 with
// the half-float switch line in front and without it, and broken copies the check must reject.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KernelTextCheck.h"
#include "KernelTextTestSupport.h"
#include "Quorvex_Kernel_Text.h"

namespace qvx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class OpenClTextTest : public ::testing::TestWithParam<bool> {
 protected:
  bool HalfFloatSwitch() const { return GetParam(); }
  // The switch line, when in front, moves every line of the text down by one.
  int FileLine(int textLine) const { return textLine + (HalfFloatSwitch() ? 1 : 0); }
};

TEST_P(OpenClTextTest, EmbeddedTextPasses) {
  const std::string text = kQuorvex_Kernel_OpenCLString;
  EXPECT_THAT(text, HasSubstr("__kernel void MainKernel("));
  EXPECT_THAT(text, HasSubstr("__kernel void ResizeKernel("));
  const TextCheck check = CheckOpenClText(text, HalfFloatSwitch(), TestFolder());
  EXPECT_TRUE(check.passed) << check.report;
}

// A C++ reference is no OpenCL C.
TEST_P(OpenClTextTest, CppConstructIsRejectedAtItsLine) {
  int line = 0;
  const std::string text =
      WithLinesAdded(kQuorvex_Kernel_OpenCLString, "static inline void broken(float& x) { x = 0.0f; }\n", line);
  const TextCheck check = CheckOpenClText(text, HalfFloatSwitch(), TestFolder());
  EXPECT_FALSE(check.passed);
  EXPECT_THAT(check.report, HasSubstr(LineMark(FileLine(line))));
}

// A fault in one branch of the half-float switch is found in that configuration only.
TEST_P(OpenClTextTest, HalfFloatBranchIsCheckedInItsConfiguration) {
  int line = 0;
  const std::string text = WithLinesAdded(kQuorvex_Kernel_OpenCLString,
                                          "#if GF_OPENCL_SUPPORTS_16F\n"
                                          "static inline float4 broken(global const half* p) { return vload_half4(p, 0); }\n"
                                          "#else\n"
                                          "static inline float4 broken(KernelInPixels image) { return ReadHalf4Bits(image); }\n"
                                          "#endif\n",
                                          line);
  const int halfLine = FileLine(line + 1);
  const int bitsLine = FileLine(line + 3);
  const TextCheck check = CheckOpenClText(text, HalfFloatSwitch(), TestFolder());
  EXPECT_FALSE(check.passed);
  EXPECT_THAT(check.report, HasSubstr(LineMark(HalfFloatSwitch() ? halfLine : bitsLine)));
  EXPECT_THAT(check.report, Not(HasSubstr(LineMark(HalfFloatSwitch() ? bitsLine : halfLine))));
}

INSTANTIATE_TEST_SUITE_P(HalfFloatSwitch, OpenClTextTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "On" : "Off");
                         });

}  // namespace
}  // namespace qvx::test
