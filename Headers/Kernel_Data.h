// The per-render parameter block and the kernels' scalar value lists, in the one byte layout that
// host code and every kernel dialect share (the host uploads the block unchanged).
#ifndef KERNEL_DATA_H
#define KERNEL_DATA_H

#if !defined(KERNEL_TARGET_OPENCL) && !defined(KERNEL_TARGET_METAL) && !defined(KERNEL_TARGET_CUDA) && \
    !defined(KERNEL_TARGET_CPP)
typedef bool KernelBool;  // host code: the kit's KernelCore supplies it to kernels
#endif

#define KERNEL_DATA_MAX_FRAMES 50

typedef struct KernelData {
  KernelBool reservedFlag;
  int originH[KERNEL_DATA_MAX_FRAMES];
  int originV[KERNEL_DATA_MAX_FRAMES];
  int numFrames;
  float trailIntensity;
  float displaceIntensity;
  float threshold;
  float lambda;
  float minVel;
  float maxVel;
  float offsetX;
  float offsetY;
  float chromatic;
  float chromaticOffset;
  float time;
  float percentEase;
  float percent;
  KernelBool isPremult;
  int preset;
  int showDebugData;
} KernelData;

// Scalar values of MainKernel, in argument order (OpenCL/CUDA arguments 4 to 9, Metal buffer 4).
#define MAIN_KERNEL_VALUES(VALUE)                                                                  \
  VALUE(int, inPrePitch) VALUE(int, inCurPitch) VALUE(int, inDstPitch) VALUE(int, in16f)           \
  VALUE(unsigned int, inWidth) VALUE(unsigned int, inHeight)

// Scalar values of ResizeKernel, in argument order (OpenCL/CUDA arguments 2 to 10, Metal buffer 2).
#define RESIZE_KERNEL_VALUES(VALUE)                                                                \
  VALUE(int, inSrcPitch) VALUE(int, inDstPitch) VALUE(int, in16f) VALUE(unsigned int, inWidth)     \
  VALUE(unsigned int, inHeight) VALUE(unsigned int, outWidth) VALUE(unsigned int, outHeight)       \
  VALUE(int, inOffsetX) VALUE(int, inOffsetY)

#endif  // KERNEL_DATA_H
