// Foundation stand-in: the process information object, as far as Quorvex uses it (the system version).
#pragma once
#include <Foundation/NSTypes.hpp>

namespace NS {

struct OperatingSystemVersion {
  Integer majorVersion;
  Integer minorVersion;
  Integer patchVersion;
};

class ProcessInfo {
 public:
  // The process's shared object (not owned by the caller); null when the system gives none.
  static ProcessInfo* processInfo();

  OperatingSystemVersion operatingSystemVersion() const;
  bool isOperatingSystemAtLeastVersion(OperatingSystemVersion version) const;
};

}  // namespace NS
