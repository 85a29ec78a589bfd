// CUDA device 0 through the CUDA runtime. Without a usable device every call fails with the
// runtime's own text, which is what the host reports.
#include <cuda_runtime_api.h>

#include "host/gpu/GpuDevice.h"

namespace qvx::host {

namespace {
// Turns any failure into a GpuError that names the call and carries the runtime's text.
void Check(cudaError_t status, const char* call) {
  if (status != cudaSuccess) throw GpuError(std::string(call) + " failed: " + cudaGetErrorString(status));
}

class CudaDevice : public GpuDevice {
 public:
  PF_GPU_Framework Framework() const override { return PF_GPU_Framework_CUDA; }
  std::string Name() const override {
    cudaDeviceProp properties{};
    // Reports an unusable device in the name instead of throwing.
    if (cudaGetDeviceProperties(&properties, 0) != cudaSuccess) return "CUDA: device 0 (unavailable)";
    return std::string("CUDA: ") + properties.name;
  }

  // CUDA has no context or queue handles to share: the plug-in works on the default stream.
  PF_GPUDeviceInfo Info() const override {
    PF_GPUDeviceInfo info{};
    info.device_framework = PF_GPU_Framework_CUDA;
    // Compatible only when CudaUnavailableReason finds no reason.
    info.compatibleB = CudaUnavailableReason() ? 0 : 1;
    return info;
  }

  void* Allocate(size_t bytes, bool clear) override {
    void* memory = nullptr;
    const cudaError_t allocated = cudaMalloc(&memory, bytes);
    // Running out of memory is thrown as GpuOutOfMemory; every other failure goes through Check as
    // a GpuError.
    if (allocated == cudaErrorMemoryAllocation) {
      throw GpuOutOfMemory("out of memory on the CUDA device: cudaMalloc of " + std::to_string(bytes) +
                           " bytes failed: " + cudaGetErrorString(allocated));
    }
    Check(allocated, "cudaMalloc");
    if (clear) {
      try {
        Clear(memory, bytes);
      } catch (...) {
        cudaFree(memory);
        throw;
      }
    }
    return memory;
  }

  void Clear(void* memory, size_t size) override { Check(cudaMemset(memory, 0, size), "cudaMemset"); }

  // Declared noexcept, so any error that cudaFree reports is ignored.
  void Release(void* memory) noexcept override { cudaFree(memory); }

  void Upload(void* memory, const void* bytes, size_t size) override {
    Check(cudaMemcpy(memory, bytes, size, cudaMemcpyHostToDevice), "cudaMemcpy");
  }

  void Download(void* memory, void* bytes, size_t size) override {
    // Waits for all device work before copying; a failure there is reported under
    // cudaDeviceSynchronize.
    Check(cudaDeviceSynchronize(), "cudaDeviceSynchronize");
    Check(cudaMemcpy(bytes, memory, size, cudaMemcpyDeviceToHost), "cudaMemcpy");
  }

  void Finish() override { Check(cudaDeviceSynchronize(), "cudaDeviceSynchronize"); }
};
}  // namespace

std::unique_ptr<GpuDevice> OpenCudaDevice() { return std::make_unique<CudaDevice>(); }

std::optional<std::string> CudaUnavailableReason() {
  int count = 0;
  const cudaError_t status = cudaGetDeviceCount(&count);
  // A runtime error comes back as the runtime's own text; an empty result means a device is
  // present.
  if (status != cudaSuccess) return std::string(cudaGetErrorString(status));
  if (count == 0) return std::string("no CUDA device is present");
  return std::nullopt;
}

}  // namespace qvx::host
