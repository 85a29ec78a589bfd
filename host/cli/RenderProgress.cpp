/*
 * Renders a job's frames through the pipeline while drawing a progress bar on the error stream.
 * RenderFrames creates a ProgressDisplay, which acts as the pipeline's watcher for progress and
 * stop requests. It hands RenderAndWriteFrames a maker that calls RenderOne for each frame. When
 * the job is on a terminal and standard output is one too, a StdoutLineRelay sends the effect's
 * output lines to PrintLine, which runs on the relay's pump thread. For that reason, one mutex
 * guards the bar and the written count against Progress.
 */
#include "host/cli/RenderProgress.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>

#include "host/ae/ErrorNames.h"
#include "host/cli/CliCommon.h"
#include "host/cli/ProgressBar.h"
#include "host/cli/StdoutLineRelay.h"
#include "host/cli/StopSignals.h"

namespace qvx::host {

namespace {
// The render's progress on the error stream: the bar, with the effect's new messages above it.
class ProgressDisplay final : public RenderWatcher {
 public:
  // The frame total counts both ends of the range, so 10-20 makes 11. The bar appears at 0 right
  // away.
  ProgressDisplay(const FrameJob& job, MessageRelay& relay, std::ostream& err)
      : relay_(relay), bar_(err, job.range.last - job.range.first + 1, job.terminal) {
    bar_.Show(0);
  }

  void Progress(int written) override {
    std::lock_guard lock(mutex_);
    written_ = written;
    // The bar is cleared only when a new message is actually printed, and it is redrawn below the
    // message.
    relay_.ShowNew([this] { bar_.Clear(); });
    bar_.Show(written_);
  }

  // Returns zero until a stop signal has come, then that signal's number.
  int StopSignal() override { return StopRequested(); }

  // A line of the effect's standard output, printed where the bar was; the bar follows it.
  void PrintLine(std::string_view line, int realStdout) {
    std::lock_guard lock(mutex_);
    bar_.Clear();
    // Handles partial writes and stops on an error or a zero write. The bar is redrawn either way.
    for (size_t done = 0; done < line.size();) {
      const ssize_t written = ::write(realStdout, line.data() + done, line.size() - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    bar_.Show(written_);
  }

  void Finish() {
    std::lock_guard lock(mutex_);
    bar_.Finish();
  }

 private:
  MessageRelay& relay_;
  ProgressBar bar_;
  std::mutex mutex_;
  // The last count reported, kept so that PrintLine can redraw the bar at the same place.
  int written_ = 0;
};

// Renders one frame into `result`; the failure's text when it fails.
std::optional<std::string> RenderOne(const FrameJob& job, int frame, RgbaImage& result) {
  const std::string where = " (frame " + std::to_string(frame) + ")";
  try {
    FrameFailure failure;
    // A nonzero PF_Err means failure, and the renderer describes it in `failure`.
    if (const PF_Err code = job.renderer.RenderFrame(job.clip, frame, result, &failure)) {
      return DescribeFrameFailure(failure, code, frame);
    }
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, which it derives from.
    return kHostOutOfMemory + where;
  } catch (const std::exception& error) {  // a frame of the clip that cannot be read
    return error.what() + where;
  }
  return std::nullopt;
}
}  // namespace

// A host step wins over everything else. Otherwise the cause comes first: with no detail, no
// filter call and PF_Err_OUT_OF_MEMORY, the text is "out of memory (frame 3, <command>)". A failed
// filter call never gets that cause filled in.
std::string DescribeFrameFailure(const FrameFailure& failure, PF_Err code, int frame) {
  if (!failure.hostStep.empty()) {
    return failure.hostDetail + " (frame " + std::to_string(frame) + ", " + failure.hostStep + ")";
  }
  const bool filter = !failure.filterCall.empty();
  const std::string command = filter ? failure.filterCall + " failed: " + HexCode(code) : CommandFailure(failure.cmd, code);
  std::string cause = failure.hostDetail;
  if (cause.empty() && !filter && code == PF_Err_OUT_OF_MEMORY) cause = "out of memory";
  if (cause.empty()) return command + " at frame " + std::to_string(frame);
  return cause + " (frame " + std::to_string(frame) + ", " + command + ")";
}

RenderOutcome RenderFrames(const FrameJob& job, MessageRelay& relay, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
  ProgressDisplay display(job, relay, err);
  RenderOutcome outcome;
  {
    // The relay's scope ends before display.Finish. Its destructor restores standard output and
    // prints any lines still in the pipe before the bar is finished.
    std::optional<StdoutLineRelay> lines;
    if (job.terminal && ::isatty(STDOUT_FILENO)) {
      lines.emplace([&display](std::string_view line, int realStdout) { display.PrintLine(line, realStdout); });
    }
    const FrameMaker make = [&job](int frame, RgbaImage& result) { return RenderOne(job, frame, result); };
    outcome = RenderAndWriteFrames({make, job.range, job.outputFolder, job.threads}, display);
  }
  display.Finish();
  // The measured time includes the set-up, the relay's wind-down and finishing the bar.
  outcome.wallTime = std::chrono::steady_clock::now() - started;
  return outcome;
}

}  // namespace qvx::host
