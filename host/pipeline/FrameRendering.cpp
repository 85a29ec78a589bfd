#include "host/pipeline/FrameRendering.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "host/ae/ErrorNames.h"
#include "host/cli/CliCommon.h"
#include "host/cli/ProgressBar.h"
#include "host/cli/StdoutLineRelay.h"
#include "host/cli/StopSignals.h"

namespace qvx::host {

namespace {
// Shared by the render threads: the next frame to take, the tally and the first failure.
class RenderProgress {
 public:
  RenderProgress(const FrameJob& job, MessageRelay& relay, std::ostream& err)
      : job_(job), relay_(relay), bar_(err, job.range.last - job.range.first + 1, job.terminal),
        next_(job.range.first) {
    bar_.Show(0);
  }

  std::optional<int> TakeFrame() {
    if (failed_ || StopRequested()) return std::nullopt;
    const int frame = next_++;
    return frame <= job_.range.last ? std::optional<int>(frame) : std::nullopt;
  }

  void Done() {
    std::lock_guard lock(mutex_);
    ++frames_;
    relay_.ShowNew([this] { bar_.Clear(); });
    bar_.Show(frames_);
  }

  // Keeps the failure of the earliest frame, so the report does not depend on thread timing.
  void Failed(int frame, std::string text) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    relay_.ShowNew([this] { bar_.Clear(); });
    bar_.Show(frames_);
    if (!failure_ || frame < failedFrame_) {
      failure_ = std::move(text);
      failedFrame_ = frame;
    }
  }

  // A line of the effect's standard output, printed where the bar was; the bar follows it.
  void PrintLine(std::string_view line, int realStdout) {
    std::lock_guard lock(mutex_);
    bar_.Clear();
    for (size_t done = 0; done < line.size();) {
      const ssize_t written = ::write(realStdout, line.data() + done, line.size() - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    bar_.Show(frames_);
  }

  RenderOutcome Finish() {
    std::lock_guard lock(mutex_);
    bar_.Finish();
    return {frames_, failure_, failure_ ? 0 : StopRequested(), {}};
  }

 private:
  const FrameJob& job_;
  MessageRelay& relay_;
  ProgressBar bar_;
  std::atomic<int> next_;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  int frames_ = 0;
  int failedFrame_ = 0;
  std::optional<std::string> failure_;
};

// Renders one frame into `result`; the failure's text when it fails.
std::optional<std::string> RenderOne(const FrameJob& job, int frame, RgbaImage& result) {
  const std::string where = " (frame " + std::to_string(frame) + ")";
  try {
    FrameFailure failure;
    if (const PF_Err code = job.renderer.RenderFrame(job.clip, frame, result, &failure)) {
      return DescribeFrameFailure(failure, code, frame);
    }
  } catch (const std::bad_alloc&) {
    return kHostOutOfMemory + where;
  } catch (const std::exception& error) {  // a frame of the clip that cannot be read
    return error.what() + where;
  }
  return std::nullopt;
}

// Rendered frames wait here to be encoded and written by writer threads of their own, so that a
// render thread goes on with its next frame. A render thread waits while the queue is full; every
// frame handed over is written, also after a failure or a stop signal (the frames in hand).
class FrameWriters {
 public:
  FrameWriters(const FrameJob& job, RenderProgress& progress) : job_(job), progress_(progress) {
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
        WritePng(OutputPath(job_.outputFolder, next.first), next.second);  // the message names the frame's file
        progress_.Done();
      } catch (const std::exception& error) {
        progress_.Failed(next.first, error.what());
      }
    }
  }

  const FrameJob& job_;
  RenderProgress& progress_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<int, RgbaImage>> waiting_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

void RenderWorker(const FrameJob& job, RenderProgress& progress, FrameWriters& writers) {
  while (const std::optional<int> frame = progress.TakeFrame()) {
    RgbaImage result;
    if (auto failure = RenderOne(job, *frame, result)) {
      progress.Failed(*frame, std::move(*failure));
      return;
    }
    writers.Push(*frame, std::move(result));
  }
}
}  // namespace

std::string DescribeFrameFailure(const FrameFailure& failure, PF_Err code, int frame) {
  const bool filter = !failure.filterCall.empty();
  const std::string command = filter ? failure.filterCall + " failed: " + HexCode(code) : CommandFailure(failure.cmd, code);
  std::string cause = failure.hostDetail;
  if (cause.empty() && !filter && code == PF_Err_OUT_OF_MEMORY) cause = "out of memory";
  if (cause.empty()) return command + " at frame " + std::to_string(frame);
  return cause + " (frame " + std::to_string(frame) + ", " + command + ")";
}

std::string OutputPath(const std::string& folder, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", frame);
  return (std::filesystem::path(folder) / name).string();
}

RenderOutcome RenderFrames(const FrameJob& job, MessageRelay& relay, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
  RenderProgress progress(job, relay, err);
  {
    std::optional<StdoutLineRelay> lines;
    if (job.terminal && ::isatty(STDOUT_FILENO)) {
      lines.emplace([&progress](std::string_view line, int realStdout) { progress.PrintLine(line, realStdout); });
    }
    FrameWriters writers(job, progress);
    if (job.threads <= 1) {
      RenderWorker(job, progress, writers);
    } else {
      std::vector<std::jthread> workers;
      for (int thread = 0; thread < job.threads; ++thread) {
        workers.emplace_back([&job, &progress, &writers] { RenderWorker(job, progress, writers); });
      }
    }
  }
  RenderOutcome outcome = progress.Finish();
  outcome.wallTime = std::chrono::steady_clock::now() - started;
  return outcome;
}

}  // namespace qvx::host
