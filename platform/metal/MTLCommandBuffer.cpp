// Metal stand-in: command buffers, compute encoders and the execution of their dispatches.
#include <Metal/Metal.hpp>

#include <KernelCpp.h>

#include <algorithm>
#include <string>

#include "MetalComputeWorkers.hpp"

namespace MTL {
namespace {

// Takes one extra reference on each bound buffer; empty slots are skipped by NS::Retain's null
// check, so a sparse table of 31 slots is fine.
void RetainBindings(const std::array<BufferBinding, MaxBufferBindings>& bindings) {
  for (const BufferBinding& binding : bindings) NS::Retain(binding.buffer);
}

// Drops the references RetainBindings or setBuffer took and resets every slot, so calling it twice
// on the same table releases nothing twice.
void ReleaseBindings(std::array<BufferBinding, MaxBufferBindings>& bindings) {
  for (BufferBinding& binding : bindings) {
    if (binding.buffer) binding.buffer->release();
    binding = {};
  }
}

// Returns an empty string when the dispatch can run, otherwise the first problem found, which
// becomes the command buffer's error text.
std::string ValidateDispatch(const EncodedDispatch& dispatch) {
  if (!dispatch.pipeline || !dispatch.pipeline->kernel()) return "dispatch without a compute pipeline state";
  const Size& threads = dispatch.threadsPerThreadgroup;
  const Size& groups = dispatch.threadgroupsPerGrid;
  // The product must be 1 to 1024: 32×32×1 passes, 64×32×1 (2048) and 0×8×1 fail.
  if (threads.width * threads.height * threads.depth == 0 ||
      threads.width * threads.height * threads.depth > MaxTotalThreadsPerThreadgroup) {
    return "threadsPerThreadgroup must hold 1 to " + std::to_string(MaxTotalThreadsPerThreadgroup) + " threads";
  }
  // groups.depth of 0 or 1 is accepted; a zero grid is then skipped by runDispatch without running
  // anything.
  if (threads.depth != 1 || groups.depth > 1) return "the stand-in runs two-dimensional grids only";
  // Only the indices the kernel's Metal parameter list declares are checked: each must be below
  // 31, be bound, and have an offset inside its buffer.
  for (const NS::UInteger index : dispatch.pipeline->bufferIndices()) {
    if (index >= MaxBufferBindings || !dispatch.bindings[index].buffer) {
      return "kernel '" + dispatch.pipeline->kernelName() + "' has no buffer bound at index " +
             std::to_string(index);
    }
    if (dispatch.bindings[index].offset >= dispatch.bindings[index].buffer->length()) {
      return "buffer offset beyond the end of the buffer at index " + std::to_string(index);
    }
  }
  return {};
}

}  // namespace

// The queue is retained here and released in the destructor, so a command buffer keeps its queue
// alive until it is destroyed.
CommandBuffer::CommandBuffer(CommandQueue* queue) : queue_(NS::Retain(queue)) {}

CommandBuffer::~CommandBuffer() {
  // Each recorded dispatch owns the pipeline and buffer references record took.
  for (EncodedDispatch& dispatch : dispatches_) {
    if (dispatch.pipeline) dispatch.pipeline->release();
    ReleaseBindings(dispatch.bindings);
  }
  if (error_) error_->release();
  queue_->release();
}

ComputeCommandEncoder* CommandBuffer::computeCommandEncoder() {
  if (committed_ || activeEncoder_) {
    recordEncodingError("computeCommandEncoder requested while another encoder is open or after commit");
    return nullptr;
  }
  // Autoreleased, so the command buffer keeps only a raw pointer; endEncoding or the encoder's
  // destructor clears it through encoderEnded.
  activeEncoder_ = NS::Autorelease(new ComputeCommandEncoder(this));
  return activeEncoder_;
}

// Encoding after commit is a programming error Metal stops at; here it is ignored, so the
// worker never sees the recorded work change under it.
void CommandBuffer::record(EncodedDispatch dispatch) {
  if (committed_) return;
  NS::Retain(dispatch.pipeline);
  RetainBindings(dispatch.bindings);
  dispatches_.push_back(dispatch);
}

void CommandBuffer::recordEncodingError(const std::string& message) {
  if (committed_) return;
  // Only the first encoding error is kept.
  if (encodingError_.empty()) encodingError_ = message;
}

void CommandBuffer::encoderEnded() { activeEncoder_ = nullptr; }

void CommandBuffer::commit() {
  if (committed_) return;
  // Must come before committed_ is set, since recordEncodingError ignores everything after commit.
  if (activeEncoder_) recordEncodingError("commit while a command encoder has not ended encoding");
  committed_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = CommandBufferStatusCommitted;
  }
  // enqueue retains the buffer, so the caller may release it right after commit.
  queue_->enqueue(this);
}

void CommandBuffer::waitUntilCompleted() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Any status past NotEnqueued waits on completed_, which finish signals.
  if (status_ == CommandBufferStatusNotEnqueued) return;
  completed_.wait(lock, [&] {
    return status_ == CommandBufferStatusCompleted || status_ == CommandBufferStatusError;
  });
}

CommandBufferStatus CommandBuffer::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

NS::Error* CommandBuffer::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returned without a retain; the command buffer holds the reference until it is destroyed.
  return error_;
}

// Runs on the queue's worker; dispatches run in encoding order, each one complete before the next.
void CommandBuffer::execute() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = CommandBufferStatusScheduled;
  }
  // An encoding error fails the whole buffer before any dispatch runs; otherwise the first failing
  // dispatch stops the ones after it.
  std::string failure = encodingError_;
  for (const EncodedDispatch& dispatch : dispatches_) {
    if (!failure.empty()) break;
    failure = runDispatch(dispatch);
  }
  finish(failure);
}

std::string CommandBuffer::runDispatch(const EncodedDispatch& dispatch) const {
  if (std::string invalid = ValidateDispatch(dispatch); !invalid.empty()) return invalid;
  // Unbound slots stay null; bound ones point offset bytes into the buffer's memory.
  void* buffers[MaxBufferBindings] = {};
  for (NS::UInteger i = 0; i < MaxBufferBindings; ++i) {
    const BufferBinding& binding = dispatch.bindings[i];
    if (binding.buffer) buffers[i] = static_cast<unsigned char*>(binding.buffer->contents()) + binding.offset;
  }
  const Size groups = dispatch.threadgroupsPerGrid;
  const Size threads = dispatch.threadsPerThreadgroup;
  // A grid with no groups completes with no work, after validation, so a bad pipeline still fails.
  if (groups.width == 0 || groups.height == 0) return {};
  const auto run = dispatch.pipeline->kernel()->run;
  // The kernels share nothing between threadgroups, so one call may run a run of neighbouring
  // threadgroups: whole rows of them while there are rows enough to keep every thread busy and the
  // last round full, else shorter runs. Rows go left to right through the images, one call per run
  // instead of per group.
  const std::size_t splits = StandIn::RunsPerRow(groups.width, groups.height, StandIn::ComputeThreadCount());
  // Rounding up can leave fewer runs than splits: width 10 and 6 splits give 2 groups per run and
  // 5 runs, never an empty run.
  const std::size_t groupsPerRun = (groups.width + splits - 1) / splits;
  const std::size_t runsPerRow = (groups.width + groupsPerRun - 1) / groupsPerRun;
  StandIn::ParallelFor(runsPerRow * groups.height, [&](std::size_t item) {
    // Example: width 10, 4 groups per run, 3 runs per row, 16×8 threads: item 5 is row 1, run 2,
    // groups 8 to 10, so x from 128 to 160 and y from 8 to 16.
    const std::size_t first = (item % runsPerRow) * groupsPerRun;
    const std::size_t last = std::min<std::size_t>(first + groupsPerRun, groups.width);
    const auto y0 = static_cast<uint32_t>((item / runsPerRow) * threads.height);
    run(buffers, static_cast<uint32_t>(first * threads.width), y0, static_cast<uint32_t>(last * threads.width),
        y0 + static_cast<uint32_t>(threads.height));
  });
  return {};
}

void CommandBuffer::finish(const std::string& failure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure.empty()) {
      // Retained because the error is autoreleased into the worker's pool, which the worker drains
      // right after execute.
      error_ = NS::Retain(NS::Error::error(CommandBufferErrorDomain, CommandBufferErrorInvalidResource, failure));
    }
    status_ = failure.empty() ? CommandBufferStatusCompleted : CommandBufferStatusError;
  }
  // Notified after the lock is released; waiters recheck status under the mutex.
  completed_.notify_all();
}

ComputeCommandEncoder::ComputeCommandEncoder(CommandBuffer* commandBuffer)
    : commandBuffer_(NS::Retain(commandBuffer)) {}

ComputeCommandEncoder::~ComputeCommandEncoder() {
  if (pipeline_) pipeline_->release();
  ReleaseBindings(bindings_);
  // Records the missing endEncoding and frees the command buffer for a new encoder.
  if (!ended_) {
    commandBuffer_->recordEncodingError("command encoder released without endEncoding");
    commandBuffer_->encoderEnded();
  }
  commandBuffer_->release();
}

void ComputeCommandEncoder::setComputePipelineState(const ComputePipelineState* state) {
  auto* next = const_cast<ComputePipelineState*>(state);
  // Retain before release, so setting the same state again never drops it to zero.
  NS::Retain(next);
  if (pipeline_) pipeline_->release();
  pipeline_ = next;
}

void ComputeCommandEncoder::setBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index) {
  if (ended_ || index >= MaxBufferBindings) {
    commandBuffer_->recordEncodingError("setBuffer at index " + std::to_string(index) +
                                        (ended_ ? " after endEncoding" : " beyond the argument table"));
    return;
  }
  auto* next = const_cast<Buffer*>(buffer);
  NS::Retain(next);
  // A null buffer clears the slot.
  if (bindings_[index].buffer) bindings_[index].buffer->release();
  bindings_[index] = {next, offset};
}

void ComputeCommandEncoder::dispatchThreadgroups(Size threadgroupsPerGrid, Size threadsPerThreadgroup) {
  if (ended_) {
    commandBuffer_->recordEncodingError("dispatchThreadgroups after endEncoding");
    return;
  }
  EncodedDispatch dispatch;
  // Copies the current pipeline and bindings, and record retains them, so later set calls leave
  // this dispatch unchanged; a missing pipeline fails only when the buffer runs.
  dispatch.pipeline = pipeline_;
  dispatch.bindings = bindings_;
  dispatch.threadgroupsPerGrid = threadgroupsPerGrid;
  dispatch.threadsPerThreadgroup = threadsPerThreadgroup;
  commandBuffer_->record(dispatch);
}

void ComputeCommandEncoder::endEncoding() {
  if (ended_) return;
  ended_ = true;
  commandBuffer_->encoderEnded();
}

}  // namespace MTL
