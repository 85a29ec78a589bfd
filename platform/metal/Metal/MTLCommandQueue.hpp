// Metal stand-in: a queue runs its committed command buffers one after another, in commit
// order, on a worker thread of its own.
#pragma once
#include <memory>

#include "MTLTypes.hpp"

namespace MTL {

class CommandBuffer;
class Device;
struct CommandQueueWorker;

class CommandQueue final : public NS::Object {
 public:
  // Autoreleased; the caller retains it to keep it past the pool.
  CommandBuffer* commandBuffer();
  Device* device() const { return device_; }

 private:
  friend class Device;
  friend class CommandBuffer;
  explicit CommandQueue(Device* device);
  ~CommandQueue() override;
  void enqueue(CommandBuffer* buffer);

  Device* device_;
  std::shared_ptr<CommandQueueWorker> worker_;
};

}  // namespace MTL
