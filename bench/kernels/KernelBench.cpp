// One main-kernel pass over 1920 × 1080 synthetic footage for each preset: the C++ dialect (one
// thread, whole frame, and all cores in 16 × 16 groups as the Metal stand-in runs it), the
// straightforward form it must equal, and the OpenCL text on PoCL (device time of the kernel alone,
// buffer transfers excluded).
// cpu_ms is the process CPU time of one pass, all threads together: on a busy machine, where the
// wall time of the multi-threaded runs depends on the other load, cpu_ms / cores is what the pass
// would take on idle cores.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include "KernelCpp.h"
#include "KernelFixtures.h"
#include "OpenClKernels.h"
#include "StraightforwardMainKernel.h"

namespace {
constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kGroup = 16;

// Camera-like grain of up to ±amplitude per channel, different in every frame.
void AddGrain(PixelImage& image, uint32_t seed, float amplitude) {
  uint32_t state = seed * 2654435761u + 1u;
  auto next = [&] {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return (float(state & 0xFFFFu) / 65535.0f * 2.0f - 1.0f) * amplitude;
  };
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const Bgra p = image.Get(x, y);
      image.Set(x, y, Bgra{p.b + next(), p.g + next(), p.r + next(), p.a});
    }
  }
}

struct Footage {
  explicit Footage(float grain) {
    if (grain > 0.0f) {
      AddGrain(pre, 1, grain);
      AddGrain(cur, 2, grain);
    }
  }
  PixelImage pre = SyntheticFrame(kWidth, kHeight, 0, 6, false);
  PixelImage cur = SyntheticFrame(kWidth, kHeight, 1, 6, false);
  PixelImage dst{kWidth, kHeight, false};
};

// range(1) = 0: clean synthetic footage, where most pixels do not move; 1: the same with grain,
// where about half of the pixels move and many take the full displaced blend.
Footage& SharedFootage(const benchmark::State& state) {
  static Footage clean(0.0f);
  static Footage grainy(0.01f);
  return state.range(1) == 0 ? clean : grainy;
}

Preset PresetOf(const benchmark::State& state) { return kAllPresets[state.range(0)]; }

double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void ReportCpuPerPass(benchmark::State& state, double cpuMilliseconds) {
  state.counters["cpu_ms"] = benchmark::Counter(cpuMilliseconds / double(state.iterations()));
  state.SetLabel(PresetName(PresetOf(state)) + (state.range(1) ? " grain" : ""));
}

// 16 × 16 groups handed out to `threads` threads, each group one call of the kernel's C++ entry.
void RunCppMainOnThreads(Footage& f, const KernelData& params, unsigned threads) {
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
  Footage& f = SharedFootage(state);
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) {
    RunCppMain(f.pre, f.cur, f.dst, params, MainValues(f.pre, f.cur, f.dst), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  ReportCpuPerPass(state, ProcessCpuMilliseconds() - cpuStart);
}

void CppDialectAllCores(benchmark::State& state) {
  Footage& f = SharedFootage(state);
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const double cpuStart = ProcessCpuMilliseconds();
  for (auto _ : state) {
    RunCppMainOnThreads(f, params, threads);
    benchmark::ClobberMemory();
  }
  ReportCpuPerPass(state, ProcessCpuMilliseconds() - cpuStart);
  state.counters["threads"] = threads;
}

void Straightforward(benchmark::State& state) {
  Footage& f = SharedFootage(state);
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  for (auto _ : state) {
    StraightforwardMainKernel(f.pre, f.cur, f.dst, params);
    benchmark::ClobberMemory();
  }
  state.SetLabel(PresetName(PresetOf(state)));
}

void OpenClOnPocl(benchmark::State& state) {
  Footage& f = SharedFootage(state);
  const KernelData params = PresetParams(PresetOf(state), 0.5f);
  double cpu = 0.0;
  OpenClKernels::Get().SetTimedPass(2);
  for (auto _ : state) {
    OpenClKernels::Get().RunMain(f.pre, f.cur, f.dst, params, MainValues(f.pre, f.cur, f.dst));
    state.SetIterationTime(OpenClKernels::Get().LastKernelMilliseconds() / 1000.0);
    cpu += OpenClKernels::Get().LastKernelCpuMilliseconds();
  }
  ReportCpuPerPass(state, cpu);
}
}  // namespace

BENCHMARK(CppDialect)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(CppDialectAllCores)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Straightforward)->ArgsProduct({{0, 1, 2, 3, 4}, {0}})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(OpenClOnPocl)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
