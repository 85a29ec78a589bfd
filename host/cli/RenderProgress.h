// Rendering the frames of a clip as quorvex-host does: through a host's renderer, on the
// pipeline's render and writer threads (FrameRendering.h), with progress and the effect's messages
// on the error stream. A stop signal (StopSignals.h) ends the render once the frames in hand are
// written.
#pragma once
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/ae/EffectHost.h"
#include "host/ae/FrameRenderer.h"
#include "host/pipeline/FrameRendering.h"

namespace qvx::host {

// Shows each text the effect leaves in return_msg once, as the host's message to the user.
class MessageRelay {
 public:
  MessageRelay(const EffectHost& host, std::ostream& err) : host_(host), err_(err) {}
  // `finishLine` ends a progress line first, when a message is shown.
  template <typename FinishLine>
  void ShowNew(FinishLine finishLine);
  void ShowNew(std::nullptr_t) {
    ShowNew([] {});
  }

 private:
  const EffectHost& host_;
  std::ostream& err_;
  size_t seen_ = 0;
  std::set<std::string> shown_;
};

template <typename FinishLine>
void MessageRelay::ShowNew(FinishLine finishLine) {
  const std::vector<HostMessage> messages = host_.Messages();
  for (; seen_ < messages.size(); ++seen_) {
    if (!shown_.insert(messages[seen_].text).second) continue;
    finishLine();
    err_ << "Quorvex: " << messages[seen_].text << '\n';
  }
}

struct FrameJob {
  FrameRenderer& renderer;
  const FrameClip& clip;
  FrameRange range;
  std::string outputFolder;
  int threads = 1;
  bool terminal = false;  // the error stream is a terminal: a progress bar, redrawn in place
};

// A frame's failure as the report says it: the cause first (the host's reason, or out of memory),
// then the frame and the command, filter entry point or host step it happened in.
std::string DescribeFrameFailure(const FrameFailure& failure, PF_Err code, int frame);

RenderOutcome RenderFrames(const FrameJob& job, MessageRelay& relay, std::ostream& err);

}  // namespace qvx::host
