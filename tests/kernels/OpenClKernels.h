// Runs the embedded OpenCL kernel text on the first OpenCL device (PoCL here), built as the plug-in
// builds it, plus test-only probe kernels compiled in the same program.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <string>
#include <vector>

#include "KernelFixtures.h"

class OpenClKernels {
 public:
  // supportsHalf selects the "#define GF_OPENCL_SUPPORTS_16F 1" line in front of the text.
  static OpenClKernels& Get(bool supportsHalf = true);
  ~OpenClKernels();
  OpenClKernels(const OpenClKernels&) = delete;
  OpenClKernels& operator=(const OpenClKernels&) = delete;

  // Global size: the image rounded up to 16 × 16 work-groups, as the hosts launch.
  void RunMain(const PixelImage& pre, const PixelImage& cur, PixelImage& dst, const KernelData& params,
               const CommonKernelParams& values);
  void RunResize(const PixelImage& src, PixelImage& dst, const ResizeKernelParams& values);

  // Runs probe kernel `name`(in, out) over `count` work items; returns the output buffer.
  std::vector<unsigned char> RunProbe(const char* name, const void* in, size_t inBytes, size_t outBytes,
                                      size_t count);

  // Device time of the last RunMain/RunResize kernel, without the buffer transfers.
  double LastKernelMilliseconds() const { return lastKernelMilliseconds_; }
  // CPU time of the whole process (PoCL's worker threads included) while that kernel ran.
  double LastKernelCpuMilliseconds() const { return lastKernelCpuMilliseconds_; }
  // Main and resize kernels run `pass` times on the same buffers and only the last run is timed, so
  // that the time leaves out what PoCL does on a buffer's first use (allocation, page faults, upload).
  void SetTimedPass(int pass) { timedPass_ = pass; }

 private:
  explicit OpenClKernels(bool supportsHalf);
  cl_mem Buffer(cl_mem_flags flags, size_t bytes, const void* data);
  void Enqueue(cl_kernel kernel, size_t width, size_t height);

  cl_context context_ = nullptr;
  cl_command_queue queue_ = nullptr;
  cl_program program_ = nullptr;
  double lastKernelMilliseconds_ = 0.0;
  double lastKernelCpuMilliseconds_ = 0.0;
  int timedPass_ = 1;
};
