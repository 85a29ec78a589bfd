// Frames of the layer kept on the GPU device between renders, as hosts keep them: consecutive
// output frames share most of their window, so each frame is uploaded once and kept while output
// frames still to come need it (the render says when they no longer do). Effects only read the
// frames they are handed, which is what makes sharing them safe. The frames are the host's own
// (an effect world, a GPU frame): the cache only keeps them, and each one goes through the disposal
// it was made with once its last holder lets it go. One cache keeps one kind of frame.
#pragma once
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace qvx::host {

class GpuFrameCache {
 public:
  // The frame of clip frame `index`, made by `make` when it is not kept (another thread asking for
  // the same frame meanwhile waits for it); it lives at least as long as the pointer handed out.
  // Throws what `make` throws.
  template <typename Frame>
  std::shared_ptr<Frame> Get(int index, const std::function<std::shared_ptr<Frame>()>& make) {
    return std::static_pointer_cast<Frame>(GetAny(index, [&make]() -> std::shared_ptr<void> { return make(); }));
  }
  bool Holds(int index) const;
  size_t Count() const;
  // Lets the frames below `index` go; renders holding one keep it until they let it go.
  void DropBelow(int index);

 private:
  using Kept = std::shared_ptr<void>;
  struct Entry {
    std::shared_future<Kept> frame;
    unsigned long serial = 0;  // tells a retried frame from the one that failed
  };
  Kept GetAny(int index, const std::function<Kept()>& make);

  mutable std::mutex mutex_;
  unsigned long serial_ = 0;
  std::map<int, Entry> kept_;
};

}  // namespace qvx::host
