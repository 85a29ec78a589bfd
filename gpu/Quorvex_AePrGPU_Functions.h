// GPU functions shared by the After Effects and Premiere Pro units: kernel set-up for the device the
// host names, one render step (resize, then the main kernel) and disposal.
//
// The header is compiled into each GPU unit with that unit's failure code: define QVX_GPU_FAIL_CODE
// before including it (512 in the After Effects unit, 0x80000000 in the Premiere Pro unit). The
// functions have internal linkage, so each unit carries its own copy with its own code.
//
// macOS build: Metal. Windows build: CUDA (kernels registered at load) and OpenCL (built here).
#pragma once

#ifndef QVX_GPU_FAIL_CODE
#error "Define QVX_GPU_FAIL_CODE (the including unit's GPU failure code) before including Quorvex_AePrGPU_Functions.h"
#endif

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <regex>
#include <sstream>
#include <string>

#include "AePrGPU/AePrGPU_Errors.h"
#include "AePrGPU/AePrGPU_Types.h"
#include "LogsController.h"
#include "MachineInfo.h"
#include "Quorvex_Kernel_Text.h"

#if defined(AE_OS_MAC)
#include <Metal/Metal.hpp>
#elif defined(AE_OS_WIN)
#include <cuda_runtime_api.h>

#include "AePrGPU_OpenCL_Errors.h"
#include "Quorvex_Kernel_CUDA.h"
#endif

// ERROR lines (LOG_ERROR_AS) name the public routine a step belongs to, whichever helper writes them.

// ---------------------------------------------------------------------------------------------
// Common to both platforms

[[maybe_unused]] static unsigned long RoundUp(unsigned long value, unsigned long multiple) {
  return value == 0 ? 0 : multiple * ((value + multiple - 1) / multiple);
}

// Blend weight of frame `index` of a window whose oldest frame is `last`: 0 for the oldest, 1 for the
// current one; a window of one frame copies its only frame.
static inline float FrameWeight(int64_t index, int64_t last) {
  return last == 0 ? 0.0f : 1.0f - static_cast<float>(index) / static_cast<float>(last);
}

static bool HasFrameworkName(GPUType type) { return type >= GPUType_CUDA && type <= GPUType_Metal; }

// One locked step: fetch the device information while the GPU has no name yet, and clear a
// message the CPU fallback may have raised.
static void EnsureDeviceStatus() {
  auto status = Machine::SkeletonInfo::getInstance().lock();
  if (status->gpuName.empty()) {
    Machine::GetDeviceInfo(status.get());
    status->statusMessage.clear();
    status->statusHint.clear();
  }
}

static void RecordFrameworkSetUp(GPUType type) {
  auto status = Machine::SkeletonInfo::getInstance().lock();
  if (HasFrameworkName(type)) status->gpuFramework = GPUS[type];
  status.record().gpuDown = false;
  status.record().cpuFallbackSeen = false;
}

static void LogNewDevice(GPUType type) {
  if (HasFrameworkName(type)) spdlog_log(std::string("Initialized new device: ") + GPUS[type]);
}

// What every set-up does before building kernels; false (logged) when there is no list to fill.
static bool BeginGPUSetUp(GPUType type, KernelList* list) {
  LogNewDevice(type);
  if (!list) {
    LOG_ERROR_AS("InitializeGPU", "KernelList pointer is null");
    return false;
  }
  RecordFrameworkSetUp(type);
  return true;
}

// The frame is placed on the intermediate canvas first when its origin is not the canvas origin.
static bool NeedsResize(const ResizeKernelParams& resize) {
  return resize.inOffsetX != 0 || resize.inOffsetY != 0;
}

// Every buffer a step reads or writes: the running result, the destination, the frame the main
// kernel reads and, for a resize, the frame placed on the canvas. A kernel handed a null buffer
// would write through it.
static bool HasStepBuffers(const void* inPre, const void* src, const void* resized, const void* dst, bool resizing) {
  return inPre && dst && src && (!resizing || resized);
}

#if defined(AE_OS_MAC)
// ---------------------------------------------------------------------------------------------
// macOS: Metal

// One line per compiler entry: "error [LINE:COLUMN] MESSAGE: SOURCE LINE".
static std::string MetalCompileReport(const std::string& description) {
  static const std::regex entry("(\\d+:\\d+).*(error): (.*)\\n(?:\\s*)(.*)\\n", std::regex::ECMAScript);
  std::string report;
  for (auto match = std::sregex_iterator(description.begin(), description.end(), entry);
       match != std::sregex_iterator(); ++match) {
    report += (*match)[2].str() + " [" + (*match)[1].str() + "] " + (*match)[3].str() + ": " +
              (*match)[4].str() + "\n";
  }
  return report;
}

static NS::String* MetalText(const char* text) { return NS::String::string(text, NS::UTF8StringEncoding); }

// Threadgroups of block × block threads that cover a width × height grid, partial blocks included:
// the same threads the OpenCL path runs with RoundUp as its global size.
static MTL::Size ThreadgroupsCovering(unsigned long width, unsigned long height, unsigned long block) {
  return MTL::Size(RoundUp(width, block) / block, RoundUp(height, block) / block, 1);
}

// Builds both kernels from Metal text; the list owns the pipeline states it receives.
[[maybe_unused]] static int InitializeMetalFromText(KernelList* list, MTL::Device* device, const char* source) {
  if (!list) {
    LOG_ERROR_AS("InitializeMetal", "KernelList pointer is null");
    return kGPUFailCode;
  }
  int status = 0;
  ScopedAutoreleasePool pool;
  NS::Error* error = nullptr;
  MTL::Library* library =
      device ? NS::Autorelease(device->newLibrary(MetalText(source), nullptr, &error)) : nullptr;
  if (!library) status = MTLErr(error);
  if (error) {
    const NS::String* description = error->localizedDescription();
    LOG_ERROR_AS("InitializeMetal", MetalCompileReport(description ? description->utf8String() : ""));
  }
  for (int slot = 0; status == 0 && slot < KernelSlot_Count; ++slot) {
    KernelEntry& entry = list->entries[slot];
    SetKernelEntryName(entry, kernelNames[slot]);
    MTL::Function* function = library ? NS::Autorelease(library->newFunction(MetalText(entry.name))) : nullptr;
    if (!function) {
      LOG_ERROR_AS("InitializeMetal", "Can't initialize kernel function \"" << entry.name << "\"");
      status = kGPUFailCode;
      break;
    }
    // Judged by its own result: the compile's warnings do not count against the pipeline.
    NS::Error* pipelineError = nullptr;
    MTL::ComputePipelineState* pipeline = device->newComputePipelineState(function, &pipelineError);
    status = MTLErr(pipelineError);
    if (status == 0 && !pipeline) status = kGPUFailCode;
    if (status != 0) {
      LOG_ERROR_AS("InitializeMetal", "\"" << entry.name << "\" function errr");
      if (pipeline) pipeline->release();
      break;
    }
    entry.handle = pipeline;
  }
  if (status == 0) spdlog_log("Metal Compiled Successfully");
  return status;
}

[[maybe_unused]] static int InitializeMetal(KernelList* list, MTL::Device* device) {
  return InitializeMetalFromText(list, device, kQuorvex_Kernel_MetalString);
}

// Releases the pipeline states the list owns (on macOS a handle is always one) and clears them.
static int DisposeKernels(GPUType, KernelList* list) {
  for (KernelEntry& entry : list->entries) {
    if (!entry.handle) continue;
    static_cast<MTL::ComputePipelineState*>(entry.handle)->release();
    entry.handle = nullptr;
  }
  return 0;
}

[[maybe_unused]] static int InitializeGPU(GPUType type, KernelList* list, void* device, void*) {
  if (!BeginGPUSetUp(type, list)) return kGPUFailCode;
  switch (type) {
    case GPUType_CUDA:
      LOG_ERROR_AS("InitializeGPU", "CUDA is not available");
      return kGPUFailCode;
    case GPUType_Metal:
      return InitializeMetal(list, static_cast<MTL::Device*>(device));
    default:
      LOG_ERROR_AS("InitializeGPU", "Unsupported GPU type");
      return kGPUFailCode;
  }
}

// The three per-call value buffers; the block is copied, so each call keeps the values it was given.
struct MetalCallValues {
  MTL::Buffer* common;
  MTL::Buffer* resize;
  MTL::Buffer* params;
};

static MetalCallValues MakeMetalCallValues(MTL::Device* device, const KernelData* params,
                                           const CommonKernelParams& common, const ResizeKernelParams& resize) {
  return {NS::Autorelease(device->newBuffer(&common, sizeof(CommonKernelParams), 0)),
          NS::Autorelease(device->newBuffer(&resize, sizeof(ResizeKernelParams), 0)),
          NS::Autorelease(device->newBuffer(params, sizeof(KernelData), 0))};
}

// The resize pass: `src` placed on `canvas` as the parameter buffer `values` says.
static void EncodeMetalResize(MTL::ComputeCommandEncoder* encoder, MTL::ComputePipelineState* pipeline,
                              MTL::Buffer* src, MTL::Buffer* canvas, MTL::Buffer* values, const MTL::Size& groups,
                              const MTL::Size& threads) {
  encoder->setComputePipelineState(pipeline);
  encoder->setBuffer(src, 0, 0);
  encoder->setBuffer(canvas, 0, 1);
  encoder->setBuffer(values, 0, 2);
  encoder->dispatchThreadgroups(groups, threads);
}

static int RenderMetal(KernelList* list, MTL::Device* device, MTL::CommandQueue* queue, MTL::Buffer* inPre,
                       MTL::Buffer* src, MTL::Buffer* resized, MTL::Buffer* dst, const KernelData* params,
                       const CommonKernelParams& common, const ResizeKernelParams& resize, int blockSize) {
  const bool resizing = NeedsResize(resize);
  MTL::Buffer* current = resizing ? resized : src;
  auto* mainPipeline = static_cast<MTL::ComputePipelineState*>(list->entries[KernelSlot_Main].handle);
  auto* resizePipeline = static_cast<MTL::ComputePipelineState*>(list->entries[KernelSlot_Resize].handle);
  if (!mainPipeline || (resizing && !resizePipeline)) {
    LOG_ERROR_AS("GPURender", "Unknown Metal Kernel Function: "
                                   << list->entries[mainPipeline ? KernelSlot_Resize : KernelSlot_Main].name);
    return kGPUFailCode;
  }
  if (!device || !queue || !HasStepBuffers(inPre, src, resized, dst, resizing) || blockSize <= 0) {
    LOG_ERROR_AS("GPURender", "Metal device, queue, buffer or block size missing");
    return kGPUFailCode;
  }
  ScopedAutoreleasePool pool;
  const MetalCallValues values = MakeMetalCallValues(device, params, common, resize);
  if (!values.common || !values.resize || !values.params) {
    LOG_ERROR_AS("GPURender", "Metal parameter buffers could not be created");
    return kGPUFailCode;
  }
  MTL::CommandBuffer* commandBuffer = queue->commandBuffer();
  MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
  const auto block = static_cast<unsigned long>(blockSize);
  const MTL::Size threadsPerGroup(block, block, 1);
  const MTL::Size groupsPerGrid = ThreadgroupsCovering(common.inWidth, common.inHeight, block);
  int status = 0;
  if (resizing) {
    EncodeMetalResize(encoder, resizePipeline, src, resized, values.resize, groupsPerGrid, threadsPerGroup);
    status = MTLErr(commandBuffer->error());
  }
  if (status != 0) {
    encoder->endEncoding();
    return status;
  }
  encoder->setComputePipelineState(mainPipeline);
  encoder->setBuffer(inPre, 0, 0);
  encoder->setBuffer(current, 0, 1);
  encoder->setBuffer(dst, 0, 2);
  encoder->setBuffer(values.params, 0, 3);
  encoder->setBuffer(values.common, 0, 4);
  encoder->dispatchThreadgroups(groupsPerGrid, threadsPerGroup);
  encoder->endEncoding();
  // The queue runs the passes in call order; nobody waits for the GPU here.
  commandBuffer->commit();
  return MTLErr(commandBuffer->error());
}

[[maybe_unused]] static int GPURender(GPUType type, KernelList* list, void* device, void*, void* queue, void* inPre,
                                      void* src, void* resized, void* dst, KernelData* params,
                                      CommonKernelParams const& common, ResizeKernelParams const& resize,
                                      int blockSize) {
  EnsureDeviceStatus();
  if (type == GPUType_CUDA) return 0;
  if (!list) {
    LOG_ERROR_AS("GPURender", "KernelList pointer is null");
    return kGPUFailCode;
  }
  switch (type) {
    case GPUType_OpenCL:
      return 0;
    case GPUType_Metal:
      return RenderMetal(list, static_cast<MTL::Device*>(device), static_cast<MTL::CommandQueue*>(queue),
                         static_cast<MTL::Buffer*>(inPre), static_cast<MTL::Buffer*>(src),
                         static_cast<MTL::Buffer*>(resized), static_cast<MTL::Buffer*>(dst), params, common,
                         resize, blockSize);
    default:
      LOG_ERROR_AS("GPURender", "Uknown GPU framework. Value: " << static_cast<int>(type));
      return kGPUFailCode;
  }
}

#elif defined(AE_OS_WIN)
// ---------------------------------------------------------------------------------------------
// Windows: OpenCL and CUDA

// Kernel objects of one list are shared by every render on the device, and an argument set on a
// kernel object stays until the next one: each render sets and enqueues under its list's lock.
inline std::mutex& KernelListLock(const KernelList* list) {
  static std::mutex locks[32];
  return locks[(reinterpret_cast<std::uintptr_t>(list) / alignof(KernelList)) % 32];
}

static constexpr char kOpenCLHalfFloatSwitch[] = "#define GF_OPENCL_SUPPORTS_16F 1\n";
static constexpr char kOpenCLBuildOptions[] = "-cl-single-precision-constant -cl-fast-relaxed-math";

// The program is needed only until the kernels exist (they keep what they need of it).
struct OpenCLProgramRelease {
  void operator()(_cl_program* program) const { clReleaseProgram(program); }
};
using OpenCLProgram = std::unique_ptr<_cl_program, OpenCLProgramRelease>;

struct OpenCLMemRelease {
  void operator()(_cl_mem* memory) const { clReleaseMemObject(memory); }
};
using OpenCLMem = std::unique_ptr<_cl_mem, OpenCLMemRelease>;

// Writes a non-empty build log (warnings and notes too) as one error line.
static void LogOpenCLBuildLog(cl_program program, cl_device_id device) {
  if (!program) return;
  std::size_t size = 0;
  clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
  if (size <= 1) return;
  std::unique_ptr<char[]> log(new (std::nothrow) char[size + 1]);
  if (!log) {
    LOG_ERROR_AS("InitializeOpenCL", "Failed to allocate memory for log");
    return;
  }
  if (clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.get(), nullptr) != CL_SUCCESS) return;
  log[size] = '\0';  // the log is text of at most the reported size
  LOG_ERROR_AS("InitializeOpenCL", log.get());
}

static OpenCLProgram BuildOpenCLProgram(cl_context context, cl_device_id device, const char* source,
                                        cl_int& status) {
  const char* strings[] = {kOpenCLHalfFloatSwitch, source};
  const std::size_t lengths[] = {sizeof(kOpenCLHalfFloatSwitch) - 1, std::strlen(source)};
  cl_int created = CL_SUCCESS;
  OpenCLProgram program(clCreateProgramWithSource(context, 2, strings, lengths, &created));
  if (created != CL_SUCCESS) {
    LOG_ERROR_AS("InitializeOpenCL", "OpenCL Assert: " << CLErr(created));
    status = kGPUFailCode;
  } else if (const cl_int built = clBuildProgram(program.get(), 1, &device, kOpenCLBuildOptions, nullptr, nullptr);
             built != CL_SUCCESS) {
    LOG_ERROR_AS("InitializeOpenCL", "OpenCL Assert: " << CLErr(built));
    status = kGPUFailCode;
  }
  LogOpenCLBuildLog(program.get(), device);
  return program;
}

// Builds the program from the half-float switch and the given text for the one device, then
// creates both kernels into the list.
[[maybe_unused]] static cl_int InitializeOpenCLFromText(KernelList* list, cl_device_id device, cl_context context,
                                                        const char* source) {
  if (!list) {
    LOG_ERROR_AS("InitializeOpenCL", "KernelList pointer is null");
    return kGPUFailCode;
  }
  cl_int status = CL_SUCCESS;
  const OpenCLProgram program = BuildOpenCLProgram(context, device, source, status);
  if (status != CL_SUCCESS) return status;
  for (int slot = 0; slot < KernelSlot_Count; ++slot) {
    KernelEntry& entry = list->entries[slot];
    SetKernelEntryName(entry, kernelNames[slot]);
    cl_kernel kernel = clCreateKernel(program.get(), entry.name, &status);
    if (status != CL_SUCCESS) {
      LOG_ERROR_AS("InitializeOpenCL", "Can't initialize kernel function \"" << entry.name << "\"");
      return status;
    }
    entry.handle = kernel;
  }
  return CL_SUCCESS;
}

[[maybe_unused]] static cl_int InitializeOpenCL(KernelList* list, cl_device_id device, cl_context context) {
  return InitializeOpenCLFromText(list, device, context, kQuorvex_Kernel_OpenCLString);
}

// Releases the OpenCL kernels (until a release fails) and clears every handle.
static int DisposeKernels(GPUType type, KernelList* list) noexcept {
  int status = 0;
  for (KernelEntry& entry : list->entries) {
    if (!entry.handle) continue;
    if (type == GPUType_OpenCL && status == 0) {
      if (const cl_int released = clReleaseKernel(static_cast<cl_kernel>(entry.handle)); released != CL_SUCCESS) {
        try {
          LOG_ERROR_AS("GPUDispose", "OpenCL Assert: " << CLErr(released));
        } catch (const std::exception& e) {
          LOG_ERROR_AS("GPUDispose", "Could not destroy it in a graceful way. Error: " << e.what());
          return status;
        } catch (...) {
          LOG_ERROR_AS("GPUDispose", "Could not destroy it in a graceful way. Unknown Error.");
          return status;
        }
        status = kGPUFailCode;
      }
    }
    entry.handle = nullptr;
  }
  return status;
}

[[maybe_unused]] static int InitializeGPU(GPUType type, KernelList* list, void* device, void* context) {
  if (!BeginGPUSetUp(type, list)) return kGPUFailCode;
  switch (type) {
    case GPUType_CUDA:
      return 0;
    case GPUType_OpenCL:
      return InitializeOpenCL(list, static_cast<cl_device_id>(device), static_cast<cl_context>(context));
    case GPUType_Metal:
      LOG_ERROR_AS("InitializeGPU", "Metal is not available");
      return kGPUFailCode;
    default:
      LOG_ERROR_AS("InitializeGPU", "Unsupported GPU type");
      return kGPUFailCode;
  }
}

// False (logged for `caller`) when the last kernel launch failed.
static bool CudaLaunched(const char* caller) {
  if (const cudaError_t launched = cudaPeekAtLastError(); launched != cudaSuccess) {
    LOG_ERROR_AS(caller, "CUDA Assert: " << cudaGetErrorString(launched));
    return false;
  }
  return true;
}

// A block size below 1 or a missing buffer is refused before anything is launched, logged for `caller`
// with what the framework answers for such an argument: a work-group of no threads hangs or aborts the
// OpenCL runtime, and a null buffer is a valid OpenCL argument that the kernel would write through.
// True when refused.
static bool RefuseUnusableLaunch(const char* caller, GPUType type, int blockSize, bool hasBuffers) {
  if (blockSize > 0 && hasBuffers) return false;
  if (type == GPUType_CUDA) {
    LOG_ERROR_AS(caller, "CUDA Assert: " << cudaGetErrorString(cudaErrorInvalidValue));
  } else {
    const cl_int status = blockSize > 0 ? CL_INVALID_MEM_OBJECT : CL_INVALID_WORK_GROUP_SIZE;
    LOG_ERROR_AS(caller, "OpenCL Assert: " << CLErr(status));
  }
  return true;
}

// The per-call device copy of the parameter block, freed on every path.
struct CudaBlockFree {
  void operator()(void* block) const { cudaFree(block); }
};
using CudaBlock = std::unique_ptr<void, CudaBlockFree>;

static int RenderCUDA(void* inPre, void* src, void* resized, void* dst, const KernelData* params,
                      const CommonKernelParams& common, const ResizeKernelParams& resize, int blockSize) {
  const bool resizing = NeedsResize(resize);
  void* current = resizing ? resized : src;
  const bool hasBuffers = HasStepBuffers(inPre, src, resized, dst, resizing);
  if (RefuseUnusableLaunch("GPURender", GPUType_CUDA, blockSize, hasBuffers)) return kGPUFailCode;
  // Nothing is launched without a valid copy of the block on the device.
  void* allocated = nullptr;
  cudaError_t result = cudaMalloc(&allocated, sizeof(KernelData));
  const CudaBlock deviceParams(result == cudaSuccess ? allocated : nullptr);
  if (result == cudaSuccess) result = cudaMemcpy(deviceParams.get(), params, sizeof(KernelData), cudaMemcpyHostToDevice);
  if (result != cudaSuccess) {
    LOG_ERROR_AS("GPURender", "CUDA Assert: " << cudaGetErrorString(result));
    return kGPUFailCode;
  }
  if (resizing) {
    LaunchResizeKernel(src, resized, resize.inSrcPitch, resize.inDstPitch, resize.in16f, resize.inWidth,
                       resize.inHeight, resize.outWidth, resize.outHeight, resize.inOffsetX, resize.inOffsetY,
                       blockSize);
    if (!CudaLaunched("GPURender")) return kGPUFailCode;
  }
  LaunchMainKernel(inPre, current, dst, static_cast<const KernelData*>(deviceParams.get()), common.inPrePitch,
                   common.inCurPitch, common.inDstPitch, common.in16f, common.inWidth, common.inHeight, blockSize);
  return CudaLaunched("GPURender") ? 0 : kGPUFailCode;
}

// One argument per line, so the line number of a failure names the argument.
#define AEPRGPU_SET_ARG(kernel, index, value)                                                         \
  if (const cl_int argumentStatus = clSetKernelArg((kernel), (index), sizeof(value), &(value));      \
      argumentStatus != CL_SUCCESS) {                                                                \
    LOG_ERROR_AS("GPURender", "OpenCL Assert: " << CLErr(argumentStatus));                          \
    return kGPUFailCode;                                                                             \
  }

#define AEPRGPU_ENQUEUE(queue, kernel, global, local)                                                 \
  if (const cl_int enqueueStatus =                                                                   \
          clEnqueueNDRangeKernel((queue), (kernel), 2, nullptr, (global), (local), 0, nullptr, nullptr); \
      enqueueStatus != CL_SUCCESS) {                                                                 \
    LOG_ERROR_AS("GPURender", "OpenCL Assert: " << CLErr(enqueueStatus));                           \
    return kGPUFailCode;                                                                             \
  }

struct OpenCLCall {
  cl_command_queue queue;
  cl_mem inPre, src, resized, dst, current, params;
  std::size_t global[2];
  std::size_t local[2];
};

static int EnqueueOpenCLResize(cl_kernel kernel, const OpenCLCall& call, const ResizeKernelParams& resize) {
  AEPRGPU_SET_ARG(kernel, 0, call.src)
  AEPRGPU_SET_ARG(kernel, 1, call.resized)
  AEPRGPU_SET_ARG(kernel, 2, resize.inSrcPitch)
  AEPRGPU_SET_ARG(kernel, 3, resize.inDstPitch)
  AEPRGPU_SET_ARG(kernel, 4, resize.in16f)
  AEPRGPU_SET_ARG(kernel, 5, resize.inWidth)
  AEPRGPU_SET_ARG(kernel, 6, resize.inHeight)
  AEPRGPU_SET_ARG(kernel, 7, resize.outWidth)
  AEPRGPU_SET_ARG(kernel, 8, resize.outHeight)
  AEPRGPU_SET_ARG(kernel, 9, resize.inOffsetX)
  AEPRGPU_SET_ARG(kernel, 10, resize.inOffsetY)
  AEPRGPU_ENQUEUE(call.queue, kernel, call.global, call.local)
  return 0;
}

static int EnqueueOpenCLMain(cl_kernel kernel, const OpenCLCall& call, const CommonKernelParams& common) {
  AEPRGPU_SET_ARG(kernel, 0, call.inPre)
  AEPRGPU_SET_ARG(kernel, 1, call.current)
  AEPRGPU_SET_ARG(kernel, 2, call.dst)
  AEPRGPU_SET_ARG(kernel, 3, call.params)
  AEPRGPU_SET_ARG(kernel, 4, common.inPrePitch)
  AEPRGPU_SET_ARG(kernel, 5, common.inCurPitch)
  AEPRGPU_SET_ARG(kernel, 6, common.inDstPitch)
  AEPRGPU_SET_ARG(kernel, 7, common.in16f)
  AEPRGPU_SET_ARG(kernel, 8, common.inWidth)
  AEPRGPU_SET_ARG(kernel, 9, common.inHeight)
  AEPRGPU_ENQUEUE(call.queue, kernel, call.global, call.local)
  return 0;
}

#undef AEPRGPU_SET_ARG
#undef AEPRGPU_ENQUEUE

static int RenderOpenCL(KernelList* list, cl_context context, cl_command_queue queue, void* inPre, void* src,
                        void* resized, void* dst, KernelData* params, const CommonKernelParams& common,
                        const ResizeKernelParams& resize, int blockSize) {
  const bool resizing = NeedsResize(resize);
  // The kernels see the block as it is now: the caller may change it as soon as this returns.
  cl_int bufferStatus = CL_SUCCESS;
  const OpenCLMem paramsBuffer(clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof(KernelData),
                                              params, &bufferStatus));
  auto* mainKernel = static_cast<cl_kernel>(list->entries[KernelSlot_Main].handle);
  auto* resizeKernel = static_cast<cl_kernel>(list->entries[KernelSlot_Resize].handle);
  if (!mainKernel) {
    LOG_ERROR_AS("GPURender", "Unknown OpenCL Kernel Function: " << list->entries[KernelSlot_Main].name);
    return kGPUFailCode;
  }
  if (resizing && !resizeKernel) {
    LOG_ERROR_AS("GPURender", "Unknown OpenCL Kernel Function" << list->entries[KernelSlot_Resize].name);
    return kGPUFailCode;
  }
  const bool hasBuffers = HasStepBuffers(inPre, src, resized, dst, resizing);
  if (RefuseUnusableLaunch("GPURender", GPUType_OpenCL, blockSize, hasBuffers)) return kGPUFailCode;
  if (bufferStatus != CL_SUCCESS) return bufferStatus;
  const auto block = static_cast<std::size_t>(blockSize);
  const OpenCLCall call{queue,
                        static_cast<cl_mem>(inPre),
                        static_cast<cl_mem>(src),
                        static_cast<cl_mem>(resized),
                        static_cast<cl_mem>(dst),
                        static_cast<cl_mem>(resizing ? resized : src),
                        paramsBuffer.get(),
                        {RoundUp(common.inWidth, block), RoundUp(common.inHeight, block)},
                        {block, block}};
  const std::lock_guard<std::mutex> lock(KernelListLock(list));
  if (resizing) {
    if (const int status = EnqueueOpenCLResize(resizeKernel, call, resize); status != 0) return status;
  }
  return EnqueueOpenCLMain(mainKernel, call, common);
}

[[maybe_unused]] static int GPURender(GPUType type, KernelList* list, void*, void* context, void* queue, void* inPre,
                                      void* src, void* resized, void* dst, KernelData* params,
                                      CommonKernelParams const& common, ResizeKernelParams const& resize,
                                      int blockSize) {
  EnsureDeviceStatus();
  if (type == GPUType_CUDA) return RenderCUDA(inPre, src, resized, dst, params, common, resize, blockSize);
  if (!list) {
    LOG_ERROR_AS("GPURender", "KernelList pointer is null");
    return kGPUFailCode;
  }
  switch (type) {
    case GPUType_OpenCL:
      return RenderOpenCL(list, static_cast<cl_context>(context), static_cast<cl_command_queue>(queue), inPre, src,
                          resized, dst, params, common, resize, blockSize);
    case GPUType_Metal:
      return 0;
    default:
      LOG_ERROR_AS("GPURender", "Uknown GPU framework. Value: " << static_cast<int>(type));
      return kGPUFailCode;
  }
}

#endif

// ---------------------------------------------------------------------------------------------
// Common to both platforms, over each platform's DisposeKernels

[[maybe_unused]] static int GPUDispose(GPUType type, KernelList* list) noexcept {
  Machine::SkeletonInfo::getInstance().gpuDown = true;
  if (!list) {
    if (type == GPUType_CUDA) return 0;
    LOG_ERROR_AS("GPUDispose", "KernelList pointer is null");
    return kGPUFailCode;
  }
  return DisposeKernels(type, list);
}
