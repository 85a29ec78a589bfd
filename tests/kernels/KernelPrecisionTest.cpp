// Precision of the dialects, read from what the build makes of the one kernel source. In CUDA the
// fractional constants of the maths are doubles, so their expressions run in double precision (PTX
// from nvcc -ptx); the Metal and OpenCL texts hold them as single-precision literals.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "Quorvex_Kernel_Text.h"

namespace {
struct Constant {
  const char* name;
  double value;
};
// The blend mask's edges, the split's π and scale, the grey weights.
constexpr Constant kConstants[] = {{"0.2", 0.2},   {"0.05", 0.05}, {"0.95", 0.95},
                                   {"pi", 3.141592653589793238},   {"0.0025", 0.0025},
                                   {"0.3", 0.3},   {"0.59", 0.59}, {"0.11", 0.11}};

// PTX writes a double immediate as 0d and 16 hex digits, a float one as 0f and 8.
std::string PtxDouble(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "0d%016llX", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
  return text;
}
std::string PtxFloat(float v) {
  char text[16];
  std::snprintf(text, sizeof text, "0f%08X", std::bit_cast<uint32_t>(v));
  return text;
}

// The body of entry `name`, up to the next entry.
std::string PtxEntry(const std::string& ptx, const std::string& name) {
  const size_t start = ptx.find(".entry " + name + "(");
  if (start == std::string::npos) return {};
  return ptx.substr(start, ptx.find(".entry ", start + 1) - start);
}
}  // namespace

TEST(KernelPrecision, CudaEvaluatesTheConstantsExpressionsInDouble) {
  std::ifstream file(QVX_KERNEL_PTX);
  ASSERT_TRUE(file) << QVX_KERNEL_PTX;
  std::stringstream text;
  text << file.rdbuf();
  const std::string main = PtxEntry(text.str(), "MainKernel");
  ASSERT_FALSE(main.empty());
  for (const Constant& c : kConstants) {
    // The compiler may fold a subtraction into the addition of the negated constant.
    const bool asDouble = main.find(PtxDouble(c.value)) != std::string::npos ||
                          main.find(PtxDouble(-c.value)) != std::string::npos;
    const bool asFloat = main.find(PtxFloat(float(c.value))) != std::string::npos ||
                         main.find(PtxFloat(-float(c.value))) != std::string::npos;
    EXPECT_TRUE(asDouble) << c.name << " is no double in MainKernel's PTX";
    EXPECT_FALSE(asFloat) << c.name << " appears in single precision in MainKernel's PTX";
  }
  EXPECT_NE(main.find("cvt.rn.f32.f64"), std::string::npos) << "double results are rounded to single when stored";
}

TEST(KernelPrecision, MetalAndOpenClTextsHoldSinglePrecisionLiterals) {
  // A fractional literal without the f suffix would be a double in those texts.
  const std::regex unsuffixed(R"((^|[^\w.])\d+\.\d*([eE][-+]?\d+)?(?![\w.]))");
  for (const char* text : {kQuorvex_Kernel_MetalString, kQuorvex_Kernel_OpenCLString}) {
    const std::string source = text;
    std::smatch match;
    EXPECT_FALSE(std::regex_search(source, match, unsuffixed)) << "double literal: " << match.str();
    for (const Constant& c : kConstants) {
      if (std::string(c.name) != "pi") {
        EXPECT_NE(source.find(std::string(c.name) + "f"), std::string::npos) << c.name;
      }
    }
  }
}
