// Metal stand-in: what "compiling" Metal text means here. The text is not translated; the
// stand-in finds the kernels it declares (with the buffer indices of their parameters) and
// reports the diagnostics it can see: #error and #warning directives, unbalanced brackets and
// kernels declared twice, in the Metal compiler's "program_source:LINE:COLUMN:" form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <Foundation/NSTypes.hpp>

namespace MTL::StandIn {

struct KernelDeclaration {
  std::string name;
  std::vector<NS::UInteger> bufferIndices;
};

struct Diagnostic {
  unsigned line = 0;
  unsigned column = 0;
  bool isError = true;
  std::string message;
  std::string sourceLine;
};

struct SourceScan {
  std::vector<KernelDeclaration> kernels;
  std::vector<Diagnostic> diagnostics;
  bool hasErrors() const;
};

SourceScan ScanMetalSource(std::string_view source);

// The compiler's report: one entry per diagnostic, each followed by its source line and a caret.
std::string FormatDiagnostics(const std::vector<Diagnostic>& diagnostics, bool failed);

}  // namespace MTL::StandIn
