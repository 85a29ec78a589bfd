// Frames of the layer kept on the GPU device between renders, as hosts keep them: consecutive
// output frames share most of their window, so each frame is uploaded once while it stays in use.
// Effects only read the worlds of checked-out layers, which is what makes sharing them safe.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "AE_Effect.h"

namespace qvx::host {

struct HostState;

class GpuFrameCache {
 public:
  using MakeWorld = std::function<PF_EffectWorld*()>;

  GpuFrameCache(HostState& host, size_t capacity) : host_(host), capacity_(capacity) {}

  // The world of frame `index`, made by `make` when it is not kept; it lives at least as long as
  // the pointer handed out. Throws what `make` throws.
  std::shared_ptr<PF_EffectWorld> Get(int index, const MakeWorld& make);

 private:
  std::shared_ptr<PF_EffectWorld> Keep(int index, PF_EffectWorld* made);

  HostState& host_;
  size_t capacity_;
  std::mutex mutex_;
  std::list<std::pair<int, std::shared_ptr<PF_EffectWorld>>> kept_;  // most recent first
};

}  // namespace qvx::host
