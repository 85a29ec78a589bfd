// The CUDA path of the win build on a machine without an NVIDIA GPU: the render step reports the
// runtime's failure and launches nothing.
#define QVX_GPU_FAIL_CODE 512
#include "gpu/Quorvex_AePrGPU_Functions.h"
#include "gpu/Quorvex_AePrGPU_Placement.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "GpuTestSupport.h"

namespace {

TEST(CudaRender, WithoutADeviceTheStepFailsBeforeAnyLaunch) {
  int deviceCount = 0;
  if (cudaGetDeviceCount(&deviceCount) == cudaSuccess && deviceCount > 0) {
    GTEST_SKIP() << "a CUDA device is present";
  }
  KernelList list;
  std::memset(&list, 0, sizeof list);
  const Frame frame = PictureFrame(16, 16, 20, 0);
  KernelData params = TestParams(0.5f);
  for (KernelList* kernels : {static_cast<KernelList*>(nullptr), &list}) {
    for (int offsetX : {0, -3}) {
      LogCapture log;
      void* buffer = reinterpret_cast<void*>(std::uintptr_t{0x1000});  // never dereferenced
      EXPECT_EQ(GPURender(GPUType_CUDA, kernels, nullptr, nullptr, nullptr, buffer, buffer, buffer, buffer, &params,
                          MainValues(frame), ResizeValues(frame, frame, offsetX, 0), 16),
                512);
      // One report, from the parameter block: a launch would have added a second.
      EXPECT_EQ(log.Count("CUDA Assert: "), 1u) << log.Text();
      EXPECT_TRUE(log.Has(":GPURender] :: CUDA Assert: ")) << log.Text();
      EXPECT_FALSE(log.Has("KernelList pointer is null"));
    }
  }
}

// Null buffers and block sizes below 1 are refused with the runtime's text for an unusable launch
// argument, before any device memory is asked for: by the step and when a frame is only placed on
// the canvas (the resize kernel alone, for the frame at the origin).
TEST(CudaRender, NullBuffersAndBadBlockSizesAreRefusedByTheStepAndThePlacement) {
  const Frame frame = PictureFrame(16, 16, 20, 0);
  KernelData params = TestParams(0.5f);
  void* buffer = reinterpret_cast<void*>(std::uintptr_t{0x1000});  // never dereferenced
  enum class Call { Render, Placement };
  struct Case {
    const char* label;
    Call call;
    std::array<void*, 4> buffers;  // running result, source, resize target (the canvas), destination
    int offsetX;
    int blockSize;
  };
  const Case cases[] = {
      {"step, no running result", Call::Render, {nullptr, buffer, buffer, buffer}, 0, 16},
      {"step, no source", Call::Render, {buffer, nullptr, buffer, buffer}, 0, 16},
      {"step, no destination", Call::Render, {buffer, buffer, buffer, nullptr}, 0, 16},
      {"step, no resize target for a frame with an offset", Call::Render, {buffer, buffer, nullptr, buffer}, -3, 16},
      {"step, block size 0", Call::Render, {buffer, buffer, buffer, buffer}, 0, 0},
      {"step, negative block size", Call::Render, {buffer, buffer, buffer, buffer}, 0, -16},
      {"placement, no source", Call::Placement, {nullptr, nullptr, buffer, nullptr}, 0, 16},
      {"placement, no canvas", Call::Placement, {nullptr, buffer, nullptr, nullptr}, 0, 16},
      {"placement, block size 0", Call::Placement, {nullptr, buffer, buffer, nullptr}, 0, 0},
      {"placement, negative block size", Call::Placement, {nullptr, buffer, buffer, nullptr}, 0, -16},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const auto& [inPre, source, resized, destination] = c.buffers;
    const bool isRender = c.call == Call::Render;
    const ResizeKernelParams resize = ResizeValues(frame, frame, c.offsetX, 0);
    const int status = isRender ? GPURender(GPUType_CUDA, nullptr, nullptr, nullptr, nullptr, inPre, source, resized,
                                          destination, &params, MainValues(frame), resize, c.blockSize)
                              : PlaceFrameOnCanvas("SmartRenderGPU", GPUType_CUDA, nullptr, nullptr, nullptr, source,
                                                   resized, resize, c.blockSize);
    EXPECT_EQ(status, 512) << c.label;
    EXPECT_EQ(log.Count("CUDA Assert: "), 1u) << c.label << "\n" << log.Text();
    const std::string refused = std::string(isRender ? ":GPURender] :: " : ":SmartRenderGPU] :: ") + "CUDA Assert: " +
                                cudaGetErrorString(cudaErrorInvalidValue);
    EXPECT_TRUE(log.Has(refused)) << c.label << "\n" << log.Text();
  }
}

}  // namespace
