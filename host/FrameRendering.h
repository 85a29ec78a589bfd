// Rendering the frames of a clip on one or more threads, writing each as a PNG file, with a
// progress bar and the effect's messages on the error stream.
#pragma once
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "host/FrameRenderer.h"
#include "host/RenderOptions.h"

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
};

struct RenderOutcome {
  int frames = 0;                      // frames written
  std::optional<std::string> failure;  // the first failure, with its frame number
};

// "frame_0007.png" in `folder`.
std::string OutputPath(const std::string& folder, int frame);
RenderOutcome RenderFrames(const FrameJob& job, MessageRelay& relay, std::ostream& err);

}  // namespace qvx::host
