// One main-kernel pass over 1920 × 1080 footage (light, grain, worst: BenchSupport.h) for each preset:
// the C++ dialect on one thread over the whole frame, the straightforward form it must equal, and the
// OpenCL text on PoCL (device time of the kernel alone, buffer transfers excluded). MetalStandInBench.cpp
// adds the C++ dialect on every usable CPU as the Metal stand-in runs it, in the same executable, so
// that OpenCL and Metal can be compared in one run:
//   qvx_kernel_bench --benchmark_filter='OpenClOnPocl|MetalStandIn' --benchmark_repetitions=9
//                    --benchmark_enable_random_interleaving=true
// cpu_ms is the process CPU time of one pass, all threads together: on a busy machine, where the
// wall time of the multi-threaded runs depends on the other load, cpu_ms / cores is what the pass
// would take on idle cores. moving and blended are the footage's shares of pixels with a flow and with
// a non-zero blend weight (the flow path and its full displaced blend).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "KernelUnderTest.h"
#include "OpenClKernels.h"
#include "StraightforwardMainKernel.h"

namespace {
constexpr uint32_t kWidth = BenchFootage::kWidth;
constexpr uint32_t kHeight = BenchFootage::kHeight;

void CppDialect(benchmark::State& state) {
  BenchFootage& f = FootageOf(state);
  const KernelData params = ParamsOf(state);
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) {
    RunCppMain(f.pre, f.cur, f.dst, params, MainValues(f.pre, f.cur, f.dst), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  ReportPass(state, ProcessCpuMilliseconds() - cpuStart);
}

void Straightforward(benchmark::State& state) {
  BenchFootage& f = FootageOf(state);
  const KernelData params = ParamsOf(state);
  for (auto _ : state) {
    StraightforwardMainKernel(f.pre, f.cur, f.dst, params);
    benchmark::ClobberMemory();
  }
  ReportPass(state, 0.0);
}

void OpenClOnPocl(benchmark::State& state) {
  BenchFootage& f = FootageOf(state);
  const KernelData params = ParamsOf(state);
  double cpu = 0.0;
  OpenClKernels::Get().SetTimedPass(2);
  for (auto _ : state) {
    OpenClKernels::Get().RunMain(f.pre, f.cur, f.dst, params, MainValues(f.pre, f.cur, f.dst));
    state.SetIterationTime(OpenClKernels::Get().LastKernelMilliseconds() / 1000.0);
    cpu += OpenClKernels::Get().LastKernelCpuMilliseconds();
  }
  ReportPass(state, cpu);
}
}  // namespace

// Shares of pixels with a flow and with a blend weight above 0, from the flow-magnitude view and the
// kernel's own blend weight.
FootageShares SharesOf(FootageKind kind, const KernelData& pass) {
  BenchFootage& f = BenchFootage::Shared(kind);
  KernelData params = pass;
  params.showDebugData = 4;
  PixelImage magnitude(kWidth, kHeight, false);
  RunCppMain(f.pre, f.cur, magnitude, params, MainValues(f.pre, f.cur, magnitude), kWidth, kHeight);
  const float ease = K::easeOf(&pass);
  FootageShares shares;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float m = magnitude.Get(x, y).r;
      shares.moving += m > 0.0f;
      shares.blended += K::blendWeight(&pass, m, ease) != 0.0f;
    }
  }
  shares.moving /= double(kWidth) * kHeight;
  shares.blended /= double(kWidth) * kHeight;
  return shares;
}

BENCHMARK(CppDialect)->Apply(PresetsAndFootage)->Unit(benchmark::kMillisecond);
BENCHMARK(Straightforward)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 2}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OpenClOnPocl)->Apply(PresetsAndFootage)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
