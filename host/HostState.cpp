#include "host/HostState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "host/HostSuites.h"

namespace qvx::host {

namespace {
thread_local HostState* tActiveHost = nullptr;
std::atomic<HostState*> gLatestHost{nullptr};
}  // namespace

HostState::HostState(HostApp hostApp) : app(hostApp) {
  RegisterHostSuites(*this);
  gLatestHost.store(this);
}

HostState::~HostState() {
  for (AEGP_EffectRefH reference : aegp.liveEffectRefs) delete reinterpret_cast<char*>(reference);
  HostState* self = this;
  gLatestHost.compare_exchange_strong(self, nullptr);
}

HostState& ActiveHost() {
  HostState* host = tActiveHost ? tActiveHost : gLatestHost.load();
  if (!host) {
    // A plug-in calling back with no host alive is a fault of the caller, not a state to serve.
    std::fputs("quorvex-host: host callback with no host alive\n", stderr);
    std::abort();
  }
  return *host;
}

ActiveHostScope::ActiveHostScope(HostState& host) : previous_(tActiveHost) { tActiveHost = &host; }
ActiveHostScope::~ActiveHostScope() { tActiveHost = previous_; }

}  // namespace qvx::host
