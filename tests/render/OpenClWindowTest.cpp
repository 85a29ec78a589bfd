// Whole windows through the effect on OpenCL (PoCL): against the same OpenCL kernels run pass by pass
// on separate buffers (exactly equal), and against the C++ dialect run the same way. Relaxed maths
// differs from the C++ library in the last bits and, where a nearest-texel lookup lands on a texel
// boundary, picks the neighbouring texel; later passes sample those pixels again, so over a window a
// few pixels differ much while most agree within a few ulps.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AePrGPU/AePrGPU_Types.h"
#include "OpenClDevice.h"
#include "WindowReference.h"

namespace {

constexpr float kTolerance = 2e-5f;
constexpr double kMaxBeyondShare = 0.08;
constexpr double kMaxMeanDifference = 0.012;

// The run's OpenCL device, as the host hands it to the plug-in.
class OpenClTestDevice final : public TestDevice {
 public:
  PF_GPU_Framework Framework() const override { return PF_GPU_Framework_OPENCL; }
  PF_GPUDeviceInfo Info() const override {
    PF_GPUDeviceInfo info{};
    info.device_framework = PF_GPU_Framework_OPENCL;
    info.platformPV = device_.platform;
    info.devicePV = device_.device;
    info.contextPV = device_.context;
    info.command_queuePV = device_.queue;
    return info;
  }
  void* Allocate(std::size_t bytes) override {
    const std::vector<unsigned char> zeros(bytes, 0);
    return device_.NewBuffer(zeros.data(), bytes);
  }
  void Release(void* memory) override { clReleaseMemObject(static_cast<cl_mem>(memory)); }
  void Write(void* memory, const void* bytes, std::size_t size) override {
    CheckOpenCl(
        clEnqueueWriteBuffer(device_.queue, static_cast<cl_mem>(memory), CL_TRUE, 0, size, bytes, 0, nullptr, nullptr),
        "clEnqueueWriteBuffer");
  }
  void Read(void* memory, void* bytes, std::size_t size) override {
    device_.Read(static_cast<cl_mem>(memory), bytes, size);
  }

 private:
  const OpenClDevice& device_ = OpenClDevice::Get();
};

// The kernels the effect built, each run once on buffers of its own.
class OpenClKernelRunner final : public KernelRunner {
 public:
  OpenClKernelRunner(const KernelList& kernels, const PF_GPUDeviceInfo& info)
      : main_(static_cast<cl_kernel>(kernels.entries[KernelSlot_Main].handle)),
        resize_(static_cast<cl_kernel>(kernels.entries[KernelSlot_Resize].handle)),
        context_(static_cast<cl_context>(info.contextPV)),
        queue_(static_cast<cl_command_queue>(info.command_queuePV)) {}

  void Resize(const Picture& source, Picture& canvas, const ResizeKernelParams& values) override {
    cl_mem buffers[] = {Upload(source.pixels.data(), source.Bytes()), Upload(canvas.pixels.data(), canvas.Bytes())};
    for (cl_uint i = 0; i < 2; ++i) CheckOpenCl(clSetKernelArg(resize_, i, sizeof(cl_mem), &buffers[i]), "clSetKernelArg");
    SetValues(resize_, 2, &values, sizeof values / 4);
    Run(resize_, values.outWidth, values.outHeight);
    Download(buffers[1], canvas);
    for (cl_mem buffer : buffers) clReleaseMemObject(buffer);
  }

  void Main(const Picture& previous, const Picture& current, Picture& destination, const KernelData& params,
            const CommonKernelParams& values) override {
    cl_mem buffers[] = {Upload(previous.pixels.data(), previous.Bytes()),
                        Upload(current.pixels.data(), current.Bytes()),
                        Upload(destination.pixels.data(), destination.Bytes()), Upload(&params, sizeof params)};
    for (cl_uint i = 0; i < 4; ++i) CheckOpenCl(clSetKernelArg(main_, i, sizeof(cl_mem), &buffers[i]), "clSetKernelArg");
    SetValues(main_, 4, &values, sizeof values / 4);
    Run(main_, values.inWidth, values.inHeight);
    Download(buffers[2], destination);
    for (cl_mem buffer : buffers) clReleaseMemObject(buffer);
  }

 private:
  cl_mem Upload(const void* bytes, std::size_t size) {
    cl_int status = CL_SUCCESS;
    cl_mem buffer =
        clCreateBuffer(context_, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size, const_cast<void*>(bytes), &status);
    CheckOpenCl(status, "clCreateBuffer");
    return buffer;
  }
  void Download(cl_mem buffer, Picture& picture) {
    CheckOpenCl(clEnqueueReadBuffer(queue_, buffer, CL_TRUE, 0, picture.Bytes(), picture.pixels.data(), 0, nullptr, nullptr),
          "clEnqueueReadBuffer");
  }
  // The value blocks are 32-bit fields passed one by one.
  static void SetValues(cl_kernel kernel, cl_uint first, const void* block, std::size_t count) {
    const auto* fields = static_cast<const int32_t*>(block);
    for (std::size_t i = 0; i < count; ++i) {
      CheckOpenCl(clSetKernelArg(kernel, first + static_cast<cl_uint>(i), 4, &fields[i]), "clSetKernelArg");
    }
  }
  void Run(cl_kernel kernel, uint32_t width, uint32_t height) {
    const std::size_t global[2] = {(width + 15) / 16 * 16, (height + 15) / 16 * 16};
    const std::size_t local[2] = {16, 16};
    CheckOpenCl(clEnqueueNDRangeKernel(queue_, kernel, 2, nullptr, global, local, 0, nullptr, nullptr),
          "clEnqueueNDRangeKernel");
  }

  cl_kernel main_, resize_;
  cl_context context_;
  cl_command_queue queue_;
};

TEST(OpenClWindow, WholeWindowEqualsTheKernelsRunPassByPass) {
  OpenClTestDevice device;
  const PF_GPUDeviceInfo info = device.Info();
  for (const WindowCase& window : kWindowCases) {
    const WindowResult result = RenderWindow(
        device, window, [&info](const KernelList& kernels) { return std::make_unique<OpenClKernelRunner>(kernels, info); },
        0.0f);
    ASSERT_GT(result.pixels, 0u) << window.name;
    EXPECT_EQ(result.beyondTolerance, 0u) << window.name << ", largest difference " << result.maxDifference;
    EXPECT_EQ(result.outputPaddingChanged, 0u) << window.name;
  }
}

TEST(OpenClWindow, WholeWindowMatchesTheCppDialectRunPassByPass) {
  OpenClTestDevice device;
  for (const WindowCase& window : kWindowCases) {
    const WindowResult result = RenderWindow(
        device, window, [](const KernelList&) { return std::make_unique<CppKernelRunner>(); }, kTolerance);
    ASSERT_GT(result.pixels, 0u) << window.name;
    EXPECT_LE(static_cast<double>(result.beyondTolerance), kMaxBeyondShare * static_cast<double>(result.pixels))
        << window.name << ", largest difference " << result.maxDifference;
    EXPECT_LE(result.meanDifference, kMaxMeanDifference) << window.name;
    EXPECT_EQ(result.outputPaddingChanged, 0u) << window.name;
  }
}

}  // namespace
