// One main-kernel pass over 1920 × 1080 synthetic footage for each preset: the C++ dialect (one
// thread, whole frame), the straightforward form it must equal, and the OpenCL text on PoCL
// (device time of the kernel alone, buffer transfers excluded).
#include <benchmark/benchmark.h>

#include "KernelFixtures.h"
#include "OpenClKernels.h"
#include "StraightforwardMainKernel.h"

namespace {
constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

struct Footage {
  PixelImage pre = SyntheticFrame(kWidth, kHeight, 0, 6, false);
  PixelImage cur = SyntheticFrame(kWidth, kHeight, 1, 6, false);
  PixelImage dst{kWidth, kHeight, false};
};

Footage& SharedFootage() {
  static Footage footage;
  return footage;
}

Preset PresetOf(const benchmark::State& state) { return kAllPresets[state.range(0)]; }

void CppDialect(benchmark::State& state) {
  Footage& f = SharedFootage();
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  for (auto _ : state) {
    RunCppMain(f.pre, f.cur, f.dst, params, MainValues(f.pre, f.cur, f.dst), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetLabel(PresetName(PresetOf(state)));
}

void Straightforward(benchmark::State& state) {
  Footage& f = SharedFootage();
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  for (auto _ : state) {
    StraightforwardMainKernel(f.pre, f.cur, f.dst, params);
    benchmark::ClobberMemory();
  }
  state.SetLabel(PresetName(PresetOf(state)));
}

void OpenClOnPocl(benchmark::State& state) {
  Footage& f = SharedFootage();
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  for (auto _ : state) {
    OpenClKernels::Get().RunMain(f.pre, f.cur, f.dst, params, MainValues(f.pre, f.cur, f.dst));
    state.SetIterationTime(OpenClKernels::Get().LastKernelMilliseconds() / 1000.0);
  }
  state.SetLabel(PresetName(PresetOf(state)));
}
}  // namespace

BENCHMARK(CppDialect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(Straightforward)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OpenClOnPocl)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
