// The GPU devices the stand-in host can hand to an effect: what a real host gets from its GPU
// frameworks. Device memory is an opaque handle of the framework (cl_mem, MTL::Buffer*, CUDA
// pointer); the host moves frames in and out of it and waits for queued work.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"

namespace qvx::host {

// A failure of the GPU framework; the text is the framework's own.
class GpuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Device memory that could not be had; the text starts with "out of memory".
class GpuOutOfMemory : public GpuError {
 public:
  using GpuError::GpuError;
};

class GpuDevice {
 public:
  virtual ~GpuDevice() = default;
  virtual PF_GPU_Framework Framework() const = 0;
  virtual std::string Name() const = 0;
  // The device, context and command queue handles as the GPU device suite reports them.
  virtual PF_GPUDeviceInfo Info() const = 0;

  // Device memory of `bytes` (never 0), zeroed when asked. Throws GpuOutOfMemory when the
  // framework has no memory for it, GpuError for any other failure.
  virtual void* Allocate(size_t bytes, bool clear) = 0;
  virtual void Release(void* memory) noexcept = 0;
  // Whole-buffer transfers; Download waits for every command queued before it. Throw GpuError.
  virtual void Upload(void* memory, const void* bytes, size_t size) = 0;
  // Fills the first `size` bytes of fresh memory in place where the framework allows it
  // (mapped or shared memory), else through a staging copy. Throws GpuError.
  virtual void Fill(void* memory, size_t size, const std::function<void(void* bytes)>& fill);
  virtual void Download(void* memory, void* bytes, size_t size) = 0;
  // Hands `read` the first `size` bytes once every command queued before has run: in place where
  // the framework allows it, else through a staging copy. Throws GpuError.
  virtual void Read(void* memory, size_t size, const std::function<void(const void* bytes)>& read);
  // Zeroes the first `size` bytes of memory that no queued command uses any more. Throws GpuError.
  virtual void Clear(void* memory, size_t size) = 0;
  // Waits until every command queued so far has run. Throws GpuError.
  virtual void Finish() = 0;
};

std::string FrameworkName(PF_GPU_Framework framework);  // "OpenCL", "Metal", "CUDA"

// The first OpenCL device (PoCL here) with its own context and an in-order queue. Throws GpuError.
std::unique_ptr<GpuDevice> OpenOpenClDevice();
// The Metal stand-in's device and a command queue of its own.
std::unique_ptr<GpuDevice> OpenMetalDevice();
// CUDA device 0. The object exists even without a usable device; its allocations then fail.
std::unique_ptr<GpuDevice> OpenCudaDevice();
// One line of `quorvex-host info`: a device the host can offer, or why it cannot.
struct GpuDeviceListing {
  std::string framework;
  std::string device;  // empty when none could be opened
  std::string status;
};
std::vector<GpuDeviceListing> ListGpuDevices();

// Why CUDA device 0 cannot be used here, in the runtime's words; nothing when it can.
std::optional<std::string> CudaUnavailableReason();

}  // namespace qvx::host
