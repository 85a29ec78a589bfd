// Everything the host's callbacks and suites work on. The callbacks of the effect interface
// carry no host pointer, so the host that is sending a command is "active" on that thread; other
// threads of the plug-in reach the most recently created host.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AE_GeneralPlug.h"
#include "host/ae/FaultPlan.h"
#include "host/ae/HandleSuite.h"
#include "host/ae/HostApp.h"
#include "host/ae/ParameterStore.h"
#include "host/ae/PixelWorld.h"
#include "host/ae/SuiteTable.h"
#include "host/gpu/GpuWorlds.h"

namespace qvx::host {

// What the plug-in services (AEGP) suites handed out and took back.
struct AegpState {
  AEGP_PluginID idToGive = 77;
  AEGP_PluginID registeredId = 0;
  std::string registeredName;
  std::set<AEGP_EffectRefH> liveEffectRefs;
  long effectRefsGiven = 0;
  long effectRefsDisposed = 0;
  AEGP_PluginID lastIdAsked = 0;
};

struct HostState {
  explicit HostState(HostApp hostApp);
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  PF_ProgPtr EffectRef() { return reinterpret_cast<PF_ProgPtr>(this); }

  HostApp app;
  FaultPlan faults;
  SuiteTable suites;
  HostHandles handles;
  ParameterStore parameters;
  AegpState aegp;
  WorldRegistry worlds;
  std::mutex pluginWorldsMutex;
  std::map<const void*, std::unique_ptr<PixelWorld>> pluginWorlds;  // made through PF_NewWorld
  std::vector<A_long> supportedPixelFormats;                        // Premiere's declared list
  std::optional<PF_CustomUIInfo> customUi;
  std::atomic<long> openParamCheckouts = 0;
  GpuDeviceTable gpuDevices;  // before gpuWorlds: worlds go back to their devices first
  GpuWorlds gpuWorlds;
};

// The first failure of the host's own machinery (a GPU allocation, a transfer) in the command
// running on this thread, in the framework's words, so the host can say why a command failed.
void NoteHostFailure(const std::string& text);
// What is noted when the host's own memory ran out (std::bad_alloc).
inline constexpr const char* kHostOutOfMemory = "out of memory: the host could not allocate memory for the frame";
std::optional<std::string> TakeHostFailure();

// The layer parameter of the render command running on this thread (renders run on several).
const PF_LayerDef* CurrentInputLayer();
class InputLayerScope {
 public:
  explicit InputLayerScope(const PF_LayerDef* layer);
  ~InputLayerScope();
  InputLayerScope(const InputLayerScope&) = delete;
  InputLayerScope& operator=(const InputLayerScope&) = delete;

 private:
  const PF_LayerDef* previous_;
};

HostState& ActiveHost();

class ActiveHostScope {
 public:
  explicit ActiveHostScope(HostState& host);
  ~ActiveHostScope();
  ActiveHostScope(const ActiveHostScope&) = delete;
  ActiveHostScope& operator=(const ActiveHostScope&) = delete;

 private:
  HostState* previous_;
};

}  // namespace qvx::host
