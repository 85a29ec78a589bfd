// The Metal stand-in's device: buffers in host memory, a command queue that runs command buffers
// in commit order on a worker thread.
#include <Metal/Metal.hpp>

#include <cstring>

#include "host/gpu/GpuDevice.h"

namespace qvx::host {

namespace {
class MetalDevice : public GpuDevice {
 public:
  MetalDevice() : device_(MTL::CreateSystemDefaultDevice()) {
    if (!device_) throw GpuError("the Metal stand-in has no device");
    queue_ = device_->newCommandQueue();
  }
  ~MetalDevice() override {
    WaitForQueue();
    queue_->release();
    device_->release();
  }
  MetalDevice(const MetalDevice&) = delete;
  MetalDevice& operator=(const MetalDevice&) = delete;

  PF_GPU_Framework Framework() const override { return PF_GPU_Framework_METAL; }
  std::string Name() const override {
    NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
    std::string name = std::string("Metal: ") + device_->name()->utf8String();
    pool->release();
    return name;
  }

  PF_GPUDeviceInfo Info() const override {
    PF_GPUDeviceInfo info{};
    info.device_framework = PF_GPU_Framework_METAL;
    info.compatibleB = 1;
    info.devicePV = device_;
    info.command_queuePV = queue_;
    return info;
  }

  // New stand-in buffers start zeroed.
  void* Allocate(size_t bytes, bool) override {
    MTL::Buffer* buffer = device_->newBuffer(bytes, MTL::ResourceStorageModeShared);
    if (!buffer) {
      throw GpuOutOfMemory("out of memory on the Metal device: newBuffer of " + std::to_string(bytes) +
                           " bytes returned no buffer");
    }
    return buffer;
  }

  // Command buffers retain what they use, so a buffer outlives the work queued on it.
  void Release(void* memory) noexcept override { static_cast<MTL::Buffer*>(memory)->release(); }

  void Upload(void* memory, const void* bytes, size_t size) override {
    std::memcpy(Contents(memory, size), bytes, size);
  }

  void Fill(void* memory, size_t size, const std::function<void(void* bytes)>& fill) override {
    fill(Contents(memory, size));
  }

  void Download(void* memory, void* bytes, size_t size) override {
    WaitForQueue();
    std::memcpy(bytes, Contents(memory, size), size);
  }

  void Read(void* memory, size_t size, const std::function<void(const void* bytes)>& read) override {
    WaitForQueue();
    read(Contents(memory, size));
  }

  void Clear(void* memory, size_t size) override { std::memset(Contents(memory, size), 0, size); }

  void Finish() override { WaitForQueue(); }

 private:
  static void* Contents(void* memory, size_t size) {
    auto* buffer = static_cast<MTL::Buffer*>(memory);
    if (buffer->length() < size) throw GpuError("transfer beyond the end of a Metal buffer");
    return buffer->contents();
  }

  // The queue runs command buffers in commit order: an empty one completes after all before it.
  void WaitForQueue() {
    NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
    MTL::CommandBuffer* marker = queue_->commandBuffer();
    marker->commit();
    marker->waitUntilCompleted();
    pool->release();
  }

  MTL::Device* device_;
  MTL::CommandQueue* queue_;
};
}  // namespace

std::unique_ptr<GpuDevice> OpenMetalDevice() { return std::make_unique<MetalDevice>(); }

}  // namespace qvx::host
