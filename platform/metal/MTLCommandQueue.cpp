// Metal stand-in: command queues and their worker threads.
#include <Metal/Metal.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace MTL {

// The worker state outlives the queue object while its thread finishes.
struct CommandQueueWorker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<CommandBuffer*> pending;
  bool stopping = false;
  std::thread thread;

  void start(const std::shared_ptr<CommandQueueWorker>& self) {
    thread = std::thread([self] { self->run(); });
  }

  void run() {
    for (;;) {
      CommandBuffer* buffer = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stopping || !pending.empty(); });
        if (pending.empty()) return;
        buffer = pending.front();
        pending.pop_front();
      }
      NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
      buffer->execute();
      buffer->release();
      pool->release();
    }
  }
};

CommandQueue::CommandQueue(Device* device)
    : device_(NS::Retain(device)), worker_(std::make_shared<CommandQueueWorker>()) {
  worker_->start(worker_);
}

// Pending command buffers hold the queue, so it only goes once its work is done; the last
// reference may be dropped on the worker thread itself, which then finishes on its own.
CommandQueue::~CommandQueue() {
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->wake.notify_all();
  if (worker_->thread.get_id() == std::this_thread::get_id()) {
    worker_->thread.detach();
  } else {
    worker_->thread.join();
  }
  device_->release();
}

CommandBuffer* CommandQueue::commandBuffer() { return NS::Autorelease(new CommandBuffer(this)); }

void CommandQueue::enqueue(CommandBuffer* buffer) {
  {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->pending.push_back(NS::Retain(buffer));
  }
  worker_->wake.notify_one();
}

}  // namespace MTL
