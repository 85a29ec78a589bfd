/*
 * Drives a loaded effect's entry point the way a host does. Each command builds fresh in/out data
 * from the host's remembered state. It calls the plug-in with this host marked active for the
 * calling thread, then keeps what the effect reported. That state is global data from setup, the
 * parameter count, returned messages and the last out data. Setup and parameter commands carry no
 * parameters. Parameter changes and renders pass a snapshot of the parameter records.
 */
#include "host/EffectHost.h"

#include <cstring>

#include "host/HostSuites.h"

namespace qvx::host {

EffectHost::EffectHost(const PluginLibrary& plugin, HostApp app)
    : plugin_(plugin), state_(app), version_(IdentityOf(app).interfaceVersion) {}

// Describes a full-resolution render: quality 1, no downsampling, square pixels, and an extent
// hint covering the whole frame.
PF_InData EffectHost::MakeInData() {
  PF_InData in{};
  in.inter = InteractCallbacks();
  in.utils = UtilCallbacks();
  in.effect_ref = state_.EffectRef();
  in.quality = 1;
  in.version = version_;
  in.appl_id = Identity().applId;
  in.num_params = numParams_;
  in.current_time = time_.currentTime;
  in.time_step = time_.timeStep;
  in.local_time_step = time_.timeStep;
  in.time_scale = time_.timeScale;
  in.width = frameWidth_;
  in.height = frameHeight_;
  in.extent_hint = {0, 0, frameWidth_, frameHeight_};
  in.downsample_x = {1, 1};
  in.downsample_y = {1, 1};
  in.pixel_aspect_ratio = {1, 1};
  in.global_data = globalData_;
  in.pica_basicP = BasicSuite();
  return in;
}

PF_OutData EffectHost::MakeOutData() const {
  PF_OutData out{};
  // Seeding global data and the parameter count lets an effect that leaves them alone keep the
  // values from earlier commands.
  out.global_data = globalData_;
  out.num_params = numParams_;
  out.width = frameWidth_;
  out.height = frameHeight_;
  return out;
}

void EffectHost::KeepOutData(PF_Cmd cmd, const PF_OutData& out) {
  lastOut_ = out;
  if (out.return_msg[0] != '\0') {
    // strnlen bounded by the array size keeps an unterminated message from being read past its
    // end.
    const std::string text(out.return_msg, strnlen(out.return_msg, sizeof(out.return_msg)));
    messages_.push_back({cmd, text, (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0});
  }
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    globalOut_ = out;
    globalData_ = out.global_data;
  }
  if (cmd == PF_Cmd_PARAMS_SETUP) numParams_ = out.num_params;
  if (cmd == PF_Cmd_GLOBAL_SETDOWN) globalData_ = nullptr;
}

PF_Err EffectHost::Send(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra) {
  ActiveHostScope active(state_);
  PF_InData in = MakeInData();
  PF_OutData out = MakeOutData();
  // ActiveHostScope above makes callbacks from this thread reach state_ until Send returns.
  const PF_Err result = plugin_.EffectMain()(cmd, &in, &out, params, output, extra);
  KeepOutData(cmd, out);
  return result;
}

PF_Err EffectHost::GlobalSetup() { return Send(PF_Cmd_GLOBAL_SETUP, nullptr, nullptr, nullptr); }

PF_Err EffectHost::ParamsSetup() { return Send(PF_Cmd_PARAMS_SETUP, nullptr, nullptr, nullptr); }

PF_Err EffectHost::GlobalSetdown() { return Send(PF_Cmd_GLOBAL_SETDOWN, nullptr, nullptr, nullptr); }

PF_Err EffectHost::UserChangedParam(PF_ParamIndex index, std::vector<size_t>* changed) {
  std::vector<PF_ParamDef> records = state_.parameters.Snapshot();
  // Clearing every change flag first means any flag set afterwards comes from the effect during
  // this command.
  for (PF_ParamDef& record : records) record.uu.change_flags = PF_ChangeFlag_NONE;
  std::vector<PF_ParamDef*> pointers;
  // Pointers are taken only after the vector is complete, so no later growth can move the records
  // they point to.
  for (PF_ParamDef& record : records) pointers.push_back(&record);
  PF_UserChangedParamExtra extra{index};
  const PF_Err result = Send(PF_Cmd_USER_CHANGED_PARAM, pointers.data(), nullptr, &extra);
  std::vector<size_t> adopted = state_.parameters.AdoptChanged(records);
  if (changed) *changed = std::move(adopted);
  return result;
}

PF_Err EffectHost::Render(PixelWorld& input, PixelWorld& output, const FrameTime& time) {
  time_ = time;
  frameWidth_ = input.Layer().width;
  frameHeight_ = input.Layer().height;
  std::vector<PF_ParamDef> records = state_.parameters.Snapshot();
  // Slot 0 carries the input layer; the frame size also comes from the input, so in_data matches
  // it.
  records[0].u.ld = input.Layer();
  std::vector<PF_ParamDef*> pointers;
  for (PF_ParamDef& record : records) pointers.push_back(&record);
  state_.inputLayer = &records[0].u.ld;
  const PF_Err result = Send(PF_Cmd_RENDER, pointers.data(), &output.Layer(), nullptr);
  // The pointer refers into `records`, which dies on return, so it is cleared once the command is
  // done.
  state_.inputLayer = nullptr;
  return result;
}

}  // namespace qvx::host
