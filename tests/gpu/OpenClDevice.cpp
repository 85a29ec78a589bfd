/*
 * Opens one OpenCL device for the whole test process and offers buffer creation and reads on it.
 * Get builds the platform, device, context and queue once, on first use. The other methods use
 * that shared context and in-order queue, and any OpenCL error becomes a runtime_error carrying
 * the status number.
 */
#include "OpenClDevice.h"

#include <stdexcept>
#include <string>

namespace {

void Check(cl_int status, const char* what) {
  if (status != CL_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

}  // namespace

OpenClDevice& OpenClDevice::Get() {
  // The function-local static is built once, even across threads. If building throws, the next
  // call to Get tries again.
  static OpenClDevice instance = [] {
    OpenClDevice d;
    // Takes the first platform and the first device of any type on it.
    Check(clGetPlatformIDs(1, &d.platform, nullptr), "clGetPlatformIDs");
    Check(clGetDeviceIDs(d.platform, CL_DEVICE_TYPE_ALL, 1, &d.device, nullptr), "clGetDeviceIDs");
    cl_int status = CL_SUCCESS;
    d.context = clCreateContext(nullptr, 1, &d.device, nullptr, nullptr, &status);
    Check(status, "clCreateContext");
    // Passing no queue properties gives an in-order queue, so a read waits for all work enqueued
    // before it.
    d.queue = clCreateCommandQueue(d.context, d.device, 0, &status);  // in order
    Check(status, "clCreateCommandQueue");
    return d;
  }();
  return instance;
}

cl_mem OpenClDevice::NewBuffer(const void* bytes, std::size_t size) const {
  cl_int status = CL_SUCCESS;
  // CL_MEM_COPY_HOST_PTR copies size bytes at creation, so the host memory may change or go away
  // afterwards. The caller owns the returned buffer.
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size, const_cast<void*>(bytes),
                                 &status);
  Check(status, "clCreateBuffer");
  return buffer;
}

void OpenClDevice::Read(cl_mem buffer, void* bytes, std::size_t size) const {
  // The read is blocking (CL_TRUE), so bytes are filled when the call returns.
  Check(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, size, bytes, 0, nullptr, nullptr), "clEnqueueReadBuffer");
}
