// Whole windows through the effect on the Metal stand-in, which runs the C++ dialect: the result
// must equal the pass-by-pass reference exactly.
#include <gtest/gtest.h>

#include <Foundation/Foundation.hpp>
#include <Metal/Metal.hpp>
#include <cstring>

#include "WindowReference.h"

namespace {

// Test device on the system's default Metal device with one command queue. Buffers are MTL::Buffer
// objects whose contents the CPU reads and writes directly.
class MetalTestDevice final : public TestDevice {
 public:
  MetalTestDevice() : device_(MTL::CreateSystemDefaultDevice()), queue_(device_->newCommandQueue()) {}
  // Releases the queue before the device it was made from.
  ~MetalTestDevice() override {
    queue_->release();
    device_->release();
  }

  PF_GPU_Framework Framework() const override { return PF_GPU_Framework_METAL; }
  // Hands the raw device and queue pointers to the effect through devicePV and command_queuePV.
  PF_GPUDeviceInfo Info() const override {
    PF_GPUDeviceInfo info{};
    info.device_framework = PF_GPU_Framework_METAL;
    info.devicePV = device_;
    info.command_queuePV = queue_;
    return info;
  }
  void* Allocate(std::size_t bytes) override {
    // Zero-filled, so every byte, padding included, starts from a known value.
    MTL::Buffer* buffer = device_->newBuffer(bytes, 0);
    std::memset(buffer->contents(), 0, bytes);
    return buffer;
  }
  void Release(void* memory) override { static_cast<MTL::Buffer*>(memory)->release(); }
  void Write(void* memory, const void* bytes, std::size_t size) override {
    std::memcpy(static_cast<MTL::Buffer*>(memory)->contents(), bytes, size);
  }
  void Read(void* memory, void* bytes, std::size_t size) override {
    NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
    // An empty command buffer completes only after all work committed before it. Waiting on it
    // makes the buffer contents final before the copy.
    MTL::CommandBuffer* fence = queue_->commandBuffer();  // the queue runs in commit order
    fence->commit();
    fence->waitUntilCompleted();
    // The autorelease pool frees the command buffer made in this call.
    pool->release();
    std::memcpy(bytes, static_cast<MTL::Buffer*>(memory)->contents(), size);
  }

 private:
  MTL::Device* device_;
  MTL::CommandQueue* queue_;
};

TEST(MetalWindow, WholeWindowEqualsThePassByPassReference) {
  MetalTestDevice device;
  for (const WindowCase& window : kWindowCases) {
    // Each window case is rendered with the C++ kernel runner, passing 0.0f. Each case must cover
    // some pixels, keep all pixels within tolerance of the reference, and leave the output padding
    // unchanged.
    const WindowResult result =
        RenderWindow(device, window, [](const KernelList&) { return std::make_unique<CppKernelRunner>(); }, 0.0f);
    EXPECT_GT(result.pixels, 0u) << window.name;
    EXPECT_EQ(result.beyondTolerance, 0u) << window.name << ", largest difference " << result.maxDifference;
    EXPECT_EQ(result.outputPaddingChanged, 0u) << window.name;
  }
}

}  // namespace
