// Metal stand-in: the "GPU cores", a process-wide pool of CPU threads over which the
// threadgroups of a dispatch are spread.
#pragma once
#include <cstddef>
#include <functional>

namespace MTL::StandIn {

// Runs body(i) for every i in [0, count) on the pool and the calling thread; returns when all
// have run. Safe to call from several threads at once.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

// Threads that run a ParallelFor: the pool's workers and the caller. The pool has one thread fewer
// than the CPUs the process may use (its affinity mask, as taskset or a container sets it).
std::size_t ComputeThreadCount();

}  // namespace MTL::StandIn
