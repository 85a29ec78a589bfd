// After Effects GPU handlers. The shared GPU functions answer with the host's internal-structure error.
#define QVX_GPU_FAIL_CODE PF_Err_INTERNAL_STRUCT_DAMAGED
#include "gpu/Quorvex_AeGPU.h"

#include "AEFX_SuiteHelper.h"
#include "AE_EffectSuites.h"
#include "gpu/Quorvex_AePrGPU_Functions.h"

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
