// One main-kernel pass through the Metal stand-in, as the After Effects frame loop dispatches it on
// macOS: the embedded Metal text built into a library, 16 × 16 threadgroups, one command buffer
// committed and waited for. The stand-in runs the C++ dialect on the CPUs the process may use (run
// under taskset for fewer). Part of qvx_kernel_bench (KernelBench.cpp).
#include <Metal/Metal.hpp>

#include <iterator>

#include "BenchSupport.h"
#include "Quorvex_Kernel_Text.h"

namespace {
NS::String* Text(const char* text) { return NS::String::string(text, NS::UTF8StringEncoding); }

// The main kernel built on the stand-in's device, with its five buffers bound for one image size.
class MetalMainPass {
 public:
  MetalMainPass(const PixelImage& pre, const PixelImage& cur, const PixelImage& dst, const KernelData& params)
      : pool_(NS::AutoreleasePool::alloc()->init()),
        device_(MTL::CreateSystemDefaultDevice()),
        queue_(device_->newCommandQueue()),
        groups_((dst.width + 15) / 16, (dst.height + 15) / 16, 1) {
    NS::Error* error = nullptr;
    library_ = device_->newLibrary(Text(kQuorvex_Kernel_MetalString), nullptr, &error);
    function_ = library_ ? library_->newFunction(Text("MainKernel")) : nullptr;
    pipeline_ = function_ ? device_->newComputePipelineState(function_, &error) : nullptr;
    const CommonKernelParams values = MainValues(pre, cur, dst);
    MTL::Buffer* const buffers[] = {Buffer(pre.Data(), pre.bytes.size()), Buffer(cur.Data(), cur.bytes.size()),
                                    Buffer(dst.Data(), dst.bytes.size()), Buffer(&params, sizeof params),
                                    Buffer(&values, sizeof values)};
    std::copy(std::begin(buffers), std::end(buffers), buffers_);
  }
  ~MetalMainPass() {
    if (pipeline_) pipeline_->release();
    if (function_) function_->release();
    if (library_) library_->release();
    queue_->release();
    device_->release();
    pool_->release();
  }
  MetalMainPass(const MetalMainPass&) = delete;
  MetalMainPass& operator=(const MetalMainPass&) = delete;

  bool built() const { return pipeline_ != nullptr; }

  void run() {
    MTL::CommandBuffer* commandBuffer = queue_->commandBuffer();
    MTL::ComputeCommandEncoder* encoder = commandBuffer->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline_);
    for (NS::UInteger i = 0; i < std::size(buffers_); ++i) encoder->setBuffer(buffers_[i], 0, i);
    encoder->dispatchThreadgroups(groups_, MTL::Size(16, 16, 1));
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
  }

 private:
  MTL::Buffer* Buffer(const void* bytes, size_t length) {
    return NS::Autorelease(device_->newBuffer(bytes, length, MTL::ResourceStorageModeShared));
  }

  NS::AutoreleasePool* pool_;
  MTL::Device* device_;
  MTL::CommandQueue* queue_;
  MTL::Size groups_;
  MTL::Library* library_ = nullptr;
  MTL::Function* function_ = nullptr;
  MTL::ComputePipelineState* pipeline_ = nullptr;
  MTL::Buffer* buffers_[5] = {};
};

void MetalStandIn(benchmark::State& state) {
  BenchFootage& f = FootageOf(state);
  MetalMainPass pass(f.pre, f.cur, f.dst, ParamsOf(state));
  if (!pass.built()) {
    state.SkipWithError("MainKernel did not build on the Metal stand-in");
    return;
  }
  pass.run();  // first touch of the buffers, as OpenCL's timed pass leaves it out
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) pass.run();
  ReportPass(state, ProcessCpuMilliseconds() - cpuStart);
}

// A 16 × 16 image, one threadgroup: what a pass costs beyond its pixels (commit, the queue's worker,
// the compute threads, completion).
void MetalStandInDispatchOverhead(benchmark::State& state) {
  const PixelImage pre = SyntheticFrame(16, 16, 0, 1, false);
  const PixelImage cur = SyntheticFrame(16, 16, 1, 1, false);
  const PixelImage dst(16, 16, false);
  MetalMainPass pass(pre, cur, dst, PresetParams(Preset::Default, 0.5f));
  if (!pass.built()) {
    state.SkipWithError("MainKernel did not build on the Metal stand-in");
    return;
  }
  for (auto _ : state) pass.run();
}
}  // namespace

BENCHMARK(MetalStandIn)->Apply(PresetsAndFootage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MetalStandInDispatchOverhead)->Unit(benchmark::kMicrosecond)->UseRealTime();
