/*
 * Checks that CLErr formats an OpenCL status as a 32-bit hex pattern followed by a name, and that
 * OPENCL_ERROR_NAMES holds the expected set of codes.
 */
#include <gtest/gtest.h>

#include "AePrGPU_OpenCL_Errors.h"

// Negative codes print as their 32-bit two's-complement pattern, e.g. -5 as 0xFFFFFFFB. Codes the
// table lacks, here -20, -69, 5 and 4483, fall back to "Unknown error".
TEST(OpenClErrors, FormatsCodeAndText) {
  const struct { cl_int code; const char* text; } cases[] = {
      {0, "Code: 0x0 (Success)"},
      {-5, "Code: 0xFFFFFFFB (Out of resources)"},
      {-11, "Code: 0xFFFFFFF5 (Build program failure)"},
      {-19, "Code: 0xFFFFFFED (Kernel argument information not available)"},
      {-20, "Code: 0xFFFFFFEC (Unknown error)"},
      {-30, "Code: 0xFFFFFFE2 (Invalid value)"},
      {-68, "Code: 0xFFFFFFBC (Invalid device partition count)"},
      {-69, "Code: 0xFFFFFFBB (Unknown error)"},
      {5, "Code: 0x5 (Unknown error)"},
      {4483, "Code: 0x1183 (Unknown error)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLErr(c.code), c.text) << c.code;
  }
}

// The table has 59 entries and none from -29 through -20. Two names on either side of that gap are
// pinned exactly.
TEST(OpenClErrors, TableHoldsTheOpenCl12Codes) {
  EXPECT_EQ(OPENCL_ERROR_NAMES.size(), 59u);
  for (cl_int code = -29; code <= -20; ++code) {
    EXPECT_EQ(OPENCL_ERROR_NAMES.count(code), 0u) << code;
  }
  EXPECT_STREQ(OPENCL_ERROR_NAMES.at(-46), "Invalid kernel name");
  EXPECT_STREQ(OPENCL_ERROR_NAMES.at(-60), "Invalid OpenGL object");
}
