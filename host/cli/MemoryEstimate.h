// What a render holds in memory at most, estimated before it starts from the frame sizes, the
// frames the host keeps, the buffers of each thread and what the program and its GPU runtime take,
// and what this process can still be given: a render that cannot fit is refused with both figures
// instead of failing (or being killed, or aborted by the GPU runtime) part-way. Two measures are
// kept apart: the memory the process holds (resident), which the machine and the cgroup limit,
// and what it maps (address space and its private writable part), which ulimit -v and -d limit and
// which threads and the OpenCL runtime make far larger.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/cli/RenderOptions.h"
#include "host/gpu/AddressSpace.h"

namespace qvx::host {

enum class RenderPath {
  SmartGpu,     // After Effects smart render on a GPU device
  SmartCpu,     // After Effects smart render in software
  PremiereGpu,  // Premiere Pro's GPU filter
  Software,     // PF_Cmd_RENDER
};

struct RenderMemoryPlan {
  RenderPath path = RenderPath::SmartGpu;
  GpuChoice gpu = GpuChoice::OpenCL;  // whose runtime the process loads
  int frameWidth = 0;  // the clip's frames as read
  int frameHeight = 0;
  int layerWidth = 0;  // as the host keeps them (downsampled)
  int layerHeight = 0;
  int outputWidth = 0;  // the frames written
  int outputHeight = 0;
  int clipFrames = 0;    // frames the render may read
  int windowFrames = 0;  // frames one output frame reads
  int threads = 1;
  size_t cpuPixelBytes = 4;   // host worlds in software: 4, 8 or 16
  size_t gpuPixelBytes = 16;  // Premiere Pro's GPU frames: 16 (float) or 8 (half)
  int cpus = 1;  // the thread pools of the GPU runtime, TBB and the Metal stand-in have one thread per CPU
  int runtimeWorkers = 1;  // threads the OpenCL runtime starts
  uint64_t threadStackBytes = 8 << 20;  // each new thread's
};

struct MemoryEstimate {
  uint64_t bytes = 0;  // resident
  std::string detail;  // what makes up the figure
  Mapping mapping;  // mapped beyond what the process maps before the render starts its threads and its GPU runtime
  std::string mappingDetail;
};

// The plan of the render `options` ask for, of `range` of `clip`, when one output frame reads
// `windowFrames` frames (the effect's "Frames") and software worlds hold `cpuDepth` pixels.
RenderMemoryPlan PlanRenderMemory(const RenderOptions& options, const FrameClip& clip, const FrameRange& range,
                                  int windowFrames, PixelDepth cpuDepth);

// The most the whole process holds (its resident set) while it renders as planned, and the most it
// maps beyond what it maps before the render's threads and its GPU runtime start.
MemoryEstimate EstimateRenderMemory(const RenderMemoryPlan& plan);

struct AvailableMemory {
  uint64_t bytes = 0;
  std::string source;  // which limit gave the figure
};

// The lesser of the machine's available memory and the memory cgroup's room; nothing when neither
// can be read.
std::optional<AvailableMemory> MeasureAvailableMemory();

// The refusal of a render that needs more than is available, or maps more than the process's
// limits leave (MeasureMappingRooms), or nothing.
std::optional<std::string> MemoryRefusal(const MemoryEstimate& need, const std::optional<AvailableMemory>& available,
                                         const MappingRooms& rooms);

}  // namespace qvx::host
