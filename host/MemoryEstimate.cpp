/*
 * Estimates how many bytes a render will hold, measures how much memory the process can still get,
 * and turns the two into a refusal message when the need is larger. HoldingsOf splits the need,
 * per render path, into bytes kept across output frames and bytes that each render thread holds,
 * and EstimateRenderMemory multiplies the second part by the thread count. MeasureAvailableMemory
 * keeps the smallest of several Linux figures read from /proc, /sys and getrlimit. MemoryRefusal
 * compares the two and stays silent when nothing could be measured.
 */
#include "host/MemoryEstimate.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/FrameRendering.h"
#include "host/SmartRenderer.h"
#include "host/gpu/GpuWorlds.h"

namespace qvx::host {

namespace {
// Negative sizes count as zero, and the product is taken in 64 bits so large frames cannot
// overflow int; 3840x2160 gives 8,294,400 pixels.
uint64_t Pixels(int width, int height) { return static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)); }
// Four bytes per pixel, as in an 8-bit RGBA picture.
uint64_t Rgba8(int width, int height) { return Pixels(width, height) * 4; }
// A device world's size follows GpuRowBytes for each row rather than four bytes per pixel, times
// the height.
uint64_t GpuWorld(int width, int height) {
  return static_cast<uint64_t>(GpuRowBytes(width)) * static_cast<uint64_t>(std::max(height, 0));
}

// keptBytes is paid once for the whole render, while threadBytes is paid once per thread; the two
// counts only feed the detail text.
struct Holdings {
  uint64_t keptFrames = 0;   // frames the host keeps between output frames
  uint64_t keptBytes = 0;
  int buffersPerThread = 0;  // frame- or output-sized buffers of one render thread
  uint64_t threadBytes = 0;
};

Holdings HoldingsOf(const RenderMemoryPlan& plan) {
  // Counts below one are raised to one, so a plan with zero threads or an empty window still
  // estimates at least one of each.
  const auto clip = static_cast<uint64_t>(std::max(plan.clipFrames, 1));
  const auto window = static_cast<uint64_t>(std::max(plan.windowFrames, 1));
  const auto threads = static_cast<uint64_t>(std::max(plan.threads, 1));
  const uint64_t frame = Rgba8(plan.frameWidth, plan.frameHeight);
  const uint64_t layer = Rgba8(plan.layerWidth, plan.layerHeight);
  const uint64_t output = Rgba8(plan.outputWidth, plan.outputHeight);
  Holdings held;
  switch (plan.path) {
    case RenderPath::SmartGpu: {
      // Frames read ahead (until uploaded), frames on the device (the windows of the frames in
      // flight), and per thread: a frame being read, the output and intermediate worlds with
      // their spares, the output's picture and its composite.
      const uint64_t decoded = std::min<uint64_t>(clip, window + threads + 1);
      // The decoded count is capped at the clip length; for example, a window of 9, 4 threads and
      // a 300-frame clip give 14 decoded frames and 12 on the device.
      const uint64_t onDevice = std::min<uint64_t>(clip, window + threads - 1);
      held.keptFrames = decoded + onDevice;
      held.keptBytes = decoded * layer + onDevice * GpuWorld(plan.layerWidth, plan.layerHeight);
      // The buffer count only appears in the detail text and takes no part in the byte sum.
      held.buffersPerThread = 10;
      // The output and intermediate worlds plus the spares give 2 + kSpareGpuBuffersPerThread
      // output-sized device worlds per thread.
      held.threadBytes = frame + (2 + kSpareGpuBuffersPerThread) * GpuWorld(plan.outputWidth, plan.outputHeight) +
                         2 * output;
      break;
    }
    case RenderPath::SmartCpu: {
      const uint64_t decoded = std::min<uint64_t>(clip, window + threads + 1);
      // Bytes per pixel of a CPU world at the chosen depth; the input world is layer-sized and the
      // output world is output-sized.
      const uint64_t worldPixel = plan.cpuPixelBytes;
      held.keptFrames = decoded;
      held.keptBytes = decoded * layer;
      held.buffersPerThread = 5;
      held.threadBytes = frame + Pixels(plan.layerWidth, plan.layerHeight) * worldPixel +
                         Pixels(plan.outputWidth, plan.outputHeight) * worldPixel + 2 * output;
      break;
    }
    // This path keeps nothing across output frames, so each thread carries its whole window of
    // device frames.
    case RenderPath::PremiereGpu: {
      // Per thread: the window's frames on the device, one frame being read and converted to
      // float, the output with the filter's two working frames, and the download.
      const uint64_t deviceFrame = Pixels(plan.frameWidth, plan.frameHeight) * plan.gpuPixelBytes;
      const uint64_t floatFrame = Pixels(plan.frameWidth, plan.frameHeight) * 16;
      // The window's device frames plus the seven other buffers summed below: two 8-bit frames,
      // two float frames and three device frames.
      held.buffersPerThread = static_cast<int>(window) + 7;
      held.threadBytes = window * deviceFrame + frame + floatFrame + 3 * deviceFrame + floatFrame + frame;
      break;
    }
    // One frame read, two CPU worlds at frame size, and one frame out.
    case RenderPath::Software: {
      const uint64_t world = Pixels(plan.frameWidth, plan.frameHeight) * plan.cpuPixelBytes;
      held.buffersPerThread = 4;
      held.threadBytes = frame + 2 * world + frame;
      break;
    }
  }
  // Rendered frames waiting for the writers, and the ones being written.
  const uint64_t writing = kFramesWaitingToBeWritten + kFrameWriters;
  held.keptFrames += writing;
  held.keptBytes += writing * output;
  return held;
}

// Returns the number after the first line that starts with `key`, times 1024 because these /proc
// files give kB. An unreadable file, no matching line, or a line without a number all give none.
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

// Reads a single leading number from a cgroup file; a missing file also gives none.
std::optional<uint64_t> ReadNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;  // also "max": no limit
}

// Room under the memory limits of this process's cgroup (v2) and of the groups above it.
std::optional<uint64_t> CgroupRoom() {
  // Only the cgroup v2 entry, "0::" followed by the group's path, is used; v1 lines are skipped.
  std::ifstream membership("/proc/self/cgroup");
  std::string line;
  std::optional<uint64_t> room;
  while (std::getline(membership, line)) {
    if (line.compare(0, 3, "0::") != 0) continue;
    // Walks from the process's own group up to the root, keeping the smallest room, because a
    // parent's limit can be tighter than the child's.
    for (std::filesystem::path group = "/sys/fs/cgroup" + line.substr(3);; group = group.parent_path()) {
      const auto limit = ReadNumber(group / "memory.max");
      const auto used = ReadNumber(group / "memory.current");
      // Usage above the limit gives zero room instead of wrapping around.
      if (limit && used) room = std::min(room.value_or(UINT64_MAX), *limit > *used ? *limit - *used : 0);
      // Stops at the cgroup mount, or when taking the parent no longer shortens the path, so the
      // walk always ends.
      if (group == "/sys/fs/cgroup" || !group.has_parent_path() || group == group.parent_path()) break;
    }
  }
  return room;
}

std::optional<uint64_t> RlimitRoom(int resource, const char* statusKey) {
  rlimit limit{};
  // No limit, or a failing getrlimit, gives none instead of a huge room.
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // If the status line cannot be read, usage counts as zero and the whole limit is reported as
  // room.
  const uint64_t used = ReadKilobytes("/proc/self/status", statusKey).value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}
}  // namespace

// The need is the kept bytes plus the thread count times the bytes per thread; the detail reads
// like "1920x1080 frames: 16 kept by the host, 5 buffers for each of 4 threads".
MemoryEstimate EstimateRenderMemory(const RenderMemoryPlan& plan) {
  const Holdings held = HoldingsOf(plan);
  const auto threads = static_cast<uint64_t>(std::max(plan.threads, 1));
  MemoryEstimate estimate;
  estimate.bytes = held.keptBytes + threads * held.threadBytes;
  // snprintf truncates at the buffer's size rather than writing past it.
  char detail[200];
  std::snprintf(detail, sizeof detail, "%dx%d frames: %llu kept by the host, %d buffers for each of %llu thread%s",
                plan.frameWidth, plan.frameHeight, static_cast<unsigned long long>(held.keptFrames),
                held.buffersPerThread, static_cast<unsigned long long>(threads), threads == 1 ? "" : "s");
  estimate.detail = detail;
  return estimate;
}

std::optional<AvailableMemory> MeasureAvailableMemory() {
  std::optional<AvailableMemory> least;
  // Keeps the smallest measured room along with the text naming where it came from; sources that
  // measured nothing are skipped.
  const auto consider = [&least](std::optional<uint64_t> bytes, const char* source) {
    if (bytes && (!least || *bytes < least->bytes)) least = AvailableMemory{*bytes, source};
  };
  consider(ReadKilobytes("/proc/meminfo", "MemAvailable:"), "available on this machine");
  consider(CgroupRoom(), "left under the memory limit of this process's cgroup");
  consider(RlimitRoom(RLIMIT_AS, "VmSize:"), "left under this process's address-space limit (ulimit -v)");
  consider(RlimitRoom(RLIMIT_DATA, "VmData:"), "left under this process's data limit (ulimit -d)");
  return least;
}

// Uses decimal units: 1,500,000,000 bytes prints "1.5 GB" and 250,000,000 prints "250 MB".
std::string FormatBytes(uint64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

std::optional<std::string> MemoryRefusal(const MemoryEstimate& need, const std::optional<AvailableMemory>& available) {
  // With nothing measured there is no refusal, and a need exactly equal to the room passes.
  if (!available || need.bytes <= available->bytes) return std::nullopt;
  return "not enough memory: the render needs about " + FormatBytes(need.bytes) + " (" + need.detail + "), but " +
         FormatBytes(available->bytes) + " is " + available->source;
}

}  // namespace qvx::host
