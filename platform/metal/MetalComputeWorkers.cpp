// Metal stand-in: the compute thread pool.
#include "MetalComputeWorkers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace MTL::StandIn {
namespace {

struct Job {
  Job(std::size_t total, const std::function<void(std::size_t)>& work) : count(total), body(work) {}

  // Runs indices until none is left; true when this call ran the job's last index.
  bool help() {
    bool ranLast = false;
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      body(i);
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) ranLast = true;
    }
    return ranLast;
  }

  const std::size_t count;
  const std::function<void(std::size_t)>& body;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::mutex mutex;
  std::condition_variable done;
};

// The CPUs this process may run on; the machine's count when the mask cannot be read.
std::size_t UsableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&cpus));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

class ComputeWorkers {
 public:
  ComputeWorkers() {
    const std::size_t helpers = UsableCpus() - 1;  // the thread calling ParallelFor runs on the last CPU
    for (std::size_t i = 0; i < helpers; ++i) threads_.emplace_back([this] { work(); });
  }

  std::size_t threadCount() const { return threads_.size() + 1; }

  void run(const std::shared_ptr<Job>& job) {
    // The caller takes a share itself: a job of one index wakes nobody, a small one only the helpers
    // it can use.
    const std::size_t helpers = std::min(job->count - 1, threads_.size());
    if (helpers > 0) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
      }
      if (helpers == threads_.size()) {
        wake_.notify_all();
      } else {
        for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
      }
    }
    if (job->help()) signal(*job);
    std::unique_lock<std::mutex> lock(job->mutex);
    job->done.wait(lock, [&] { return job->finished.load(std::memory_order_acquire) == job->count; });
  }

 private:
  static void signal(Job& job) {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.done.notify_all();
  }

  void work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty(); });
        job = jobs_.front();
        // A job whose indices are all handed out leaves the list; its runners finish it.
        if (job->next.load() >= job->count) {
          jobs_.pop_front();
          continue;
        }
      }
      if (job->help()) signal(*job);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::vector<std::thread> threads_;
};

// Lives for the whole process, like the GPU it stands for: command queues may still run
// while static objects are destroyed at exit.
ComputeWorkers& Workers() {
  static ComputeWorkers* workers = new ComputeWorkers();
  return *workers;
}

}  // namespace

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  Workers().run(std::make_shared<Job>(count, body));
}

std::size_t ComputeThreadCount() { return Workers().threadCount(); }

std::size_t RunsPerRow(std::size_t rowLength, std::size_t rows, std::size_t threads) {
  if (rowLength == 0 || rows == 0 || threads == 0) return 1;
  const auto rounds = [&](std::size_t runs) { return (rows * runs + threads - 1) / threads; };
  const std::size_t fewest = std::min(rowLength, (4 * threads + rows - 1) / rows);
  std::size_t best = fewest;
  for (std::size_t runs = fewest + 1; runs <= std::min(rowLength, fewest + 3); ++runs) {
    // The time of a pass in rows is rounds(runs) / runs; compared without dividing.
    if (rounds(runs) * best < rounds(best) * runs) best = runs;
  }
  return best;
}

}  // namespace MTL::StandIn
