// Looks through clang's syntax-tree dump (-Xclang -ast-dump) of a Metal kernel text compiled as C++
// for what C++ accepts and the Metal language does not: a pointer without an address space, a
// recursive call, a function pointer, a virtual function, goto. Only what stands in the text itself
// counts, not what the stand-in <metal_stdlib> declares.
#pragma once
#include <string>
#include <vector>

namespace qvx::test {

struct MetalFault {
  int line;  // in the kernel text, 1-based
  std::string what;
};

// `textPath` is the kernel text's path as clang was given it.
std::vector<MetalFault> FindMetalFaults(const std::string& astDump, const std::string& textPath);

}  // namespace qvx::test
