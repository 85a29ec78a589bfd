// The first OpenCL device of this machine (PoCL) with a context and an in-order queue, as the host
// hands them to the plug-in.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <cstddef>

// Throws std::runtime_error naming `what` and the status when the call did not succeed.
void CheckOpenCl(cl_int status, const char* what);

// Shared by the whole run and never released: kernels built on it may outlive any one test.
struct OpenClDevice {
  static OpenClDevice& Get();

  cl_mem NewBuffer(const void* bytes, std::size_t size) const;
  void Read(cl_mem buffer, void* bytes, std::size_t size) const;

  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
};
