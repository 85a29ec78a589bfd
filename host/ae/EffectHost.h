// An After Effects or Premiere Pro style host for one effect instance: it builds in_data and
// out_data for every command, keeps the global data, the parameters and the flags the plug-in
// reported, and offers the suites and callbacks of HostState.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "host/ae/HostState.h"
#include "host/ae/PluginLibrary.h"

namespace qvx::host {

struct FrameTime {
  A_long currentTime = 0;
  A_long timeStep = 1;
  A_u_long timeScale = 24;
};

// What in_data says of the frame a command works on; render threads each pass their own.
struct CommandContext {
  FrameTime time;
  A_long width = 1920;  // the layer at full resolution
  A_long height = 1080;
  PF_RationalScale downsampleX{1, 1};
  PF_RationalScale downsampleY{1, 1};
};

// A return_msg the plug-in left for the host to show.
struct HostMessage {
  PF_Cmd cmd;
  std::string text;
  bool displayFlag;
};

class EffectHost {
 public:
  EffectHost(const PluginLibrary& plugin, HostApp app);

  const PluginLibrary& Plugin() const { return plugin_; }
  HostState& State() { return state_; }
  const HostState& State() const { return state_; }
  const HostIdentity& Identity() const { return IdentityOf(state_.app); }
  void SetInterfaceVersion(PF_SpecVersion version) { version_ = version; }

  PF_Err GlobalSetup();
  PF_Err ParamsSetup();
  PF_Err GlobalSetdown();
  // The user changed the parameter at `index`: the host sends copies of its records and keeps the
  // values the plug-in flagged as changed; `changed` receives their indices.
  PF_Err UserChangedParam(PF_ParamIndex index, std::vector<size_t>* changed = nullptr);
  // A software render (PF_Cmd_RENDER) of `input` into `output` at `time`, at full resolution.
  PF_Err Render(PixelWorld& input, PixelWorld& output, const FrameTime& time);
  // The same with what in_data says of the frame (its time, its size, the downsampling).
  PF_Err Render(PixelWorld& input, PixelWorld& output, const CommandContext& context);
  // PF_Cmd_GPU_DEVICE_SETUP for device `index` of the host's table; the GPU data the effect
  // returns is kept with the device. PF_Cmd_GPU_DEVICE_SETDOWN hands it back (0 when none).
  PF_Err GpuDeviceSetup(A_u_long index);
  PF_Err GpuDeviceSetdown(A_u_long index);
  // Any command, with in_data and out_data built as for the others.
  PF_Err Send(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra);
  PF_Err Send(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra, const CommandContext& context);

  // Copies: render threads may be sending commands meanwhile.
  PF_OutData LastOutData() const;
  std::vector<HostMessage> Messages() const;
  const PF_OutData& GlobalSetupOutData() const { return globalOut_; }
  PF_Handle GlobalData() const { return globalData_; }
  A_long NumParams() const { return numParams_; }

 private:
  PF_InData MakeInData(const CommandContext& context);
  PF_OutData MakeOutData(const CommandContext& context) const;
  CommandContext DefaultContext() const;
  void KeepOutData(PF_Cmd cmd, const PF_OutData& out);

  const PluginLibrary& plugin_;
  HostState state_;
  PF_SpecVersion version_;
  FrameTime time_;
  A_long frameWidth_ = 1920;
  A_long frameHeight_ = 1080;
  PF_Handle globalData_ = nullptr;
  A_long numParams_ = 1;
  mutable std::mutex outMutex_;  // lastOut_, messages_ and the frame fields above
  PF_OutData lastOut_{};
  PF_OutData globalOut_{};
  std::vector<HostMessage> messages_;
};

}  // namespace qvx::host
