// Grand Central Dispatch stand-in: one process-wide pool of worker threads behind every global
// queue. dispatch_apply_f hands out iterations from a shared counter; the caller takes part too,
// so a call made from a worker thread can never wait on itself.
#include <dispatch/dispatch.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct dispatch_queue_s {
  dispatch_queue_priority_t priority;
};

namespace {

class WorkerPool {
 public:
  WorkerPool() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Serve(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t size() const { return workers_.size(); }

  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void Serve() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

WorkerPool& Pool() {
  static WorkerPool pool;
  return pool;
}

// Shared with the helpers so that a helper that starts after the call returned finds nothing to do
// and touches only this block, never the caller's context.
struct ApplyJob {
  std::size_t iterations;
  void* context;
  void (*work)(void*, std::size_t);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;

  void RunIterations() {
    for (std::size_t i = next.fetch_add(1); i < iterations; i = next.fetch_add(1)) {
      work(context, i);
      if (done.fetch_add(1) + 1 == iterations) {
        std::lock_guard lock(mutex);
        finished.notify_all();
      }
    }
  }
};

dispatch_queue_s globalQueues[] = {{DISPATCH_QUEUE_PRIORITY_HIGH},
                                   {DISPATCH_QUEUE_PRIORITY_DEFAULT},
                                   {DISPATCH_QUEUE_PRIORITY_LOW},
                                   {DISPATCH_QUEUE_PRIORITY_BACKGROUND}};

}  // namespace

dispatch_queue_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags) {
  if (flags != 0) return nullptr;
  for (auto& queue : globalQueues) {
    if (queue.priority == identifier) return &queue;
  }
  return nullptr;
}

void dispatch_apply_f(size_t iterations, dispatch_queue_t, void* context, void (*work)(void*, size_t)) {
  if (iterations == 0 || !work) return;
  if (iterations == 1) {
    work(context, 0);
    return;
  }
  auto job = std::make_shared<ApplyJob>();
  job->iterations = iterations;
  job->context = context;
  job->work = work;
  const std::size_t helpers = std::min(Pool().size(), iterations - 1);
  for (std::size_t i = 0; i < helpers; ++i) Pool().Post([job] { job->RunIterations(); });
  job->RunIterations();
  std::unique_lock lock(job->mutex);
  job->finished.wait(lock, [&] { return job->done.load() == iterations; });
}
