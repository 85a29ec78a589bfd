// The embedded Metal text, exactly as the mac build holds it, checked by clang as C++14 against our
// stand-in <metal_stdlib>, and broken copies of it that the check must reject at the right line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KernelTextCheck.h"
#include "KernelTextTestSupport.h"
#include "Quorvex_Kernel_Text.h"

namespace qvx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(MetalTextTest, EmbeddedTextPasses) {
  const std::string text = kQuorvex_Kernel_MetalString;
  EXPECT_THAT(text, HasSubstr("kernel void MainKernel("));
  EXPECT_THAT(text, HasSubstr("kernel void ResizeKernel("));
  const TextCheck check = CheckMetalText(text, TestFolder());
  EXPECT_TRUE(check.passed) << check.report;
}

struct BrokenLine {
  const char* fault;
  const char* line;      // added at the end of the embedded text
  const char* reported;  // what the report must say about that line
};

void PrintTo(const BrokenLine& broken, std::ostream* out) { *out << broken.fault; }

class MetalTextBrokenTest : public ::testing::TestWithParam<BrokenLine> {};

TEST_P(MetalTextBrokenTest, IsRejectedAtItsLine) {
  int line = 0;
  const std::string text = WithLinesAdded(kQuorvex_Kernel_MetalString, std::string(GetParam().line) + "\n", line);
  const TextCheck check = CheckMetalText(text, TestFolder());
  EXPECT_FALSE(check.passed);
  EXPECT_THAT(check.report, HasSubstr(LineMark(line)));
  EXPECT_THAT(check.report, HasSubstr(GetParam().reported));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MetalTextBrokenTest,
    ::testing::Values(
        // Metal's fabs takes floating-point scalars and vectors only.
        BrokenLine{"IntegerToFabs", "static inline int broken(int x) { return fabs(x); }", "'fabs'"},
        // Metal has no double at all.
        BrokenLine{"DoubleToSqrt", "static inline float broken(float x) { return sqrt((double)x); }", "'sqrt'"},
        // Vectors of different element types do not mix without an explicit conversion.
        BrokenLine{"FloatPlusHalfVector", "static inline float4 broken(float4 p, half4 h) { return p + h; }",
                   "invalid operands"},
        // Vectors of different widths do not meet in a built-in.
        BrokenLine{"VectorWidthsDiffer", "static inline float2 broken(float4 p, float2 q) { return fmin(p, q); }",
                   "'fmin'"},
        // No C++ standard library in Metal.
        BrokenLine{"StandardLibrary", "static inline float broken(float x) { return std::max(x, 1.0f); }",
                   "undeclared identifier 'std'"},
        BrokenLine{"Exception", "static inline float broken(float x) { if (x < 0.0f) { throw 1; } return x; }",
                   "exceptions disabled"},
        BrokenLine{"PointerWithoutAddressSpace", "static inline float broken(const float* values) { return values[0]; }",
                   "pointer without an address space"},
        BrokenLine{"CastWithoutAddressSpace",
                   "static inline uint broken(KernelInPixels image) { return ((const uint*)image)[0]; }",
                   "pointer without an address space"},
        BrokenLine{"Recursion", "static inline uint broken(uint n) { return n == 0u ? 0u : broken(n - 1u); }",
                   "recursion: 'broken' calls itself"},
        BrokenLine{"FunctionPointer",
                   "static inline float twice(float x) { return 2.0f * x; } "
                   "static inline float broken(float x) { float (*f)(float) = twice; return f(x); }",
                   "function pointer"},
        BrokenLine{"VirtualFunction", "struct Broken { virtual float value() const { return 1.0f; } };",
                   "virtual function"},
        BrokenLine{"Goto", "static inline float broken(float x) { if (x < 0.0f) { goto done; } x = 1.0f; done: return x; }",
                   "goto"}),
    [](const ::testing::TestParamInfo<BrokenLine>& row) { return std::string(row.param.fault); });

// Mutual recursion, over two lines: the call that closes the circle is named.
TEST(MetalTextTest, MutualRecursionIsRejected) {
  int line = 0;
  const std::string text = WithLinesAdded(kQuorvex_Kernel_MetalString,
                                          "static inline uint odd(uint n);\n"
                                          "static inline uint even(uint n) { return n == 0u ? 1u : odd(n - 1u); }\n"
                                          "static inline uint odd(uint n) { return n == 0u ? 0u : even(n - 1u); }\n",
                                          line);
  const TextCheck check = CheckMetalText(text, TestFolder());
  EXPECT_FALSE(check.passed);
  EXPECT_THAT(check.report, HasSubstr(LineMark(line + 1) + " error: recursion: 'even' calls 'odd'"));
  EXPECT_THAT(check.report, HasSubstr(LineMark(line + 2) + " error: recursion: 'odd' calls 'even'"));
}

// A fault inside the kit's own text: the pixel pointer type loses its address space.
TEST(MetalTextTest, PixelTypeWithoutAddressSpaceIsRejected) {
  std::string text = kQuorvex_Kernel_MetalString;
  const std::string sound = "typedef device const float4* KernelInPixels;";
  const size_t at = text.find(sound);
  ASSERT_NE(at, std::string::npos) << "the text no longer declares KernelInPixels as the test expects";
  text.replace(at, sound.size(), "typedef const float4* KernelInPixels;");
  const int line = LineCount(text.substr(0, at + 1));
  const TextCheck check = CheckMetalText(text, TestFolder());
  EXPECT_FALSE(check.passed);
  EXPECT_THAT(check.report, HasSubstr(LineMark(line) + " error: pointer without an address space"));
}

// A pointer to thread memory names its address space and passes, as it does in Metal.
TEST(MetalTextTest, ThreadPointerPasses) {
  int line = 0;
  const std::string text = WithLinesAdded(
      kQuorvex_Kernel_MetalString,
      "static inline void halve(thread float* value) { *value = *value * 0.5f; }\n"
      "static inline float halved(float x) { halve(&x); return x; }\n",
      line);
  const TextCheck check = CheckMetalText(text, TestFolder());
  EXPECT_TRUE(check.passed) << check.report;
  EXPECT_THAT(check.report, Not(HasSubstr("error")));
}

}  // namespace
}  // namespace qvx::test
