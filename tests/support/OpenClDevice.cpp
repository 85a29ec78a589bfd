/*
 * Opens the first OpenCL platform and device with a context and an in-order queue on first use,
 * and gives every later caller the same set; any failed call throws std::runtime_error. Buffers
 * are filled from host bytes when created and read back by a blocking read on that queue.
 */
#include "OpenClDevice.h"

#include <stdexcept>
#include <string>

void CheckOpenCl(cl_int status, const char* what) {
  if (status != CL_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

OpenClDevice& OpenClDevice::Get() {
  // Initialised once, on the first Get; if that throws, the next Get tries again.
  static OpenClDevice instance = [] {
    OpenClDevice d;
    CheckOpenCl(clGetPlatformIDs(1, &d.platform, nullptr), "clGetPlatformIDs");
    CheckOpenCl(clGetDeviceIDs(d.platform, CL_DEVICE_TYPE_ALL, 1, &d.device, nullptr), "clGetDeviceIDs");
    cl_int status = CL_SUCCESS;
    d.context = clCreateContext(nullptr, 1, &d.device, nullptr, nullptr, &status);
    CheckOpenCl(status, "clCreateContext");
    d.queue = clCreateCommandQueue(d.context, d.device, 0, &status);  // in order
    CheckOpenCl(status, "clCreateCommandQueue");
    return d;
  }();
  return instance;
}

cl_mem OpenClDevice::NewBuffer(const void* bytes, std::size_t size) const {
  cl_int status = CL_SUCCESS;
  cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size, const_cast<void*>(bytes),
                                 &status);
  CheckOpenCl(status, "clCreateBuffer");
  return buffer;
}

void OpenClDevice::Read(cl_mem buffer, void* bytes, std::size_t size) const {
  CheckOpenCl(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, size, bytes, 0, nullptr, nullptr), "clEnqueueReadBuffer");
}
