#include "host/cli/MemoryEstimate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/gpu/GpuWorlds.h"
#include "host/pipeline/FrameRendering.h"
#include "host/pipeline/LayerSource.h"
#include "host/premiere/PremiereFrames.h"

namespace qvx::host {

namespace {
// The program with the effect loaded, its threads and the PNG coders, beyond the frames (measured
// here: 10 MB for a render of tiny frames in software or on the Metal stand-in).
constexpr uint64_t kProgramBytes = 32'000'000;
// An OpenCL or CUDA runtime loaded, and the effect's kernels built on it (measured here: PoCL takes
// 76 MB, and 140 MB more at its peak while it builds the kernels when its cache lacks them).
constexpr uint64_t kGpuRuntimeBytes = 256'000'000;
// The stack oneTBB gives its worker threads on 64-bit systems.
constexpr uint64_t kTbbWorkerStackBytes = uint64_t{4} << 20;

uint64_t Pixels(int width, int height) { return static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0)); }
uint64_t Rgba8(int width, int height) { return Pixels(width, height) * 4; }
uint64_t GpuWorld(int width, int height) {
  return static_cast<uint64_t>(GpuRowBytes(width)) * static_cast<uint64_t>(std::max(height, 0));
}
uint64_t PremiereFrame(int width, int height, size_t pixelBytes) {
  return static_cast<uint64_t>(premiere::RowBytesFor(std::max(width, 0), static_cast<int>(pixelBytes))) *
         static_cast<uint64_t>(std::max(height, 0));
}

struct Holdings {
  uint64_t keptFrames = 0;   // frames the host keeps between output frames
  uint64_t keptBytes = 0;
  int buffersPerThread = 0;  // frame- or output-sized buffers of one render thread
  uint64_t threadBytes = 0;
  uint64_t keptWritable = 0;  // freed, but still writable in the render threads' malloc arenas
};

Holdings HoldingsOf(const RenderMemoryPlan& plan) {
  const auto clip = static_cast<uint64_t>(std::max(plan.clipFrames, 1));
  const auto window = static_cast<uint64_t>(std::max(plan.windowFrames, 1));
  const auto threads = static_cast<uint64_t>(std::max(plan.threads, 1));
  const uint64_t layer = Rgba8(plan.layerWidth, plan.layerHeight);
  const uint64_t output = Rgba8(plan.outputWidth, plan.outputHeight);
  // A frame being read: as decoded and, at a downsampling, also reduced.
  const bool downsampled = plan.layerWidth != plan.frameWidth || plan.layerHeight != plan.frameHeight;
  const uint64_t reading = Rgba8(plan.frameWidth, plan.frameHeight) + (downsampled ? layer : 0);
  // Frames read ahead (on the GPU until uploaded), and those the reading threads are reading.
  const uint64_t decoded = std::min<uint64_t>(clip, window + threads + 1);
  Holdings held;
  held.keptFrames = decoded;
  held.keptBytes = decoded * layer + LayerSource::kReadingThreads * reading;
  switch (plan.path) {
    case RenderPath::SmartGpu:
    case RenderPath::PremiereGpu: {
      // Frames on the device (the windows of the frames in flight) and the spares of each thread;
      // per thread: a frame being read, the output and intermediate buffers, the output read back
      // and placed in the composition.
      const bool premiere = plan.path == RenderPath::PremiereGpu;
      const uint64_t deviceFrame = premiere ? PremiereFrame(plan.layerWidth, plan.layerHeight, plan.gpuPixelBytes)
                                            : GpuWorld(plan.layerWidth, plan.layerHeight);
      const uint64_t deviceOutput = premiere ? PremiereFrame(plan.outputWidth, plan.outputHeight, plan.gpuPixelBytes)
                                             : GpuWorld(plan.outputWidth, plan.outputHeight);
      const uint64_t onDevice = std::min<uint64_t>(clip, window + threads - 1);
      const uint64_t spares = threads * kSpareGpuBuffersPerThread;
      held.keptFrames += onDevice + spares;
      held.keptBytes += onDevice * deviceFrame + spares * std::max(deviceFrame, deviceOutput);
      held.buffersPerThread = 5;
      held.threadBytes = reading + 2 * deviceOutput + 2 * output;
      break;
    }
    case RenderPath::SmartCpu:
    case RenderPath::Software: {
      // The frame read, the input and output worlds (both the layer's size), the output read back
      // and placed in the composition.
      const uint64_t world = Pixels(plan.layerWidth, plan.layerHeight) * plan.cpuPixelBytes;
      held.buffersPerThread = 5;
      held.threadBytes = reading + 2 * world + layer + output;
      break;
    }
  }
  // Rendered frames waiting for the writers, and the ones being written.
  const uint64_t writing = kFramesWaitingToBeWritten + kFrameWriters;
  held.keptFrames += writing;
  held.keptBytes += writing * output;
  // A render thread's arena holds the frames it rendered until the writers free them, and glibc
  // hands a thread arena's freed pages back with madvise, leaving them mapped writable: each arena
  // stays at the most it ever held, and the frames for the writers may be one render thread's at
  // one time and another's at another. Only the writable part grows: the address space counts each
  // arena whole. (Measured with 4 threads in software: up to 70 MB more writable than the frames
  // held at once, where this counts 100 MB.)
  if (threads > 1) held.keptWritable = (threads - 1) * writing * output;
  return held;
}

// What the render maps for `frames` bytes of frames and buffers (all of it writable, wherever malloc
// puts it), the threads it starts and its GPU runtime; `detail` says what makes it up. Each thread
// counts with an arena: the first malloc or free a thread makes takes one (glibc sets up the
// thread's cache then), and every thread counted here may make one.
Mapping MappingOf(const RenderMemoryPlan& plan, uint64_t frames, uint64_t keptWritable, std::string& detail) {
  const auto cpus = static_cast<uint64_t>(std::max(plan.cpus, 1));
  const auto threads = static_cast<uint64_t>(std::max(plan.threads, 1));
  // The frame readers and writers, the render threads beside this one, the relay of the effect's
  // standard output.
  uint64_t started = LayerSource::kReadingThreads + kFrameWriters + (threads > 1 ? threads : 0) + 1;
  Mapping runtime;
  std::string runtimeDetail;
  if (plan.path == RenderPath::SmartCpu || plan.path == RenderPath::Software) {
    // TBB's workers, which run the effect's rows with this thread, on stacks of TBB's size whatever
    // `ulimit -s` says (measured: 4 MiB at 512 KiB and at 8 MiB).
    const uint64_t workers = cpus - 1;
    runtime = workers * ThreadMapping(kTbbWorkerStackBytes);
    runtimeDetail = "; " + std::to_string(workers) + " TBB workers (stack " + FormatBytes(kTbbWorkerStackBytes) +
                    ", malloc arena " + FormatBytes(kMallocArenaBytes) + " each)";
  } else if (plan.gpu == GpuChoice::Metal) {
    // The stand-in's command queue thread, and its compute threads, which run kernels with the
    // queue's: a kernel allocates nothing, but the thread that drops a dispatch's last reference
    // frees it (measured: with 8 CPUs all 7 took an arena in every render, within its first 12
    // frames).
    started += 1 + (cpus - 1);
  } else if (plan.gpu == GpuChoice::OpenCL) {
    runtime = OpenClRuntimeMapping(plan.runtimeWorkers, plan.threadStackBytes);
    runtimeDetail = "; " + OpenClRuntimeDetail(plan.runtimeWorkers, plan.threadStackBytes);
  }
  const std::string stack = FormatBytes(plan.threadStackBytes);
  detail = std::to_string(plan.frameWidth) + "x" + std::to_string(plan.frameHeight) + " frames: " +
           FormatBytes(frames) + " of frames and buffers" +
           (keptWritable ? " and " + FormatBytes(keptWritable) + " kept writable by the render threads' malloc arenas"
                         : "") +
           "; " + std::to_string(started) +
           " threads of the render (stack " + stack + ", malloc arena " + FormatBytes(kMallocArenaBytes) + " each)" +
           runtimeDetail;
  return Mapping{frames, frames + keptWritable} + started * ThreadMapping(plan.threadStackBytes) + runtime;
}

std::optional<uint64_t> ReadNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;  // also "max": no limit
}

// Room under the memory limits of this process's cgroup (v2) and of the groups above it.
std::optional<uint64_t> CgroupRoom() {
  std::ifstream membership("/proc/self/cgroup");
  std::string line;
  std::optional<uint64_t> room;
  while (std::getline(membership, line)) {
    if (line.compare(0, 3, "0::") != 0) continue;
    for (std::filesystem::path group = "/sys/fs/cgroup" + line.substr(3);; group = group.parent_path()) {
      const auto limit = ReadNumber(group / "memory.max");
      const auto used = ReadNumber(group / "memory.current");
      if (limit && used) room = std::min(room.value_or(UINT64_MAX), *limit > *used ? *limit - *used : 0);
      if (group == "/sys/fs/cgroup" || !group.has_parent_path() || group == group.parent_path()) break;
    }
  }
  return room;
}

}  // namespace

RenderMemoryPlan PlanRenderMemory(const RenderOptions& options, const FrameClip& clip, const FrameRange& range,
                                  int windowFrames, PixelDepth cpuDepth) {
  RenderMemoryPlan plan;
  const bool premiere = options.common.app == HostApp::Premiere;
  const bool gpu = options.gpu != GpuChoice::Software;
  plan.path = premiere ? (gpu ? RenderPath::PremiereGpu : RenderPath::Software)
                       : (gpu ? RenderPath::SmartGpu : RenderPath::SmartCpu);
  plan.gpu = options.gpu;
  plan.frameWidth = clip.Width();
  plan.frameHeight = clip.Height();
  const LayerSource layer(clip, options.placement);
  const PixelRect shown = layer.LayerRect();
  const PixelRect output = layer.OutputRect();
  plan.layerWidth = shown.right - shown.left;
  plan.layerHeight = shown.bottom - shown.top;
  plan.outputWidth = output.right - output.left;
  plan.outputHeight = output.bottom - output.top;
  plan.clipFrames = std::min(clip.FrameCount(), range.last - range.first + 1 + windowFrames);
  plan.windowFrames = windowFrames;
  plan.threads = options.threads;
  plan.cpuPixelBytes = BytesPerPixel(cpuDepth);
  plan.gpuPixelBytes = options.half ? 8 : 16;
  plan.cpus = OnlineCpus();
  plan.runtimeWorkers = OpenClWorkerThreads(plan.cpus);
  plan.threadStackBytes = ThreadStackBytes();
  return plan;
}

MemoryEstimate EstimateRenderMemory(const RenderMemoryPlan& plan) {
  const Holdings held = HoldingsOf(plan);
  const auto threads = static_cast<uint64_t>(std::max(plan.threads, 1));
  const bool gpuRuntime = plan.gpu == GpuChoice::OpenCL || plan.gpu == GpuChoice::Cuda;
  const uint64_t program = kProgramBytes + (gpuRuntime ? kGpuRuntimeBytes : 0);
  MemoryEstimate estimate;
  estimate.bytes = program + held.keptBytes + threads * held.threadBytes;
  char detail[240];
  std::snprintf(detail, sizeof detail,
                "%dx%d frames: %llu kept by the host, %d buffers for each of %llu thread%s, and %s for the program%s",
                plan.frameWidth, plan.frameHeight, static_cast<unsigned long long>(held.keptFrames),
                held.buffersPerThread, static_cast<unsigned long long>(threads), threads == 1 ? "" : "s",
                FormatBytes(program).c_str(), gpuRuntime ? " and its GPU runtime" : "");
  estimate.detail = detail;
  estimate.mapping =
      MappingOf(plan, held.keptBytes + threads * held.threadBytes, held.keptWritable, estimate.mappingDetail);
  return estimate;
}

std::optional<AvailableMemory> MeasureAvailableMemory() {
  std::optional<AvailableMemory> least;
  const auto consider = [&least](std::optional<uint64_t> bytes, const char* source) {
    if (bytes && (!least || *bytes < least->bytes)) least = AvailableMemory{*bytes, source};
  };
  consider(ReadKilobytes("/proc/meminfo", "MemAvailable:"), "available on this machine");
  consider(CgroupRoom(), "left under the memory limit of this process's cgroup");
  return least;
}

std::optional<std::string> MemoryRefusal(const MemoryEstimate& need, const std::optional<AvailableMemory>& available,
                                         const MappingRooms& rooms) {
  if (available && need.bytes > available->bytes) {
    return "not enough memory: the render needs about " + FormatBytes(need.bytes) + " (" + need.detail + "), but " +
           FormatBytes(available->bytes) + " is " + available->source;
  }
  return MappingRefusal("the render", need.mapping, need.mappingDetail, rooms);
}

}  // namespace qvx::host
