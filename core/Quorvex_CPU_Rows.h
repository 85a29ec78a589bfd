// The row body both parallel pixel loops share: one output row, read from the same input row.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Quorvex_CPU.h"

// Everything a row needs, shared by reference with every row.
template <typename Pixel>
struct RowJob {
  char* srcData;
  std::ptrdiff_t srcRowbytes;
  A_long srcWidth;
  A_long srcHeight;
  char* dstData;
  std::ptrdiff_t dstRowbytes;
  A_long width;
  A_long height;
  PixelFunction<Pixel> fn;
  void* refcon;

  // False when an argument is missing; negative sizes count as empty.
  static bool Make(PixelFunction<Pixel> function, void* context, const PF_LayerDef* src,
                   const PF_LayerDef* dst, RowJob& job) {
    if (!function || !src || !dst) return false;
    job = RowJob{reinterpret_cast<char*>(src->data), src->rowbytes, std::max<A_long>(src->width, 0),
                 std::max<A_long>(src->height, 0), reinterpret_cast<char*>(dst->data), dst->rowbytes,
                 std::max<A_long>(dst->width, 0), std::max<A_long>(dst->height, 0), function, context};
    return true;
  }

  // Pixels exist behind both worlds whenever there is anything to visit.
  bool HasPixels() const {
    const bool dstEmpty = width == 0 || height == 0;
    const bool srcEmpty = srcWidth == 0 || srcHeight == 0;
    return dstEmpty || (dstData && (srcEmpty || srcData));
  }

  void Run(A_long y) const {
    // Pointer-width offsets: rowbytes may be negative (bottom-up worlds).
    Pixel* d = reinterpret_cast<Pixel*>(dstData + static_cast<std::ptrdiff_t>(y) * dstRowbytes);
    const A_long covered = y < srcHeight ? std::min(width, srcWidth) : 0;
    if (covered > 0) {
      Pixel* s = reinterpret_cast<Pixel*>(srcData + static_cast<std::ptrdiff_t>(y) * srcRowbytes);
      for (A_long x = 0; x < covered; ++x) fn(refcon, x, y, s + x, d + x);
    }
    // What the input does not cover becomes transparent black.
    if (covered < width) std::memset(static_cast<void*>(d + covered), 0, sizeof(Pixel) * (width - covered));
  }
};

// Calls runRow(job, y) for every row y of `height`, in parallel, and returns when all are done.
// Each build defines it on its platform's thread pool.
void RunRowsInParallel(A_long height, const void* job, void (*runRow)(const void* job, A_long y));

// The pixel loop over the rows of `dst`; BAD_CALLBACK_PARAM when an argument is missing.
template <typename Pixel>
PF_Err IterateRows(PixelFunction<Pixel> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst, PF_InData* in_data) {
  RowJob<Pixel> job{};
  if (!in_data || !RowJob<Pixel>::Make(fn, refcon, src, dst, job) || !job.HasPixels()) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  RunRowsInParallel(job.height, &job,
                    [](const void* shared, A_long y) { static_cast<const RowJob<Pixel>*>(shared)->Run(y); });
  return PF_Err_NONE;
}
