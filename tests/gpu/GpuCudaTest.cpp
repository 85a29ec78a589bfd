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
// argument, before any device memory is asked for.
TEST(CudaRender, NullBuffersAndBadBlockSizesAreRefused) {
  const Frame frame = PictureFrame(16, 16, 20, 0);
  KernelData params = TestParams(0.5f);
  void* buffer = reinterpret_cast<void*>(std::uintptr_t{0x1000});  // never dereferenced
  const std::string refused = std::string(":GPURender] :: CUDA Assert: ") + cudaGetErrorString(cudaErrorInvalidValue);
  struct Case {
    const char* label;
    std::array<void*, 4> buffers;  // running result, source, resize target, destination
    int offsetX;
    int blockSize;
  };
  const Case cases[] = {
      {"no running result", {nullptr, buffer, buffer, buffer}, 0, 16},
      {"no source", {buffer, nullptr, buffer, buffer}, 0, 16},
      {"no destination", {buffer, buffer, buffer, nullptr}, 0, 16},
      {"no resize target for a frame with an offset", {buffer, buffer, nullptr, buffer}, -3, 16},
      {"block size 0", {buffer, buffer, buffer, buffer}, 0, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const auto& [inPre, source, resized, destination] = c.buffers;
    EXPECT_EQ(GPURender(GPUType_CUDA, nullptr, nullptr, nullptr, nullptr, inPre, source, resized, destination, &params,
                        MainValues(frame), ResizeValues(frame, frame, c.offsetX, 0), c.blockSize),
              512)
        << c.label;
    EXPECT_EQ(log.Count("CUDA Assert: "), 1u) << c.label << "\n" << log.Text();
    EXPECT_TRUE(log.Has(refused)) << c.label << "\n" << log.Text();
  }
}

// Placing a frame at the canvas origin launches the resize kernel alone; it refuses what the step refuses.
TEST(CudaRender, PlacementRefusesNullBuffersAndBadBlockSizes) {
  const Frame frame = PictureFrame(16, 16, 20, 0);
  void* buffer = reinterpret_cast<void*>(std::uintptr_t{0x1000});  // never dereferenced
  const std::string refused =
      std::string(":SmartRenderGPU] :: CUDA Assert: ") + cudaGetErrorString(cudaErrorInvalidValue);
  struct Case {
    const char* label;
    void* source;
    void* canvas;
    int blockSize;
  };
  const Case cases[] = {
      {"no source", nullptr, buffer, 16},
      {"no canvas", buffer, nullptr, 16},
      {"block size 0", buffer, buffer, 0},
      {"negative block size", buffer, buffer, -16},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(PlaceFrameOnCanvas("SmartRenderGPU", GPUType_CUDA, nullptr, nullptr, nullptr, c.source, c.canvas,
                                 ResizeValues(frame, frame, 0, 0), c.blockSize),
              512)
        << c.label;
    EXPECT_EQ(log.Count("CUDA Assert: "), 1u) << c.label << "\n" << log.Text();
    EXPECT_TRUE(log.Has(refused)) << c.label << "\n" << log.Text();
  }
}

}  // namespace
