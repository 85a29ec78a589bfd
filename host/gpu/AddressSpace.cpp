#include "host/gpu/AddressSpace.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qvx::host {

namespace {
constexpr uint64_t kMegabyte = 1 << 20;

// PoCL 3.1 measured here (MiB) from VmSize and VmData in /proc/self/status before clGetPlatformIDs,
// after it and after clGetDeviceIDs, with POCL_MAX_PTHREAD_COUNT or POCL_PTHREAD_MIN_THREADS set
// to 1, 2, 4, 8, 16 and 32 workers: both grew by the same step per worker, 74.1 MB of address
// space and 26.3 MB of data at 8 MB stacks (68.1 MB at 2 MB stacks), on top of a fixed part.
// The fixed part: its libraries (LLVM, Clang, ICU, Z3), mapped by clGetPlatformIDs: 235 MB, 2 MB
// of it writable.
constexpr Mapping kOpenClLibraries{248 * kMegabyte, 4 * kMegabyte};
// Each worker besides its stack and malloc arena: 2 MB of mappings of its own, and 16 MB it
// allocates inside its arena (18.3 MB of data in all).
constexpr Mapping kOpenClWorkerOwn{4 * kMegabyte, 20 * kMegabyte};
// LLVM building the effect's kernels when PoCL's cache lacks them, on the heap of the thread that
// sets the device up (a render with an empty POCL_CACHE_DIR: VmData 457 MB at its peak, 340 MB
// with the kernels cached).
constexpr Mapping kOpenClKernelBuild{128 * kMegabyte, 128 * kMegabyte};
// The guard page below each thread's stack.
constexpr uint64_t kGuardBytes = 4096;

std::optional<MappingRoom> RoomUnder(int resource, const char* statusKey, const char* source) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const uint64_t used = ReadKilobytes("/proc/self/status", statusKey).value_or(0);
  return MappingRoom{limit.rlim_cur > used ? limit.rlim_cur - used : 0, limit.rlim_cur, source};
}

int EnvironmentNumber(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : otherwise;
}
}  // namespace

std::optional<uint64_t> ReadKilobytes(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream fields(line.substr(key.size()));
    uint64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

uint64_t ThreadStackBytes() {
  pthread_attr_t defaults;
  size_t bytes = 8 * kMegabyte;
  if (pthread_getattr_default_np(&defaults) == 0) {
    pthread_attr_getstacksize(&defaults, &bytes);
    pthread_attr_destroy(&defaults);
  }
  return bytes;
}

int OnlineCpus() { return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN))); }

Mapping ThreadMapping(uint64_t stackBytes) { return {stackBytes + kGuardBytes + kMallocArenaBytes, stackBytes}; }

Mapping OpenClRuntimeMapping(int workers, uint64_t stackBytes) {
  const Mapping worker = ThreadMapping(stackBytes) + kOpenClWorkerOwn;
  return kOpenClLibraries + kOpenClKernelBuild + static_cast<uint64_t>(std::max(workers, 0)) * worker;
}

int OpenClWorkerThreads(int cpus) {
  // As PoCL reads them: a count replaces the CPUs' (an unreadable one leaves a single worker),
  // and the least raises it.
  int workers = std::max(1, EnvironmentNumber("POCL_MAX_PTHREAD_COUNT", cpus));
  return std::max(workers, EnvironmentNumber("POCL_PTHREAD_MIN_THREADS", 0));
}

std::string OpenClRuntimeDetail(int workers, uint64_t stackBytes) {
  return "the OpenCL runtime's libraries, its kernel build and " + std::to_string(workers) + " worker thread" +
         (workers == 1 ? "" : "s") + " (stack " + FormatBytes(stackBytes) + ", malloc arena " +
         FormatBytes(kMallocArenaBytes) + " each)";
}

MappingRooms MeasureMappingRooms() {
  return {RoomUnder(RLIMIT_AS, "VmSize:", "this process's address-space limit (ulimit -v)"),
          RoomUnder(RLIMIT_DATA, "VmData:", "this process's data limit (ulimit -d)")};
}

std::optional<std::string> MappingRefusal(const std::string& what, const Mapping& need, const std::string& detail,
                                          const MappingRooms& rooms) {
  const auto refuse = [&](uint64_t bytes, const char* measure, const MappingRoom& room) {
    return "not enough memory: " + what + " needs about " + FormatBytes(bytes) + " more " + measure + " (" +
           detail + "), but " + FormatBytes(room.bytes) + " is left under " + room.source + " of " +
           FormatBytes(room.limit);
  };
  if (rooms.addressSpace && need.addressSpace > rooms.addressSpace->bytes) {
    return refuse(need.addressSpace, "address space", *rooms.addressSpace);
  }
  if (rooms.data && need.data > rooms.data->bytes) return refuse(need.data, "private writable memory", *rooms.data);
  return std::nullopt;
}

std::string DescribeMappingLimits(const MappingRooms& rooms) {
  std::string text;
  for (const auto& room : {rooms.addressSpace, rooms.data}) {
    if (!room) continue;
    text += (text.empty() ? "" : " and ") + room->source + " of " + FormatBytes(room->limit);
  }
  return text;
}

std::string FormatBytes(uint64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

}  // namespace qvx::host
