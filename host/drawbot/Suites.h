// How the stand-in host's basic suite finds the suites of this library.
#pragma once
#include <cstdint>
#include <span>

namespace drawbot {

struct SuiteEntry {
  const char* name;
  int32_t version;
  const void* suite;
};

// The four Drawbot suites ("DRAWBOT Draw/Supplier/Surface/Path Suite", version 1) and
// "PF Effect Custom UI Suite" version 1, for a host to put in its suite table.
std::span<const SuiteEntry> allSuites();

// One of those by name and version; null for any other name or version.
const void* findSuite(const char* name, int32_t version);

}  // namespace drawbot
