// Frames of the layer kept on the GPU device between renders, as hosts keep them: consecutive
// output frames share most of their window, so each frame is uploaded once and kept while output
// frames still to come need it (the render says when they no longer do). Effects only read the
// worlds of checked-out layers, which is what makes sharing them safe.
#pragma once
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "AE_Effect.h"

namespace qvx::host {

struct HostState;

class GpuFrameCache {
 public:
  using MakeWorld = std::function<PF_EffectWorld*()>;

  explicit GpuFrameCache(HostState& host) : host_(host) {}

  // The world of frame `index`, made by `make` when it is not kept (another thread asking for the
  // same frame meanwhile waits for it); it lives at least as long as the pointer handed out.
  // Throws what `make` throws.
  std::shared_ptr<PF_EffectWorld> Get(int index, const MakeWorld& make);
  bool Holds(int index) const;
  size_t Count() const;
  // Lets the frames below `index` go; renders holding one keep it until they let it go.
  void DropBelow(int index);

 private:
  struct Entry {
    std::shared_future<std::shared_ptr<PF_EffectWorld>> world;
    unsigned long serial = 0;  // tells a retried frame from the one that failed
  };

  HostState& host_;
  mutable std::mutex mutex_;
  unsigned long serial_ = 0;
  std::map<int, Entry> kept_;
};

}  // namespace qvx::host
