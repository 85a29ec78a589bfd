// OpenCL on the first platform's first device (PoCL on this machine).
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <atomic>
#include <exception>
#include <vector>

#include "host/gpu/AddressSpace.h"
#include "host/gpu/GpuDevice.h"

namespace qvx::host {

namespace {
// Any status other than CL_SUCCESS becomes a GpuError naming the call and the numeric status.
void Check(cl_int status, const char* call) {
  if (status != CL_SUCCESS) throw GpuError(std::string(call) + " failed with OpenCL status " + std::to_string(status));
}

// Opening the device, the runtime's own memory can run out: said as such, with the limits set.
void CheckOpening(cl_int status, const char* call) {
  // Only these two statuses count as running out; any other failure goes on to Check as a plain
  // GpuError.
  if (status == CL_OUT_OF_HOST_MEMORY || status == CL_OUT_OF_RESOURCES) {
    const std::string limits = DescribeMappingLimits(MeasureMappingRooms());
    throw GpuOutOfMemory("out of memory opening the OpenCL device" + (limits.empty() ? "" : " under " + limits) + ": " +
                         call + " failed with OpenCL status " + std::to_string(status));
  }
  Check(status, call);
}

// Asks first for the size, then for the text; a failure or an empty answer gives an empty string
// instead of an error, so Name then reads just "OpenCL: ".
std::string DeviceText(cl_device_id device, cl_device_info what) {
  size_t size = 0;
  if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::vector<char> text(size);
  if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
  return std::string(text.data());
}

class OpenClDevice : public GpuDevice {
 public:
  OpenClDevice() {
    cl_uint platforms = 0;
    // Only one platform is asked for, and below only one device; the count tells whether any
    // platform exists at all.
    CheckOpening(clGetPlatformIDs(1, &platform_, &platforms), "clGetPlatformIDs");
    if (platforms == 0) throw GpuError("no OpenCL platform is installed");
    CheckOpening(clGetDeviceIDs(platform_, CL_DEVICE_TYPE_ALL, 1, &device_, nullptr), "clGetDeviceIDs");
    cl_int status = CL_SUCCESS;
    context_ = clCreateContext(nullptr, 1, &device_, nullptr, nullptr, &status);
    CheckOpening(status, "clCreateContext");
    queue_ = clCreateCommandQueue(context_, device_, 0, &status);  // in order: passes see the pass before
    // A throwing constructor runs no destructor, so the context made above is released here before
    // the error is raised.
    if (status != CL_SUCCESS) clReleaseContext(context_);
    CheckOpening(status, "clCreateCommandQueue");
  }
  ~OpenClDevice() override {
    // Queued work is waited for before the queue and context go.
    clFinish(queue_);
    clReleaseCommandQueue(queue_);
    clReleaseContext(context_);
  }
  OpenClDevice(const OpenClDevice&) = delete;
  OpenClDevice& operator=(const OpenClDevice&) = delete;

  PF_GPU_Framework Framework() const override { return PF_GPU_Framework_OPENCL; }
  std::string Name() const override { return "OpenCL: " + DeviceText(device_, CL_DEVICE_NAME); }

  PF_GPUDeviceInfo Info() const override {
    PF_GPUDeviceInfo info{};
    info.device_framework = PF_GPU_Framework_OPENCL;
    info.compatibleB = 1;
    info.platformPV = platform_;
    info.devicePV = device_;
    info.contextPV = context_;
    info.command_queuePV = queue_;
    return info;
  }

  // Memory the host can reach: PoCL then allocates it here, where running out is a status, and not
  // at its first use, where running out aborts the process.
  void* Allocate(size_t bytes, bool clear) override {
    cl_int status = CL_SUCCESS;
    cl_mem memory = clCreateBuffer(context_, CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, bytes, nullptr, &status);
    // These statuses are reported as out of memory; any other failure falls through to Check as a
    // plain GpuError.
    if (status == CL_MEM_OBJECT_ALLOCATION_FAILURE || status == CL_OUT_OF_RESOURCES ||
        status == CL_OUT_OF_HOST_MEMORY || status == CL_INVALID_BUFFER_SIZE) {
      throw GpuOutOfMemory("out of memory on the OpenCL device: clCreateBuffer of " + std::to_string(bytes) +
                           " bytes failed with OpenCL status " + std::to_string(status));
    }
    Check(status, "clCreateBuffer");
    if (clear) {
      try {
        // The caller never receives the buffer when clearing fails, so it is released here before
        // the error goes on.
        Clear(memory, bytes);
      } catch (...) {
        clReleaseMemObject(memory);
        throw;
      }
    }
    return memory;
  }

  void Clear(void* memory, size_t size) override {
    const cl_uchar zero = 0;
    // Enqueued without waiting; the in-order queue runs it before any later command on the same
    // buffer, so later maps, reads and kernels see zeros.
    Check(clEnqueueFillBuffer(queue_, static_cast<cl_mem>(memory), &zero, sizeof zero, 0, size, 0, nullptr, nullptr),
          "clEnqueueFillBuffer");
  }

  // The runtime keeps the buffer until commands already queued on it have run.
  void Release(void* memory) noexcept override { clReleaseMemObject(static_cast<cl_mem>(memory)); }

  void Upload(void* memory, const void* bytes, size_t size) override {
    // Blocking: returns once the bytes have been copied out of `bytes`, so the caller may reuse
    // them.
    Check(clEnqueueWriteBuffer(queue_, static_cast<cl_mem>(memory), CL_TRUE, 0, size, bytes, 0, nullptr, nullptr),
          "clEnqueueWriteBuffer");
  }

  // Mapped for writing, the driver hands out host-visible memory (PoCL: the buffer itself).
  void Fill(void* memory, size_t size, const std::function<void(void* bytes)>& fill) override {
    auto* buffer = static_cast<cl_mem>(memory);
    cl_int status = CL_SUCCESS;
    // Because the region is invalidated, the mapped bytes start undefined, so the callback must
    // write every byte that matters, as UploadImage does.
    void* mapped = clEnqueueMapBuffer(queue_, buffer, CL_TRUE, CL_MAP_WRITE_INVALIDATE_REGION, 0, size, 0, nullptr,
                                      nullptr, &status);
    Check(status, "clEnqueueMapBuffer");
    fill(mapped);
    // The unmap is enqueued, and later commands on the in-order queue see the written data.
    Check(clEnqueueUnmapMemObject(queue_, buffer, mapped, 0, nullptr, nullptr), "clEnqueueUnmapMemObject");
  }

  void Download(void* memory, void* bytes, size_t size) override {
    // Blocking read on the in-order queue, so it also waits for every command queued before it.
    Check(clEnqueueReadBuffer(queue_, static_cast<cl_mem>(memory), CL_TRUE, 0, size, bytes, 0, nullptr, nullptr),
          "clEnqueueReadBuffer");
  }

  void Read(void* memory, size_t size, const std::function<void(const void* bytes)>& read) override {
    auto* buffer = static_cast<cl_mem>(memory);
    cl_int status = CL_SUCCESS;
    void* mapped = clEnqueueMapBuffer(queue_, buffer, CL_TRUE, CL_MAP_READ, 0, size, 0, nullptr, nullptr, &status);
    Check(status, "clEnqueueMapBuffer");
    // A failure in the callback is held until the buffer is unmapped, so no mapping is left open;
    // if the unmap itself fails, its error is thrown instead.
    std::exception_ptr failure;
    try {
      read(mapped);
    } catch (...) {
      failure = std::current_exception();
    }
    Check(clEnqueueUnmapMemObject(queue_, buffer, mapped, 0, nullptr, nullptr), "clEnqueueUnmapMemObject");
    if (failure) std::rethrow_exception(failure);
  }

  void Finish() override { Check(clFinish(queue_), "clFinish"); }

 private:
  // The platform and device ids are only handed out through Info; the destructor releases just the
  // queue and the context.
  cl_platform_id platform_ = nullptr;
  cl_device_id device_ = nullptr;
  cl_context context_ = nullptr;
  cl_command_queue queue_ = nullptr;
};
}  // namespace

std::unique_ptr<GpuDevice> OpenOpenClDevice() {
  // PoCL starts its threads when its device is first opened, and aborts the process when a limit
  // leaves no room for them: refused before, with both figures.
  static std::atomic<bool> opened{false};
  // The limit check runs only until one device has opened; `opened` is set after construction
  // succeeds, so a failed open checks again next time.
  if (!opened) {
    const int workers = OpenClWorkerThreads(OnlineCpus());
    const uint64_t stack = ThreadStackBytes();
    if (const auto refusal = MappingRefusal("opening the OpenCL device", OpenClRuntimeMapping(workers, stack),
                                            OpenClRuntimeDetail(workers, stack), MeasureMappingRooms())) {
      // The refusal text is thrown as a plain GpuError, not as GpuOutOfMemory.
      throw GpuError(*refusal);
    }
  }
  auto device = std::make_unique<OpenClDevice>();
  opened = true;
  return device;
}

}  // namespace qvx::host
