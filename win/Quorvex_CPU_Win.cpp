// The row-parallel pixel loop on the standard library's parallel algorithms (TBB behind them).
#include <algorithm>
#include <cstdint>
#include <execution>
#include <numeric>
#include <vector>

#include "core/Quorvex_CPU_Rows.h"

void RunRowsInParallel(A_long height, const void* job, void (*runRow)(const void* job, A_long y)) {
  std::vector<A_long> rows(static_cast<std::size_t>(height));
  std::iota(rows.begin(), rows.end(), 0);
  std::for_each(std::execution::par, rows.begin(), rows.end(), [job, runRow](A_long y) { runRow(job, y); });
}
