// Process information stand-in: a system version that tests can replace.
#include <Foundation/NSProcessInfo.hpp>
#include <Foundation/NSProcessInfoStandIn.h>

#include <mutex>
#include <tuple>

namespace {

constexpr NS::OperatingSystemVersion kDefaultVersion{14, 0, 0};

struct ProcessInfoState {
  std::mutex mutex;
  NS::OperatingSystemVersion version = kDefaultVersion;
  bool absent = false;
};

ProcessInfoState& State() {
  static ProcessInfoState state;
  return state;
}

}  // namespace

namespace NS {

// The shared object always exists, and the absent flag only hides it. A pointer obtained earlier
// therefore still answers with the current version.
ProcessInfo* ProcessInfo::processInfo() {
  static ProcessInfo shared;
  std::lock_guard lock(State().mutex);
  return State().absent ? nullptr : &shared;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
  std::lock_guard lock(State().mutex);
  return State().version;
}

// Compares major, then minor, then patch. A running 14.0.0 is at least 13.9.9 because 14 > 13, but
// it is not at least 14.0.1.
bool ProcessInfo::isOperatingSystemAtLeastVersion(OperatingSystemVersion version) const {
  const OperatingSystemVersion running = operatingSystemVersion();
  return std::tie(running.majorVersion, running.minorVersion, running.patchVersion) >=
         std::tie(version.majorVersion, version.minorVersion, version.patchVersion);
}

}  // namespace NS

namespace StandIn::Foundation {

void SupplySystemVersion(NS::OperatingSystemVersion version) {
  std::lock_guard lock(State().mutex);
  State().version = version;
}

void WithoutProcessInfo(bool absent) {
  std::lock_guard lock(State().mutex);
  State().absent = absent;
}

// Restores both the version and the absent flag, undoing SupplySystemVersion and
// WithoutProcessInfo in one call.
void UseDefaultProcessInfo() {
  std::lock_guard lock(State().mutex);
  State().version = kDefaultVersion;
  State().absent = false;
}

}  // namespace StandIn::Foundation
