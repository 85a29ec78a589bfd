// Placing a frame on the canvas with the resize kernel alone (no main kernel after it), for a frame
// at the canvas origin that does not cover the output: the main kernel would read past it.
// Include after gpu/Quorvex_AePrGPU_Functions.h; `caller` names the routine in error lines.
#pragma once

#include "gpu/Quorvex_AePrGPU_Functions.h"

#if defined(AE_OS_MAC)
// Commits one Metal resize dispatch that writes src onto canvas. It returns 0 for non-Metal types,
// kGPUFailCode when a piece is missing, and otherwise the command buffer's error as mapped by
// MTLErr.
[[maybe_unused]] static int PlaceFrameOnCanvas(const char* caller, GPUType type, KernelList* list, void* device,
                                               void* queue, void* src, void* canvas, ResizeKernelParams const& resize,
                                               int blockSize) {
  if (type != GPUType_Metal) return 0;  // GPURender renders nothing for these here either
  // A null list yields a null pipeline, which the check below reports along with the other missing
  // pieces.
  auto* pipeline = list ? static_cast<MTL::ComputePipelineState*>(list->entries[KernelSlot_Resize].handle) : nullptr;
  if (!pipeline || !device || !queue || !src || !canvas || blockSize <= 0) {
    LOG_ERROR_AS(caller, "Metal resize kernel, device, queue or buffer missing");
    return kGPUFailCode;
  }
  ScopedAutoreleasePool pool;
  // The resize parameters are copied into a new autoreleased device buffer, which the pool above
  // releases when the function returns.
  MTL::Buffer* values =
      NS::Autorelease(static_cast<MTL::Device*>(device)->newBuffer(&resize, sizeof(ResizeKernelParams), 0));
  MTL::CommandBuffer* commands = static_cast<MTL::CommandQueue*>(queue)->commandBuffer();
  MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
  const auto block = static_cast<unsigned long>(blockSize);
  // The grid is sized from the output dimensions, outWidth by outHeight, not from the frame's own
  // size.
  EncodeMetalResize(encoder, pipeline, static_cast<MTL::Buffer*>(src), static_cast<MTL::Buffer*>(canvas), values,
                    ThreadgroupsCovering(resize.outWidth, resize.outHeight, block), MTL::Size(block, block, 1));
  encoder->endEncoding();
  commands->commit();
  return MTLErr(commands->error());
}
#elif defined(AE_OS_WIN)
// The device argument is unused on Windows. CUDA launches directly, while OpenCL goes through the
// kernel list.
[[maybe_unused]] static int PlaceFrameOnCanvas(const char* caller, GPUType type, KernelList* list, void*, void* queue,
                                               void* src, void* canvas, ResizeKernelParams const& resize,
                                               int blockSize) {
  if (type != GPUType_CUDA && type != GPUType_OpenCL) return 0;  // GPURender renders nothing for these here either
  // Block size and both buffers are checked once here, before either back end is chosen.
  if (RefuseUnusableLaunch(caller, type, blockSize, src && canvas)) return kGPUFailCode;
  if (type == GPUType_CUDA) {
    // CUDA receives the resize fields one by one and does not use the kernel list.
    LaunchResizeKernel(src, canvas, resize.inSrcPitch, resize.inDstPitch, resize.in16f, resize.inWidth,
                       resize.inHeight, resize.outWidth, resize.outHeight, resize.inOffsetX, resize.inOffsetY,
                       blockSize);
    return CudaLaunched(caller) ? 0 : kGPUFailCode;
  }
  // Only OpenCL needs the resize kernel handle from the list.
  auto* kernel = list ? static_cast<cl_kernel>(list->entries[KernelSlot_Resize].handle) : nullptr;
  if (!kernel) {
    LOG_ERROR_AS(caller, "Unknown OpenCL Kernel Function: ResizeKernel");
    return kGPUFailCode;
  }
  const auto block = static_cast<std::size_t>(blockSize);
  // The global size rounds each output side up to a multiple of the block, matching the local size
  // given after it.
  const OpenCLCall call{static_cast<cl_command_queue>(queue),
                        nullptr,
                        static_cast<cl_mem>(src),
                        static_cast<cl_mem>(canvas),
                        nullptr,
                        nullptr,
                        nullptr,
                        {RoundUp(resize.outWidth, block), RoundUp(resize.outHeight, block)},
                        {block, block}};
  // The lock comes from the kernel list and is held across the enqueue, so callers sharing this
  // list's kernel do not interleave.
  const std::lock_guard<std::mutex> lock(KernelListLock(list));
  return EnqueueOpenCLResize(kernel, call, resize);
}
#endif
