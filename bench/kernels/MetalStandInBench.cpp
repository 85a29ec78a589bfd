// One main-kernel pass over 1920 × 1080 through the Metal stand-in, as the After Effects frame loop
// dispatches it on macOS: the embedded Metal text built into a library, 16 × 16 threadgroups, one
// command buffer committed and waited for. The stand-in runs the C++ dialect on all cores.
#include <Metal/Metal.hpp>
#include <benchmark/benchmark.h>

#include <ctime>
#include <iterator>

#include "KernelFixtures.h"
#include "Quorvex_Kernel_Text.h"

namespace {
constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

NS::String* Text(const char* text) { return NS::String::string(text, NS::UTF8StringEncoding); }

double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void MetalStandIn(benchmark::State& state) {
  NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
  const PixelImage pre = SyntheticFrame(kWidth, kHeight, 0, 6, false);
  const PixelImage cur = SyntheticFrame(kWidth, kHeight, 1, 6, false);
  const PixelImage dst(kWidth, kHeight, false);
  const KernelData params = PresetParams(kAllPresets[state.range(0)], 0.5f);
  const CommonKernelParams values = MainValues(pre, cur, dst);

  MTL::Device* device = MTL::CreateSystemDefaultDevice();
  MTL::CommandQueue* queue = device->newCommandQueue();
  NS::Error* error = nullptr;
  MTL::Library* library = device->newLibrary(Text(kQuorvex_Kernel_MetalString), nullptr, &error);
  MTL::Function* function = library ? library->newFunction(Text("MainKernel")) : nullptr;
  MTL::ComputePipelineState* pipeline = function ? device->newComputePipelineState(function, &error) : nullptr;
  if (pipeline == nullptr) {
    state.SkipWithError("MainKernel did not build on the Metal stand-in");
    pool->release();
    return;
  }
  auto buffer = [&](const void* bytes, size_t length) {
    return NS::Autorelease(device->newBuffer(bytes, length, MTL::ResourceStorageModeShared));
  };
  MTL::Buffer* const buffers[] = {buffer(pre.Data(), pre.bytes.size()), buffer(cur.Data(), cur.bytes.size()),
                                  buffer(dst.Data(), dst.bytes.size()), buffer(&params, sizeof params),
                                  buffer(&values, sizeof values)};
  const MTL::Size groups((kWidth + 15) / 16, (kHeight + 15) / 16, 1);
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) {
    MTL::CommandBuffer* commandBuffer = queue->commandBuffer();
    MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline);
    for (NS::UInteger i = 0; i < std::size(buffers); ++i) encoder->setBuffer(buffers[i], 0, i);
    encoder->dispatchThreadgroups(groups, MTL::Size(16, 16, 1));
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
  }
  state.counters["cpu_ms"] = (ProcessCpuMilliseconds() - cpuStart) / double(state.iterations());
  state.SetLabel(PresetName(kAllPresets[state.range(0)]));
  pipeline->release();
  function->release();
  library->release();
  queue->release();
  device->release();
  pool->release();
}
}  // namespace

BENCHMARK(MetalStandIn)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
