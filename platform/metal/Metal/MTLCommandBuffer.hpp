// Metal stand-in: command buffers record compute dispatches and run after commit, asynchronously.
#pragma once
#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "MTLTypes.hpp"

namespace MTL {

class Buffer;
class CommandQueue;
class ComputeCommandEncoder;
class ComputePipelineState;

struct BufferBinding {
  Buffer* buffer = nullptr;
  NS::UInteger offset = 0;
};

// One dispatch as encoded; holds references on everything it uses until the buffer completes.
struct EncodedDispatch {
  ComputePipelineState* pipeline = nullptr;
  std::array<BufferBinding, MaxBufferBindings> bindings{};
  Size threadgroupsPerGrid;
  Size threadsPerThreadgroup;
};

class CommandBuffer final : public NS::Object {
 public:
  // Autoreleased; one encoder at a time, as in Metal.
  ComputeCommandEncoder* computeCommandEncoder();
  void commit();
  // Returns at once for a buffer that was never committed.
  void waitUntilCompleted();
  CommandBufferStatus status() const;
  // nullptr until the buffer has failed; valid as long as the command buffer lives.
  NS::Error* error() const;
  CommandQueue* commandQueue() const { return queue_; }

 private:
  friend class CommandQueue;
  friend class ComputeCommandEncoder;
  friend struct CommandQueueWorker;
  explicit CommandBuffer(CommandQueue* queue);
  ~CommandBuffer() override;

  void record(EncodedDispatch dispatch);
  void recordEncodingError(const std::string& message);
  void encoderEnded();
  void execute();
  std::string runDispatch(const EncodedDispatch& dispatch) const;
  void finish(const std::string& failure);

  CommandQueue* queue_;
  std::vector<EncodedDispatch> dispatches_;
  std::string encodingError_;
  ComputeCommandEncoder* activeEncoder_ = nullptr;
  bool committed_ = false;

  mutable std::mutex mutex_;
  std::condition_variable completed_;
  CommandBufferStatus status_ = CommandBufferStatusNotEnqueued;
  NS::Error* error_ = nullptr;
};

}  // namespace MTL
