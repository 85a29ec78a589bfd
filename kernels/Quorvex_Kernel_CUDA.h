// Host launchers of the CUDA kernels (defined in Quorvex_Kernel.cu, built by nvcc). Each launches on
// the default stream with square blocks of blockSize and waits for the device; errors are left in the
// CUDA runtime's last-error state.
#pragma once

#include "Kernel_Data.h"

void LaunchMainKernel(const void* inPre, const void* inCur, void* outDst, const KernelData* params,
                      int inPrePitch, int inCurPitch, int inDstPitch, int in16f, unsigned int inWidth,
                      unsigned int inHeight, int blockSize);

void LaunchResizeKernel(const void* inSrc, void* outDst, int inSrcPitch, int inDstPitch, int in16f,
                        unsigned int inWidth, unsigned int inHeight, unsigned int outWidth,
                        unsigned int outHeight, int inOffsetX, int inOffsetY, int blockSize);
