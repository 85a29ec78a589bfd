// After Effects GPU handlers. The shared GPU functions answer with the host's internal-structure error.
#define QVX_GPU_FAIL_CODE PF_Err_INTERNAL_STRUCT_DAMAGED
#include "gpu/Quorvex_AeGPU.h"

#include <algorithm>
#include <utility>

#include "AEFX_SuiteHelper.h"
#include "AE_EffectSuites.h"
#include "gpu/Quorvex_AePrGPU_Functions.h"
#include "gpu/Quorvex_AePrGPU_Placement.h"

namespace {

// The list lives in place inside the host handle.
KernelList* ListInHandle(PF_Handle handle) { return reinterpret_cast<KernelList*>(*handle); }

}  // namespace

PF_Err GPUDeviceSetup(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetupExtra* extra) {
  if (!extra || !extra->input || !extra->output) return PF_Err_BAD_CALLBACK_PARAM;
  AEFX_SuiteScoper<PF_HandleSuite1> handles(in_data, kPFHandleSuite, kPFHandleSuiteVersion2, out_data);
  AEFX_SuiteScoper<PF_GPUDeviceSuite1> gpuDevices(in_data, kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, out_data);

  PF_GPUDeviceInfo deviceInfo{};
  gpuDevices->GetDeviceInfo(in_data->effect_ref, extra->input->device_index, &deviceInfo);
  out_data->out_flags |= PF_OutFlag_REFRESH_UI;

  PF_Handle handle = handles->host_new_handle(sizeof(KernelList));
  if (!handle || !*handle) {
    if (handle) handles->host_dispose_handle(handle);
    return PF_Err_OUT_OF_MEMORY;
  }
  KernelList* list = ListInHandle(handle);
  std::memset(list, 0, sizeof(KernelList));

  const GPUType type = GetGPUType(extra->input->what_gpu);
  const PF_Err err = InitializeGPU(type, list, deviceInfo.devicePV, deviceInfo.contextPV);
  if (err == PF_Err_NONE) {
    extra->output->gpu_data = handle;
    out_data->out_flags2 = PF_OutFlag2_SUPPORTS_GPU_RENDER_F32;
  } else {
    // A build that failed half way may hold a kernel already; the handle must not take it along.
    DisposeKernels(type, list);
    handles->host_dispose_handle(handle);
  }
  return err;
}

PF_Err GPUDeviceSetdown(PF_InData* in_data, PF_OutData* out_data, PF_GPUDeviceSetdownExtra* extra) {
  if (!extra || !extra->input) return PF_Err_BAD_CALLBACK_PARAM;
  AEFX_SuiteScoper<PF_HandleSuite1> handles(in_data, kPFHandleSuite, kPFHandleSuiteVersion2, out_data);
  if (!extra->input->gpu_data) return PF_Err_NONE;

  auto handle = static_cast<PF_Handle>(extra->input->gpu_data);
  const PF_Err err = GPUDispose(GetGPUType(extra->input->what_gpu), ListInHandle(handle));
  handles->host_dispose_handle(handle);
  return err;
}

// ---------------------------------------------------------------------------------------------
// GPU smart render: the frame loop

namespace {

constexpr int kBlockSize = 16;
constexpr A_long kBytesPerPixel = 16;  // 32-bit float BGRA

// The frame loop's placement step, with its errors named after this routine.
int PlaceFrame(GPUType type, KernelList* list, void* device, void* queue, void* src, void* canvas,
               ResizeKernelParams const& resize, int blockSize) {
  return PlaceFrameOnCanvas("SmartRenderGPU", type, list, device, queue, src, canvas, resize, blockSize);
}

// A world this loop creates on the host's GPU device, disposed on every way out.
class OwnedGPUWorld {
 public:
  OwnedGPUWorld(PF_GPUDeviceSuite1* suite, PF_ProgPtr effect) : suite_(suite), effect_(effect) {}
  ~OwnedGPUWorld() { Dispose(); }
  OwnedGPUWorld(const OwnedGPUWorld&) = delete;
  OwnedGPUWorld& operator=(const OwnedGPUWorld&) = delete;

  // A cleared float world of the output's size and aspect ratio.
  PF_Err Create(A_u_long device, const PF_LayerDef& output, PF_Field field) {
    PF_Err err = suite_->CreateGPUWorld(effect_, device, output.width, output.height, output.pix_aspect_ratio, field,
                                        PF_PixelFormat_GPU_BGRA128, true, &world_);
    if (!err) err = world_ ? suite_->GetGPUWorldData(effect_, world_, &data_) : PF_Err_INTERNAL_STRUCT_DAMAGED;
    return err;
  }
  PF_Err Dispose() {
    if (!world_) return PF_Err_NONE;
    PF_LayerDef* world = std::exchange(world_, nullptr);
    return suite_->DisposeGPUWorld(effect_, world);
  }
  PF_LayerDef* world() const { return world_; }
  void* data() const { return data_; }

 private:
  PF_GPUDeviceSuite1* suite_;
  PF_ProgPtr effect_;
  PF_LayerDef* world_ = nullptr;
  void* data_ = nullptr;
};

// A buffer of the loop with its row pitch in pixels.
struct PitchedBuffer {
  void* data;
  int32_t pitch;
};

int32_t PitchOf(const PF_LayerDef& world) { return world.rowbytes / kBytesPerPixel; }

bool HasOffset(const KernelData& block, int index) { return block.originH[index] != 0 || block.originV[index] != 0; }

bool NeedsPlacement(const KernelData& block, int index, const PF_LayerDef& frame, const PF_LayerDef& output) {
  return !HasOffset(block, index) && (frame.width < output.width || frame.height < output.height);
}

struct DeviceHandles {
  GPUType type;
  KernelList* list;
  void* device;
  void* context;
  void* queue;
};

// Everything one render of the window works with.
struct FrameLoop {
  const FrameLoopSteps& steps;
  PF_GPUDeviceSuite1* suite;
  PF_ProgPtr effect;
  DeviceHandles gpu;
  PF_LayerDef** frames;
  const PF_LayerDef& output;
  KernelData* block;
  PitchedBuffer result;   // the output
  PitchedBuffer partner;  // the intermediate: the output's alternate
  PitchedBuffer canvas;   // resize target; null when no frame needs one

  PF_Err RunPass(int index, int last) const;
};

PF_Err FrameLoop::RunPass(int index, int last) const {
  const PF_LayerDef& frame = *frames[index];
  void* frameData = nullptr;
  PF_Err err = suite->GetGPUWorldData(effect, frames[index], &frameData);
  if (err) return err;
  block->percent = FrameWeight(index, last);
  // Passes alternate between the output and its partner, so each reads a result no pass is writing;
  // even indices write the output, so the current frame's pass (index 0) leaves the result there.
  const PitchedBuffer& dst = index % 2 == 0 ? result : partner;
  const PitchedBuffer& previous = index % 2 == 0 ? partner : result;
  ResizeKernelParams resize{PitchOf(frame), canvas.pitch, 0, static_cast<uint32_t>(frame.width),
                            static_cast<uint32_t>(frame.height), static_cast<uint32_t>(output.width),
                            static_cast<uint32_t>(output.height), block->originH[index], block->originV[index]};
  // The source handed to the step, and the pitch at which the main kernel reads the frame: the
  // canvas's once the frame has been placed there (by the step's resize or here).
  void* source = frameData;
  int32_t currentPitch = HasOffset(*block, index) ? canvas.pitch : PitchOf(frame);
  if (NeedsPlacement(*block, index, frame, output)) {
    err = steps.place(gpu.type, gpu.list, gpu.device, gpu.queue, frameData, canvas.data, resize, kBlockSize);
    source = canvas.data;
    currentPitch = canvas.pitch;
  }
  if (err) return err;
  const CommonKernelParams common{previous.pitch, currentPitch, dst.pitch, 0, static_cast<uint32_t>(output.width),
                                  static_cast<uint32_t>(output.height)};
  return steps.render(gpu.type, gpu.list, gpu.device, gpu.context, gpu.queue, previous.data, source, canvas.data,
                      dst.data, block, common, resize, kBlockSize);
}

bool WindowNeedsCanvas(const KernelData& block, PF_LayerDef* const* frames, int count, const PF_LayerDef& output) {
  for (int i = 0; i < count; ++i) {
    if (HasOffset(block, i) || NeedsPlacement(block, i, *frames[i], output)) return true;
  }
  return false;
}

KernelList* KernelListOf(const void* gpuData) {
  return gpuData ? reinterpret_cast<KernelList*>(*static_cast<PF_Handle>(const_cast<void*>(gpuData))) : nullptr;
}

}  // namespace

PF_Err SmartRenderGPUWith(const FrameLoopSteps& steps, PF_InData* in_data, PF_OutData* out_data, int pixelFormat,
                          PF_LayerDef** frames, PF_LayerDef* output, PF_SmartRenderExtra* extra, KernelData* block) {
  AEFX_SuiteScoper<PF_GPUDeviceSuite1> gpuDevices(in_data, kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, out_data);
  PF_Err err = pixelFormat == PF_PixelFormat_GPU_BGRA128 ? PF_Err_NONE : PF_Err_UNRECOGNIZED_PARAM_TYPE;
  PF_GPUDeviceInfo deviceInfo{};
  if (!err) err = gpuDevices->GetDeviceInfo(in_data->effect_ref, extra->input->device_index, &deviceInfo);
  const PF_GPU_Framework framework = extra->input->what_gpu;
  if (framework < PF_GPU_Framework_OPENCL || framework > PF_GPU_Framework_CUDA) {
    LOG_ERROR_AS("SmartRenderGPU", "Something wrong with GPU");
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  if (err) return err;

  // Never more frames than the block has origins for.
  const int count = std::clamp(block->numFrames, 0, KERNEL_DATA_MAX_FRAMES);
  if (!output || std::any_of(frames, frames + count, [](const PF_LayerDef* frame) { return !frame; })) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  OwnedGPUWorld intermediate(gpuDevices.get(), in_data->effect_ref);
  OwnedGPUWorld canvas(gpuDevices.get(), in_data->effect_ref);
  void* outputData = nullptr;
  err = intermediate.Create(extra->input->device_index, *output, in_data->field);
  if (!err && WindowNeedsCanvas(*block, frames, count, *output)) {
    err = canvas.Create(extra->input->device_index, *output, in_data->field);
  }
  if (!err) err = gpuDevices->GetGPUWorldData(in_data->effect_ref, output, &outputData);
  if (!err) {
    const FrameLoop loop{steps,
                         gpuDevices.get(),
                         in_data->effect_ref,
                         {GetGPUType(framework), KernelListOf(extra->input->gpu_data), deviceInfo.devicePV,
                          deviceInfo.contextPV, deviceInfo.command_queuePV},
                         frames,
                         *output,
                         block,
                         {outputData, PitchOf(*output)},
                         {intermediate.data(), PitchOf(*intermediate.world())},
                         {canvas.data(), canvas.world() ? PitchOf(*canvas.world()) : 0}};
    for (int index = count - 1; index >= 0 && !err; --index) err = loop.RunPass(index, count - 1);
  }
  const PF_Err canvasDisposed = canvas.Dispose();
  const PF_Err intermediateDisposed = intermediate.Dispose();
  if (err) return err;
  return canvasDisposed ? canvasDisposed : intermediateDisposed;
}

PF_Err SmartRenderGPU(PF_InData* in_data, PF_OutData* out_data, int pixelFormat, PF_LayerDef** frames,
                      PF_LayerDef* output, PF_SmartRenderExtra* extra, KernelData* block) {
  static constexpr FrameLoopSteps kDeviceSteps{GPURender, PlaceFrame};
  return SmartRenderGPUWith(kDeviceSteps, in_data, out_data, pixelFormat, frames, output, extra, block);
}
