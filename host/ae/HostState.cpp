#include "host/ae/HostState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "host/ae/HostSuites.h"

namespace qvx::host {

namespace {
thread_local HostState* tActiveHost = nullptr;
thread_local const PF_LayerDef* tInputLayer = nullptr;
thread_local std::optional<std::string> tHostFailure;

// Live hosts in order of creation: a plug-in's own worker threads reach the newest one.
std::mutex gLiveHostsMutex;
std::vector<HostState*> gLiveHosts;

HostState* NewestLiveHost() {
  std::lock_guard lock(gLiveHostsMutex);
  return gLiveHosts.empty() ? nullptr : gLiveHosts.back();
}
}  // namespace

HostState::HostState(HostApp hostApp) : app(hostApp) {
  RegisterHostSuites(*this);
  std::lock_guard lock(gLiveHostsMutex);
  gLiveHosts.push_back(this);
}

HostState::~HostState() {
  for (AEGP_EffectRefH reference : aegp.liveEffectRefs) delete reinterpret_cast<char*>(reference);
  std::lock_guard lock(gLiveHostsMutex);
  std::erase(gLiveHosts, this);
}

HostState& ActiveHost() {
  HostState* host = tActiveHost ? tActiveHost : NewestLiveHost();
  if (!host) {
    // A plug-in calling back with no host alive is a fault of the caller, not a state to serve.
    std::fputs("quorvex-host: host callback with no host alive\n", stderr);
    std::abort();
  }
  return *host;
}

void NoteHostFailure(const std::string& text) {
  if (!tHostFailure) tHostFailure = text;
}

std::optional<std::string> TakeHostFailure() { return std::exchange(tHostFailure, std::nullopt); }

const PF_LayerDef* CurrentInputLayer() { return tInputLayer; }
InputLayerScope::InputLayerScope(const PF_LayerDef* layer) : previous_(tInputLayer) { tInputLayer = layer; }
InputLayerScope::~InputLayerScope() { tInputLayer = previous_; }

ActiveHostScope::ActiveHostScope(HostState& host) : previous_(tActiveHost) { tActiveHost = &host; }
ActiveHostScope::~ActiveHostScope() { tActiveHost = previous_; }

}  // namespace qvx::host
