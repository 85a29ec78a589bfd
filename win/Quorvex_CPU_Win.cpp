// The row-parallel pixel loop on the standard library's parallel algorithms (TBB behind them).
#include <algorithm>
#include <cstdint>
#include <execution>
#include <numeric>
#include <vector>

#include "core/Quorvex_CPU.h"
#include "core/Quorvex_CPU_Rows.h"

namespace {

template <typename Pixel>
PF_Err IterateRows(PixelFunction<Pixel> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst, PF_InData* in_data) {
  RowJob<Pixel> job{};
  if (!in_data || !RowJob<Pixel>::Make(fn, refcon, src, dst, job) || !job.HasPixels()) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  std::vector<int32_t> rows(static_cast<std::size_t>(job.height));
  std::iota(rows.begin(), rows.end(), 0);
  std::for_each(std::execution::par, rows.begin(), rows.end(), [&job](int32_t y) { job.Run(y); });
  return PF_Err_NONE;
}

}  // namespace

PF_Err iterateParallel(PixelFunction<PF_Pixel> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data) {
  return IterateRows(fn, refcon, src, dst, in_data);
}
PF_Err iterateParallel(PixelFunction<PF_Pixel16> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data) {
  return IterateRows(fn, refcon, src, dst, in_data);
}
PF_Err iterateParallel(PixelFunction<PF_PixelFloat> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data) {
  return IterateRows(fn, refcon, src, dst, in_data);
}
