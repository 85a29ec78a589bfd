/*
 * Renders a frame range on one or several threads and writes each frame as a PNG. Workers pull
 * frame numbers from a shared RenderProgress until the range runs out or any frame fails. Progress
 * and failures go through a mutex because the progress bar and the message relay share the error
 * stream. The outcome reports the frames written and the failure of the lowest failed frame.
 */
#include "host/FrameRendering.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/CliCommon.h"
#include "host/ErrorNames.h"
#include "host/ProgressBar.h"

namespace qvx::host {

namespace {
// Shared by the render threads: the next frame to take, the tally and the first failure.
class RenderProgress {
 public:
  RenderProgress(const FrameJob& job, MessageRelay& relay, std::ostream& err)
      : job_(job), relay_(relay), bar_(err, job.range.last - job.range.first + 1), next_(job.range.first) {
    bar_.Show(0);
  }

  std::optional<int> TakeFrame() {
    // After any failure no new frames are handed out; frames already taken still finish.
    if (failed_) return std::nullopt;
    const int frame = next_++;
    // The counter keeps rising past the last frame, but every such number is refused.
    return frame <= job_.range.last ? std::optional<int>(frame) : std::nullopt;
  }

  void Done() {
    std::lock_guard lock(mutex_);
    // Under the lock because the bar and relayed messages write to the same stream; a message
    // first ends the bar's line.
    bar_.Show(++frames_);
    relay_.ShowNew([this] { bar_.Finish(); });
  }

  // Keeps the failure of the earliest frame, so the report does not depend on thread timing.
  void Failed(int frame, std::string text) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    relay_.ShowNew([this] { bar_.Finish(); });
    // If frames 7 and 5 both fail, frame 5 is reported, whichever thread got there first.
    if (!failure_ || frame < failedFrame_) {
      failure_ = std::move(text);
      failedFrame_ = frame;
    }
  }

  RenderOutcome Finish() {
    bar_.Finish();
    // Called after every worker has stopped, so frames_ and failure_ are no longer changing.
    return {frames_, failure_};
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

std::string Describe(const FrameFailure& failure, PF_Err code, int frame) {
  std::string text = CommandFailure(failure.cmd, code) + " at frame " + std::to_string(frame);
  if (!failure.hostDetail.empty()) text += " (host: " + failure.hostDetail + ")";
  return text;
}

void RenderWorker(const FrameJob& job, RenderProgress& progress) {
  while (const std::optional<int> frame = progress.TakeFrame()) {
    try {
      RgbaImage result;
      FrameFailure failure;
      if (const PF_Err code = job.renderer.RenderFrame(job.clip, *frame, result, &failure)) {
        progress.Failed(*frame, Describe(failure, code, *frame));
        // A worker stops at its first failure; the others stop when they next ask for a frame.
        return;
      }
      WritePng(OutputPath(job.outputFolder, *frame), result);
      progress.Done();
    } catch (const std::exception& error) {  // a frame that cannot be read or written
      progress.Failed(*frame, error.what());
      return;
    }
  }
}
}  // namespace

std::string OutputPath(const std::string& folder, int frame) {
  char name[32];
  // Four digits minimum: frame 7 gives "frame_0007.png", frame 12345 gives "frame_12345.png".
  std::snprintf(name, sizeof name, "frame_%04d.png", frame);
  return (std::filesystem::path(folder) / name).string();
}

RenderOutcome RenderFrames(const FrameJob& job, MessageRelay& relay, std::ostream& err) {
  RenderProgress progress(job, relay, err);
  // One thread, or none asked, renders on the calling thread.
  if (job.threads <= 1) {
    RenderWorker(job, progress);
  } else {
    std::vector<std::jthread> workers;
    for (int thread = 0; thread < job.threads; ++thread) {
      workers.emplace_back([&job, &progress] { RenderWorker(job, progress); });
    }
  }
  return progress.Finish();
}

}  // namespace qvx::host
