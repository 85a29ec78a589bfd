// The same shared GPU functions compiled with the Premiere Pro failure code.
#define QVX_GPU_FAIL_CODE 0x80000000
#include "gpu/Quorvex_AePrGPU_Functions.h"

#include <gtest/gtest.h>

namespace {

// The fail code is converted to int, the type the GPU functions return, so EXPECT_EQ compares
// values of the same type.
constexpr int kPremiereFailure = static_cast<int>(0x80000000u);

// Each call below takes a failure path: a framework this platform doesn't have, an unknown GPU
// type, a null list, a dispose with no data, and a render of an unknown type. Every one of them
// must answer with the code defined above.
TEST(PremiereFailCode, EveryFailureAnswersWithThePremiereCode) {
  KernelList list;
  std::memset(&list, 0, sizeof list);
#if defined(AE_OS_MAC)
  EXPECT_EQ(InitializeGPU(GPUType_CUDA, &list, nullptr, nullptr), kPremiereFailure);
#else
  EXPECT_EQ(InitializeGPU(GPUType_Metal, &list, nullptr, nullptr), kPremiereFailure);
#endif
  EXPECT_EQ(InitializeGPU(GPUType_Unknown, &list, nullptr, nullptr), kPremiereFailure);
  EXPECT_EQ(InitializeGPU(GPUType_OpenCL, nullptr, nullptr, nullptr), kPremiereFailure);
  EXPECT_EQ(GPUDispose(GPUType_OpenCL, nullptr), kPremiereFailure);
  KernelData params{};
  const CommonKernelParams common{};
  const ResizeKernelParams resize{};
  EXPECT_EQ(GPURender(GPUType_Unknown, &list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &params,
                      common, resize, 16),
            kPremiereFailure);
}

}  // namespace
