// The OpenCL programs and kernels made and let go in this process, counted at the OpenCL calls
// themselves (the test executable wraps them at link time), and a kernel that fails to be made by
// its name, as a device that runs out of resources half way through a build would answer.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <string>

struct OpenClObjectCounts {
  int programsCreated = 0;
  int programsReleased = 0;
  int kernelsCreated = 0;
  int kernelsReleased = 0;
};
OpenClObjectCounts CountedOpenClObjects();

// While it lives, clCreateKernel for the kernel `name` returns no kernel and `status`.
class FailingOpenClKernel {
 public:
  FailingOpenClKernel(std::string name, cl_int status);
  ~FailingOpenClKernel();
  FailingOpenClKernel(const FailingOpenClKernel&) = delete;
  FailingOpenClKernel& operator=(const FailingOpenClKernel&) = delete;
};
