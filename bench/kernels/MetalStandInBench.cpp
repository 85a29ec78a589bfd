// One main-kernel pass over 1920 × 1080 through the Metal stand-in, as the After Effects frame loop
// dispatches it on macOS: the embedded Metal text built into a library, 16 × 16 threadgroups, one
// command buffer committed and waited for. The stand-in runs the C++ dialect on the CPUs the process
// may use (run under taskset for fewer). Part of qvx_kernel_bench (KernelBench.cpp).
#include <Metal/Metal.hpp>

#include <iterator>

#include "BenchSupport.h"
#include "Quorvex_Kernel_Text.h"

namespace {
NS::String* Text(const char* text) { return NS::String::string(text, NS::UTF8StringEncoding); }

void MetalStandIn(benchmark::State& state) {
  NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
  BenchFootage& f = FootageOf(state);
  const KernelData params = ParamsOf(state);
  const CommonKernelParams values = MainValues(f.pre, f.cur, f.dst);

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
  MTL::Buffer* const buffers[] = {buffer(f.pre.Data(), f.pre.bytes.size()), buffer(f.cur.Data(), f.cur.bytes.size()),
                                  buffer(f.dst.Data(), f.dst.bytes.size()), buffer(&params, sizeof params),
                                  buffer(&values, sizeof values)};
  const MTL::Size groups((BenchFootage::kWidth + 15) / 16, (BenchFootage::kHeight + 15) / 16, 1);
  auto pass = [&] {
    MTL::CommandBuffer* commandBuffer = queue->commandBuffer();
    MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline);
    for (NS::UInteger i = 0; i < std::size(buffers); ++i) encoder->setBuffer(buffers[i], 0, i);
    encoder->dispatchThreadgroups(groups, MTL::Size(16, 16, 1));
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
  };
  pass();  // first touch of the buffers, as OpenCL's timed pass leaves it out
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) pass();
  ReportPass(state, ProcessCpuMilliseconds() - cpuStart);
  pipeline->release();
  function->release();
  library->release();
  queue->release();
  device->release();
  pool->release();
}
}  // namespace

BENCHMARK(MetalStandIn)->Apply(PresetsAndFootage)->Unit(benchmark::kMillisecond)->UseRealTime();
