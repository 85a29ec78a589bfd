// What this process maps, apart from what it holds in memory: the address space that `ulimit -v`
// (RLIMIT_AS) limits, counting reserved and untouched pages, and its private writable part, which
// `ulimit -d` (RLIMIT_DATA) limits. Threads and the OpenCL runtime map far more than they touch,
// so a limit on either is checked against these figures before they are started: PoCL aborts the
// process when it cannot start its threads.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qvx::host {

struct Mapping {
  uint64_t addressSpace = 0;
  uint64_t data = 0;  // private and writable

  Mapping& operator+=(const Mapping& more) {
    addressSpace += more.addressSpace;
    data += more.data;
    return *this;
  }
  friend Mapping operator+(Mapping one, const Mapping& other) { return one += other; }
  friend Mapping operator*(uint64_t count, const Mapping& each) {
    return {count * each.addressSpace, count * each.data};
  }
};

// glibc gives each thread that allocates a malloc arena of its own (up to 8 per CPU) and reserves
// it whole, 64 MB on 64-bit systems; only its pages in use are writable.
constexpr uint64_t kMallocArenaBytes = uint64_t{64} << 20;

// The stack a new thread gets: glibc's default, which follows `ulimit -s`.
uint64_t ThreadStackBytes();
// CPUs on line: the thread pools of PoCL, TBB and the Metal stand-in have one thread per CPU at most.
int OnlineCpus();

// A thread started with `stackBytes` of stack, and malloc's arena of its own, reserved whole: a
// thread takes one at its first malloc or free.
Mapping ThreadMapping(uint64_t stackBytes);

// What the OpenCL runtime (PoCL) maps once its device is open and the effect's kernels are built:
// its libraries, `workers` threads and the build.
Mapping OpenClRuntimeMapping(int workers, uint64_t stackBytes);
// PoCL's worker threads: one per CPU, or as its POCL_MAX_PTHREAD_COUNT and POCL_PTHREAD_MIN_THREADS
// settings say.
int OpenClWorkerThreads(int cpus);
// What makes up OpenClRuntimeMapping, in words.
std::string OpenClRuntimeDetail(int workers, uint64_t stackBytes);

struct MappingRoom {
  uint64_t bytes = 0;  // what is left under the limit
  uint64_t limit = 0;
  std::string source;  // "this process's address-space limit (ulimit -v)"
};

// What is left under this process's address-space and data limits; nothing where none is set.
struct MappingRooms {
  std::optional<MappingRoom> addressSpace;
  std::optional<MappingRoom> data;
};
MappingRooms MeasureMappingRooms();

// The refusal of `what` (e.g. "the render") when it maps more than a limit leaves, with both
// figures and what makes up the need; nothing when it fits.
std::optional<std::string> MappingRefusal(const std::string& what, const Mapping& need, const std::string& detail,
                                          const MappingRooms& rooms);

// "this process's address-space limit (ulimit -v) of 800 MB": the limits set, for a failure that
// ran out of memory under them; empty when none is set.
std::string DescribeMappingLimits(const MappingRooms& rooms);

// A "Key: N kB" line of a /proc file ("/proc/self/status", "VmSize:"), in bytes.
std::optional<uint64_t> ReadKilobytes(const std::string& file, const std::string& key);

// "43.2 GB", "512 MB".
std::string FormatBytes(uint64_t bytes);

}  // namespace qvx::host
