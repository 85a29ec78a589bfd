// Metal stand-in: the "GPU cores", a process-wide pool of CPU threads over which the
// threadgroups of a dispatch are spread.
#pragma once
#include <cstddef>
#include <functional>

namespace MTL::StandIn {

// Runs body(i) for every i in [0, count) on the pool and the calling thread; returns when all
// have run. Safe to call from several threads at once.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

// How many runs one row of `rowLength` threadgroups is cut into, for `rows` rows on `threads` threads:
// at least four runs per thread, and of the next few cuts the one whose last round leaves the fewest
// threads idle (68 rows on 8 threads: 136 half rows, 17 full rounds, not 68 rows in 9 rounds of which the
// last is half idle). Never more runs than threadgroups in the row.
std::size_t RunsPerRow(std::size_t rowLength, std::size_t rows, std::size_t threads);

// Threads that run a ParallelFor: the pool's workers and the caller. The pool has one thread fewer
// than the CPUs the process may use (its affinity mask, as taskset or a container sets it).
std::size_t ComputeThreadCount();

}  // namespace MTL::StandIn
