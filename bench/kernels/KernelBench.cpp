// One main-kernel pass over 1920 × 1080 footage (light, grain, worst: BenchSupport.h) for each preset:
// the C++ dialect (one thread, whole frame, and all cores in 16 × 16 groups as the Metal stand-in runs
// it), the straightforward form it must equal, and the OpenCL text on PoCL (device time of the kernel
// alone, buffer transfers excluded). MetalStandInBench.cpp adds the pass through the Metal stand-in, in
// the same executable, so that OpenCL and Metal can be compared in one run:
//   qvx_kernel_bench --benchmark_filter='OpenClOnPocl|MetalStandIn' --benchmark_repetitions=9
//                    --benchmark_enable_random_interleaving=true
// cpu_ms is the process CPU time of one pass, all threads together: on a busy machine, where the
// wall time of the multi-threaded runs depends on the other load, cpu_ms / cores is what the pass
// would take on idle cores. moving and blended are the footage's shares of pixels with a flow and with
// a non-zero blend weight (the flow path and its full displaced blend).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "KernelCpp.h"
#include "KernelUnderTest.h"
#include "OpenClKernels.h"
#include "StraightforwardMainKernel.h"

namespace {
constexpr uint32_t kWidth = BenchFootage::kWidth;
constexpr uint32_t kHeight = BenchFootage::kHeight;
constexpr uint32_t kGroup = 16;

// 16 × 16 groups handed out to `threads` threads, each group one call of the kernel's C++ entry.
void RunCppMainOnThreads(BenchFootage& f, const KernelData& params, unsigned threads) {
  const CppKernelEntry* entry = FindCppKernel("MainKernel");
  CommonKernelParams values = MainValues(f.pre, f.cur, f.dst);
  void* const buffers[] = {f.pre.Data(), f.cur.Data(), f.dst.Data(), const_cast<KernelData*>(&params), &values};
  const uint32_t columns = (kWidth + kGroup - 1) / kGroup;
  const uint32_t groups = columns * ((kHeight + kGroup - 1) / kGroup);
  std::atomic<uint32_t> next{0};
  auto work = [&] {
    for (uint32_t g = next.fetch_add(1); g < groups; g = next.fetch_add(1)) {
      const uint32_t x0 = (g % columns) * kGroup, y0 = (g / columns) * kGroup;
      entry->run(buffers, x0, y0, x0 + kGroup, y0 + kGroup);
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
}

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

void CppDialectAllCores(benchmark::State& state) {
  BenchFootage& f = FootageOf(state);
  const KernelData params = ParamsOf(state);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) {
    RunCppMainOnThreads(f, params, threads);
    benchmark::ClobberMemory();
  }
  ReportPass(state, ProcessCpuMilliseconds() - cpuStart);
  state.counters["threads"] = threads;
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
BENCHMARK(CppDialectAllCores)->Apply(PresetsAndFootage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Straightforward)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 2}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OpenClOnPocl)->Apply(PresetsAndFootage)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
