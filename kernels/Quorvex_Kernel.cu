// The kernel set, written once. Compiled by nvcc (CUDA), preprocessed into OpenCL and Metal text by
// the thin wrappers of the same stem, and compiled as plain C++ by Quorvex_Kernel.cpp.
#ifndef QUORVEX_KERNEL_CU
#define QUORVEX_KERNEL_CU

#include "KernelCore.h"
#include "KernelHalf.h"
#include "KernelMemory.h"
#include "KernelWrapper.h"
#include "Kernel_Data.h"
#include "Kernel_Helpers.h"
#include "Kernel_Functions.h"
#if defined(KERNEL_TARGET_CUDA)
#include "Quorvex_Kernel_CUDA.h"
#endif

// The block is uploaded byte for byte from the host: every dialect must see the host's layout.
KERNEL_STATIC_ASSERT(sizeof(KernelBool) == 1, KernelBoolIsOneByte)
KERNEL_STATIC_ASSERT(sizeof(KernelData) == 472, KernelDataSize)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, originH) == 4, KernelDataOriginH)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, numFrames) == 404, KernelDataNumFrames)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, trailIntensity) == 408, KernelDataTrailIntensity)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, percentEase) == 452, KernelDataPercentEase)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, percent) == 456, KernelDataPercent)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, isPremult) == 460, KernelDataIsPremult)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, preset) == 464, KernelDataPreset)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(KernelData, showDebugData) == 468, KernelDataShowDebugData)

// ---------------------------------------------------------------------------------------------
// MainKernel: draws the frame inCur over the running result inPre into outDst.
#define MAIN_KERNEL_BUFFERS(BUFFER)                                                                \
  BUFFER(0, KernelInPixels, inPre) BUFFER(1, KernelInPixels, inCur) BUFFER(2, KernelOutPixels, outDst) \
  BUFFER(3, KernelParams, params)

KERNEL_VALUES_STRUCT(MainKernelValues, MAIN_KERNEL_VALUES)
KERNEL_STATIC_ASSERT(sizeof(MainKernelValues) == 24, MainKernelValuesSize)

KERNEL_DELEGATE(MainKernel, MAIN_KERNEL_BUFFERS, MAIN_KERNEL_VALUES) {
  // Ahead of every branch, from the parameter block alone: the CPU compilers (PoCL, the C++ dialect)
  // then compute them once per loop over the pixels instead of once per pixel.
  const float ease = easeOf(params);
  const float stillWeight = blendWeight(params, 0.0f, ease);
  const bool noChromaticSplit = hasNoChromaticSplit(params);
  const TexelGrid grid = texelGridOf(inWidth, inHeight);
  const InteriorWindow probeWindow = interiorWindowOf(make_float2(params->offsetX, params->offsetY), grid);
  const float splitBound = splitBoundOf(params);
  const InteriorWindow sampleWindow = interiorWindowOf(sampleReachOf(params, splitBound, grid), grid);
  // Ahead of the branches too: a row's share of it (y / H) is then made once per row on the CPUs.
  const float2 position = make_float2((float)inXY.x, (float)inXY.y);
  const float2 uv = pixelUv(position, grid);
  if (inXY.x >= inWidth || inXY.y >= inHeight) {
    return;
  }
  const int x = (int)inXY.x;
  const int y = (int)inXY.y;
  const int curIndex = y * inCurPitch + x;
  const int dstIndex = y * inDstPitch + x;
  if (params->percent == 0.0f) {
    CopyPixel(inCur, curIndex, outDst, dstIndex, in16f != 0);  // the oldest frame, exactly as stored
    return;
  }
  MainImages images;
  images.pre = inPre;
  images.cur = inCur;
  images.prePitch = inPrePitch;
  images.curPitch = inCurPitch;
  images.is16Bit = in16f;
  images.grid = grid;
  images.probes = probeWindow;
  images.samples = sampleWindow;
  images.splitBound = splitBound;
  const float4 current = bgra(ReadFloat4(inCur, curIndex, in16f != 0));
  const float4 previous = bgra(ReadFloat4(inPre, y * inPrePitch + x, in16f != 0));
  const float2 flow = getFlow(images, params, position, uv, premult(previous), premult(current));
  const float4 faded = FadeMotion(images, params, position, uv, flow, current, ease, stillWeight, noChromaticSplit);
  WriteFloat4(bgra(faded), outDst, dstIndex, in16f != 0);
}

KERNEL_ENTRY(MainKernel, MainKernelValues, MAIN_KERNEL_BUFFERS, MAIN_KERNEL_VALUES, 4)
KERNEL_CUDA_LAUNCHER(MainKernel, MAIN_KERNEL_BUFFERS, MAIN_KERNEL_VALUES, inWidth, inHeight)

// ---------------------------------------------------------------------------------------------
// ResizeKernel: places the frame inSrc on the canvas outDst at (inOffsetX, inOffsetY).
#define RESIZE_KERNEL_BUFFERS(BUFFER) BUFFER(0, KernelInPixels, inSrc) BUFFER(1, KernelOutPixels, outDst)

KERNEL_VALUES_STRUCT(ResizeKernelValues, RESIZE_KERNEL_VALUES)
KERNEL_STATIC_ASSERT(sizeof(ResizeKernelValues) == 36, ResizeKernelValuesSize)
KERNEL_STATIC_ASSERT(KERNEL_OFFSETOF(ResizeKernelValues, inOffsetY) == 32, ResizeKernelValuesOffsetY)

KERNEL_DELEGATE(ResizeKernel, RESIZE_KERNEL_BUFFERS, RESIZE_KERNEL_VALUES) {
  if (inXY.x >= outWidth || inXY.y >= outHeight) {
    return;
  }
  const int x = (int)inXY.x;
  const int y = (int)inXY.y;
  const int dstIndex = y * inDstPitch + x;
  // In 64 bits, so that offset + size cannot wrap for any offset the host sends.
  const KernelInt64 sx = (KernelInt64)x - (KernelInt64)inOffsetX;
  const KernelInt64 sy = (KernelInt64)y - (KernelInt64)inOffsetY;
  if (sx >= 0 && sx < (KernelInt64)inWidth && sy >= 0 && sy < (KernelInt64)inHeight) {
    CopyPixel(inSrc, (int)sy * inSrcPitch + (int)sx, outDst, dstIndex, in16f != 0);
  } else {
    WriteFloat4(make_float4(0.0f, 0.0f, 0.0f, 0.0f), outDst, dstIndex, in16f != 0);
  }
}

KERNEL_ENTRY(ResizeKernel, ResizeKernelValues, RESIZE_KERNEL_BUFFERS, RESIZE_KERNEL_VALUES, 2)
KERNEL_CUDA_LAUNCHER(ResizeKernel, RESIZE_KERNEL_BUFFERS, RESIZE_KERNEL_VALUES, outWidth, outHeight)

#if defined(KERNEL_TARGET_CUDA)
// Read by NVIDIA's Optimus driver: run CUDA on the discrete GPU in the host process.
extern "C" {
KERNEL_EXPORT int NvOptimusEnablementCuda = 1;
}
#endif

#endif  // QUORVEX_KERNEL_CU
