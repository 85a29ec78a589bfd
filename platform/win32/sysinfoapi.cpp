// System version stand-in: the kernel release of uname ("6.8.0-45-generic" gives 6.8, build 0).
#include "sysinfoapi.h"

#include <sys/utsname.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "VersionStandIn.h"

namespace {

// Each number stays 0 where the kernel release gives none.
struct VersionNumbers {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
};

struct VersionState {
  std::mutex mutex;
  std::optional<VersionNumbers> supplied;
  bool failing = false;
};

VersionState& State() {
  static VersionState state;
  return state;
}

// sscanf fills the numbers in order and stops at the first that does not parse, so "5.15-rc2"
// gives 5.15 with build 0; a failing uname gives 0.0.0.
VersionNumbers KernelVersion() {
  VersionNumbers numbers;
  utsname names{};
  if (uname(&names) == 0) {
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
    numbers = {major, minor, build};
  }
  return numbers;
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (!lpVersionInformation) return FALSE;
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  // Any other size, including 0 in a record whose size was never set, fails before anything is
  // written.
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return FALSE;
  VersionNumbers numbers;
  {
    std::lock_guard lock(State().mutex);
    if (State().failing) return FALSE;
    // Without a supplied version the kernel is asked again on every call.
    numbers = State().supplied ? *State().supplied : KernelVersion();
  }
  // Only fields shared by both records are written; the extended record's service pack and product
  // fields keep what the caller put there.
  lpVersionInformation->dwMajorVersion = numbers.major;
  lpVersionInformation->dwMinorVersion = numbers.minor;
  lpVersionInformation->dwBuildNumber = numbers.build;
  lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
  lpVersionInformation->szCSDVersion[0] = '\0';
  return TRUE;
}

namespace StandIn::Win32 {

void SupplySystemVersion(DWORD major, DWORD minor) {
  std::lock_guard lock(State().mutex);
  // The build number of a supplied version is 0; the failing setting is not touched.
  State().supplied = VersionNumbers{major, minor, 0};
}

void FailVersionQueries(bool failing) {
  std::lock_guard lock(State().mutex);
  State().failing = failing;
}

void UseMachineVersion() {
  std::lock_guard lock(State().mutex);
  State().supplied.reset();
  State().failing = false;
}

}  // namespace StandIn::Win32
