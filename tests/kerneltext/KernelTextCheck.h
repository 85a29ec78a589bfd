// Compiles the embedded kernel texts with clang, in the language each device compiles them in, and
// reports what a device's compiler would reject.
#pragma once
#include <filesystem>
#include <string>

namespace qvx::test {

struct TextCheck {
  bool passed = false;
  std::string report;  // clang's diagnostics and the faults found, each naming its line
};

// The Metal text as C++14 against our stand-in <metal_stdlib>, then a look through its syntax tree
// for what Metal lacks. The text is written into `folder`.
TextCheck CheckMetalText(const std::string& text, const std::filesystem::path& folder);

// The OpenCL text as OpenCL C 1.2 with the effect's build options, with or without the half-float
// switch line in front, as the effect builds it for a device with or without half-float support.
TextCheck CheckOpenClText(const std::string& text, bool halfFloatSwitch, const std::filesystem::path& folder);

// The line in front of the OpenCL text for a device that supports half floats.
inline constexpr char kOpenClHalfFloatSwitch[] = "#define GF_OPENCL_SUPPORTS_16F 1\n";

}  // namespace qvx::test
