/*
 * Drives one effect instance through its commands: each Send builds in_data and out_data from the
 * host's state and the frame context, calls the plug-in's entry point with this host active so its
 * suite callbacks reach state_, and then keeps what out_data reported. Global setup must come
 * first, since the global data it returns is handed back in every later command until global
 * setdown clears it, and parameter setup sets the parameter count later commands report. Render
 * records the frame it works on, and commands sent without a context reuse that frame's time and
 * size.
 */
#include "host/ae/EffectHost.h"

#include <cstring>

#include "host/ae/HostSuites.h"

namespace qvx::host {

EffectHost::EffectHost(const PluginLibrary& plugin, HostApp app)
    : plugin_(plugin), state_(app), version_(IdentityOf(app).interfaceVersion) {}

CommandContext EffectHost::DefaultContext() const {
  std::lock_guard lock(outMutex_);
  // Both downsample factors are 1:1; only the time and frame size follow the last render.
  return CommandContext{time_, frameWidth_, frameHeight_, {1, 1}, {1, 1}};
}

PF_InData EffectHost::MakeInData(const CommandContext& context) {
  PF_InData in{};
  in.inter = InteractCallbacks();
  in.utils = UtilCallbacks();
  in.effect_ref = state_.EffectRef();
  in.quality = 1;
  in.version = version_;
  in.appl_id = Identity().applId;
  in.num_params = numParams_;
  in.current_time = context.time.currentTime;
  in.time_step = context.time.timeStep;
  in.local_time_step = context.time.timeStep;
  in.time_scale = context.time.timeScale;
  in.width = context.width;
  in.height = context.height;
  // The extent hint always covers the whole frame, from the origin to the context's width and
  // height.
  in.extent_hint = {0, 0, context.width, context.height};
  in.downsample_x = context.downsampleX;
  in.downsample_y = context.downsampleY;
  in.pixel_aspect_ratio = {1, 1};
  in.global_data = globalData_;
  in.pica_basicP = BasicSuite();
  return in;
}

PF_OutData EffectHost::MakeOutData(const CommandContext& context) const {
  PF_OutData out{};
  out.global_data = globalData_;
  out.num_params = numParams_;
  out.width = context.width;
  out.height = context.height;
  return out;
}

PF_OutData EffectHost::LastOutData() const {
  std::lock_guard lock(outMutex_);
  return lastOut_;
}

std::vector<HostMessage> EffectHost::Messages() const {
  std::lock_guard lock(outMutex_);
  return messages_;
}

void EffectHost::KeepOutData(PF_Cmd cmd, const PF_OutData& out) {
  std::lock_guard lock(outMutex_);
  lastOut_ = out;
  if (out.return_msg[0] != '\0') {
    // strnlen bounds the read, so a message that fills return_msg without a terminating zero is
    // cut at the buffer's end.
    const std::string text(out.return_msg, strnlen(out.return_msg, sizeof(out.return_msg)));
    // Messages accumulate across commands, each tagged with the command that left it.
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
  return Send(cmd, params, output, extra, DefaultContext());
}

PF_Err EffectHost::Send(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra,
                        const CommandContext& context) {
  // Makes state_ the host that ActiveHost() returns while the plug-in runs, so its callbacks act
  // on this instance.
  ActiveHostScope active(state_);
  PF_InData in = MakeInData(context);
  PF_OutData out = MakeOutData(context);
  const PF_Err result = plugin_.EffectMain()(cmd, &in, &out, params, output, extra);
  // out_data is kept even when the command failed, so its message and flags are still seen.
  KeepOutData(cmd, out);
  return result;
}

PF_Err EffectHost::GlobalSetup() { return Send(PF_Cmd_GLOBAL_SETUP, nullptr, nullptr, nullptr); }

PF_Err EffectHost::ParamsSetup() { return Send(PF_Cmd_PARAMS_SETUP, nullptr, nullptr, nullptr); }

PF_Err EffectHost::GlobalSetdown() { return Send(PF_Cmd_GLOBAL_SETDOWN, nullptr, nullptr, nullptr); }

PF_Err EffectHost::UserChangedParam(PF_ParamIndex index, std::vector<size_t>* changed) {
  std::vector<PF_ParamDef> records = state_.parameters.Snapshot();
  // Change flags are reset on the copies so that any flag set afterwards came from the plug-in.
  for (PF_ParamDef& record : records) record.uu.change_flags = PF_ChangeFlag_NONE;
  std::vector<PF_ParamDef*> pointers;
  for (PF_ParamDef& record : records) pointers.push_back(&record);
  PF_UserChangedParamExtra extra{index};
  const PF_Err result = Send(PF_Cmd_USER_CHANGED_PARAM, pointers.data(), nullptr, &extra);
  // The copies are handed back after the command whether or not it failed.
  std::vector<size_t> adopted = state_.parameters.AdoptChanged(records);
  if (changed) *changed = std::move(adopted);
  return result;
}

PF_Err EffectHost::Render(PixelWorld& input, PixelWorld& output, const FrameTime& time) {
  // The context takes the input layer's size as the frame size, with no downsampling.
  return Render(input, output, CommandContext{time, input.Layer().width, input.Layer().height, {1, 1}, {1, 1}});
}

PF_Err EffectHost::Render(PixelWorld& input, PixelWorld& output, const CommandContext& context) {
  {
    std::lock_guard lock(outMutex_);  // later commands (events) see the last frame rendered
    time_ = context.time;
    frameWidth_ = context.width;
    frameHeight_ = context.height;
  }
  std::vector<PF_ParamDef> records = state_.parameters.Snapshot();
  // Parameter 0 is the input layer, so the snapshot's first record is replaced by the input
  // world's layer for this frame only.
  records[0].u.ld = input.Layer();
  std::vector<PF_ParamDef*> pointers;
  for (PF_ParamDef& record : records) pointers.push_back(&record);
  InputLayerScope layer(&records[0].u.ld);
  return Send(PF_Cmd_RENDER, pointers.data(), &output.Layer(), nullptr, context);
}

PF_Err EffectHost::GpuDeviceSetup(A_u_long index) {
  const GpuDevice* device = state_.gpuDevices.Device(index);
  if (!device) return PF_Err_BAD_CALLBACK_PARAM;
  PF_GPUDeviceSetupInput input{device->Framework(), index};
  PF_GPUDeviceSetupOutput output{nullptr};
  PF_GPUDeviceSetupExtra extra{&input, &output};
  const PF_Err err = Send(PF_Cmd_GPU_DEVICE_SETUP, nullptr, nullptr, &extra);
  // GPU data is kept only when setup succeeded; on an error the device holds none.
  state_.gpuDevices.SetGpuData(index, err ? nullptr : output.gpu_data);
  return err;
}

PF_Err EffectHost::GpuDeviceSetdown(A_u_long index) {
  const GpuDevice* device = state_.gpuDevices.Device(index);
  if (!device) return PF_Err_BAD_CALLBACK_PARAM;
  PF_GPUDeviceSetdownInput input{state_.gpuDevices.GpuData(index), device->Framework(), index};
  PF_GPUDeviceSetdownExtra extra{&input};
  const PF_Err err = Send(PF_Cmd_GPU_DEVICE_SETDOWN, nullptr, nullptr, &extra);
  state_.gpuDevices.SetGpuData(index, nullptr);  // the effect disposed of it, whatever it answered
  return err;
}

}  // namespace qvx::host
