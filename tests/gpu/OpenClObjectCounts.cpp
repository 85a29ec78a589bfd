/*
 * Counts OpenCL program and kernel creation and release, and makes one named kernel fail on
 * demand. The __wrap_ functions take the place of the OpenCL calls through link-time wrapping and
 * forward to the __real_ ones. They bump the atomic counters only on success. CountedOpenClObjects
 * reads the totals since the process started, so tests compare a before and an after. A
 * FailingOpenClKernel arms one failure under a mutex, and clCreateKernel checks it before reaching
 * OpenCL.
 */
#include "OpenClObjectCounts.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace {
// The counters are atomic, so calls from any thread are counted without a lock.
std::atomic<int> programsCreated{0}, programsReleased{0}, kernelsCreated{0}, kernelsReleased{0};

struct KernelFailure {
  std::string name;
  cl_int status;
};
std::mutex failureMutex;
// Holds at most one armed failure. A second FailingOpenClKernel replaces the first, and destroying
// either one clears it.
std::optional<KernelFailure> failure;

std::optional<cl_int> FailureFor(const char* name) {
  const std::lock_guard lock(failureMutex);
  // A null kernel name never matches.
  if (failure && name && failure->name == name) return failure->status;
  return std::nullopt;
}
}  // namespace

extern "C" {
cl_program __real_clCreateProgramWithSource(cl_context, cl_uint, const char**, const size_t*, cl_int*);
cl_int __real_clReleaseProgram(cl_program);
cl_kernel __real_clCreateKernel(cl_program, const char*, cl_int*);
cl_int __real_clReleaseKernel(cl_kernel);

cl_program __wrap_clCreateProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                            const size_t* lengths, cl_int* status) {
  cl_program program = __real_clCreateProgramWithSource(context, count, strings, lengths, status);
  // Counts only programs that were actually made, so failed creations leave the created and
  // released counts balanced.
  if (program) ++programsCreated;
  return program;
}

cl_int __wrap_clReleaseProgram(cl_program program) {
  const cl_int status = __real_clReleaseProgram(program);
  if (status == CL_SUCCESS) ++programsReleased;
  return status;
}

cl_kernel __wrap_clCreateKernel(cl_program program, const char* name, cl_int* status) {
  // An armed failure skips the real call altogether, so nothing is created or counted and the
  // status is written only if the caller asked for it.
  if (const std::optional<cl_int> failed = FailureFor(name)) {
    if (status) *status = *failed;
    return nullptr;
  }
  cl_kernel kernel = __real_clCreateKernel(program, name, status);
  if (kernel) ++kernelsCreated;
  return kernel;
}

cl_int __wrap_clReleaseKernel(cl_kernel kernel) {
  const cl_int status = __real_clReleaseKernel(kernel);
  if (status == CL_SUCCESS) ++kernelsReleased;
  return status;
}
}

OpenClObjectCounts CountedOpenClObjects() {
  return {programsCreated.load(), programsReleased.load(), kernelsCreated.load(), kernelsReleased.load()};
}

FailingOpenClKernel::FailingOpenClKernel(std::string name, cl_int status) {
  const std::lock_guard lock(failureMutex);
  failure = KernelFailure{std::move(name), status};
}

FailingOpenClKernel::~FailingOpenClKernel() {
  const std::lock_guard lock(failureMutex);
  failure.reset();
}
