#include "host/pipeline/FrameRendering.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "host/pipeline/PngFiles.h"

namespace qvx::host {

namespace {
// Shared by the render and writer threads: the next frame to take, the frames written and the
// first failure.
class FrameTally {
 public:
  FrameTally(const OutputFrames& frames, RenderWatcher& watcher)
      : frames_(frames), watcher_(watcher), next_(frames.range.first) {}

  std::optional<int> TakeFrame() {
    if (failed_ || watcher_.StopSignal()) return std::nullopt;
    const int frame = next_++;
    return frame <= frames_.range.last ? std::optional<int>(frame) : std::nullopt;
  }

  void Done() {
    std::lock_guard lock(mutex_);
    ++written_;
    watcher_.Progress(written_);
  }

  // Keeps the failure of the earliest frame, so the report does not depend on thread timing.
  void Failed(int frame, std::string text) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    watcher_.Progress(written_);
    if (!failure_ || frame < failedFrame_) {
      failure_ = std::move(text);
      failedFrame_ = frame;
    }
  }

  RenderOutcome Finish() {
    std::lock_guard lock(mutex_);
    return {written_, failure_, failure_ ? 0 : watcher_.StopSignal(), {}};
  }

 private:
  const OutputFrames& frames_;
  RenderWatcher& watcher_;
  std::atomic<int> next_;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  int written_ = 0;
  int failedFrame_ = 0;
  std::optional<std::string> failure_;
};

// Rendered frames wait here to be encoded and written by writer threads of their own, so that a
// render thread goes on with its next frame. A render thread waits while the queue is full; every
// frame handed over is written, also after a failure or a stop signal (the frames in hand).
class FrameWriters {
 public:
  FrameWriters(const OutputFrames& frames, FrameTally& tally) : frames_(frames), tally_(tally) {
    for (int i = 0; i < kFrameWriters; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~FrameWriters() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  FrameWriters(const FrameWriters&) = delete;
  FrameWriters& operator=(const FrameWriters&) = delete;

  void Push(int frame, RgbaImage image) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kFramesWaitingToBeWritten; });
    waiting_.emplace_back(frame, std::move(image));
    changed_.notify_all();
  }

 private:
  void Run() {
    for (;;) {
      std::pair<int, RgbaImage> next;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
      changed_.notify_all();
      try {
        WritePng(OutputPath(frames_.folder, next.first), next.second);  // the message names the frame's file
        tally_.Done();
      } catch (const std::exception& error) {
        tally_.Failed(next.first, error.what());
      }
    }
  }

  const OutputFrames& frames_;
  FrameTally& tally_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<int, RgbaImage>> waiting_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

void RenderWorker(const OutputFrames& frames, FrameTally& tally, FrameWriters& writers) {
  while (const std::optional<int> frame = tally.TakeFrame()) {
    RgbaImage result;
    if (auto failure = frames.make(*frame, result)) {
      tally.Failed(*frame, std::move(*failure));
      return;
    }
    writers.Push(*frame, std::move(result));
  }
}
}  // namespace

std::string OutputPath(const std::string& folder, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", frame);
  return (std::filesystem::path(folder) / name).string();
}

RenderOutcome RenderAndWriteFrames(const OutputFrames& frames, RenderWatcher& watcher) {
  const auto started = std::chrono::steady_clock::now();
  FrameTally tally(frames, watcher);
  {
    FrameWriters writers(frames, tally);
    if (frames.threads <= 1) {
      RenderWorker(frames, tally, writers);
    } else {
      std::vector<std::jthread> workers;
      for (int thread = 0; thread < frames.threads; ++thread) {
        workers.emplace_back([&frames, &tally, &writers] { RenderWorker(frames, tally, writers); });
      }
    }
  }
  RenderOutcome outcome = tally.Finish();
  outcome.wallTime = std::chrono::steady_clock::now() - started;
  return outcome;
}

}  // namespace qvx::host
