#include "KernelTextCheck.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "CommandRun.h"
#include "MetalAstScan.h"

namespace qvx::test {
namespace {

std::filesystem::path WriteText(const std::string& text, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// clang's own failure report, or a pass.
TextCheck FromCompile(const CommandRun& run) {
  if (run.exitCode == 0) {
    return {true, ""};
  }
  return {false, "clang exited with " + std::to_string(run.exitCode) + ":\n" + run.err};
}

}  // namespace

TextCheck CheckMetalText(const std::string& text, const std::filesystem::path& folder) {
  const std::filesystem::path path = WriteText(text, folder / "kQuorvex_Kernel_MetalString.metal");
  // C++14 is the language Metal's is based on. The target only gives `half` a true 16-bit float
  // type in clang 14 (AArch64 has one); nothing of the host's or any system header is seen. The
  // address-space markers are attributes clang ignores for this target, hence no warning for them.
  const CommandRun run = RunCommand(
      QVX_CLANG,
      "-x c++ -std=c++14 --target=aarch64-linux-gnu -fsyntax-only -nostdinc -nostdinc++ -fno-exceptions "
      "-fno-rtti -fno-color-diagnostics -Wno-ignored-attributes -I '" QVX_METAL_STDLIB_DIR "' "
      "-Xclang -ast-dump '" + path.string() + "'",
      folder);
  TextCheck check = FromCompile(run);
  if (!check.passed) {
    return check;
  }
  const std::vector<std::string> lines = Lines(text);
  for (const MetalFault& fault : FindMetalFaults(run.out, path.string())) {
    check.passed = false;
    const size_t index = static_cast<size_t>(fault.line) - 1;
    check.report += path.string() + ":" + std::to_string(fault.line) + ": error: " + fault.what + "\n  " +
                    (index < lines.size() ? lines[index] : std::string()) + "\n";
  }
  return check;
}

TextCheck CheckOpenClText(const std::string& text, bool halfFloatSwitch, const std::filesystem::path& folder) {
  const std::filesystem::path path = WriteText((halfFloatSwitch ? kOpenClHalfFloatSwitch : "") + text,
                                               folder / "kQuorvex_Kernel_OpenCLString.cl");
  // The options are those the effect builds the program with: single-precision constants, relaxed
  // maths. SPIR is the target of no particular device.
  return FromCompile(RunCommand(QVX_CLANG,
                                "-x cl -cl-std=CL1.2 --target=spir64 -Xclang -finclude-default-header "
                                "-cl-single-precision-constant -cl-fast-relaxed-math -fsyntax-only "
                                "-fno-color-diagnostics '" + path.string() + "'",
                                folder));
}

}  // namespace qvx::test
