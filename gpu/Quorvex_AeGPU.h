// After Effects GPU handlers: device set-up and set-down, and the GPU frame loop of smart render.
#pragma once
#include "AE_Effect.h"
#include "AePrGPU/AePrGPU_Types.h"

PF_Err GPUDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra);
PF_Err GPUDeviceSetdown(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetdownExtra* extra);

// Runs one render step per frame of the window, oldest first, and leaves the result in output.
// frames holds the window's numFrames checked-out worlds, index 0 the current frame.
PF_Err SmartRenderGPU(PF_InData* in_data, PF_OutData* out_data, int pixelFormat, PF_LayerDef** frames,
                      PF_LayerDef* output, PF_SmartRenderExtra* extra, KernelData* block);

// The GPU work the frame loop asks for: one render step (resize when offset, then the main kernel),
// and the placement of a frame on the canvas alone (the resize kernel with no main kernel after it).
struct FrameLoopSteps {
  int (*render)(GPUType type, KernelList* list, void* device, void* context, void* queue, void* inPre, void* src,
                void* resized, void* dst, KernelData* params, CommonKernelParams const& common,
                ResizeKernelParams const& resize, int blockSize);
  int (*place)(GPUType type, KernelList* list, void* device, void* queue, void* src, void* canvas,
               ResizeKernelParams const& resize, int blockSize);
};

// SmartRenderGPU with the GPU work given: the frame loop alone can be driven without a device.
PF_Err SmartRenderGPUWith(const FrameLoopSteps& steps, PF_InData* in_data, PF_OutData* out_data, int pixelFormat,
                          PF_LayerDef** frames, PF_LayerDef* output, PF_SmartRenderExtra* extra, KernelData* block);
