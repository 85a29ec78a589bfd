// PF GPU Device Suite: the devices the host offers and GPU worlds on them.
#include "host/ae/GpuSuites.h"
#include "host/ae/HostState.h"

namespace qvx::host {

namespace {
// Returns zero on a match, so callers use the result directly as a failure test.
PF_Err CheckRef(HostState& host, PF_ProgPtr effectRef) {
  return effectRef == host.EffectRef() ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err GetDeviceCount(PF_ProgPtr effectRef, A_u_long* count) {
  HostState& host = ActiveHost();
  // Has no fault hook; it rejects a null output or a foreign effect reference.
  if (!count || CheckRef(host, effectRef)) return PF_Err_BAD_CALLBACK_PARAM;
  *count = static_cast<A_u_long>(host.gpuDevices.Count());
  return PF_Err_NONE;
}

PF_Err GetDeviceInfo(PF_ProgPtr effectRef, A_u_long index, PF_GPUDeviceInfo* info) {
  HostState& host = ActiveHost();
  // The fault is checked before any argument, so it applies even to bad calls.
  if (const auto fault = host.faults.OnCall(HostCall::GetDeviceInfo)) return fault->code;
  if (!info || CheckRef(host, effectRef)) return PF_Err_BAD_CALLBACK_PARAM;
  const GpuDevice* device = host.gpuDevices.Device(index);
  if (!device) return PF_Err_BAD_CALLBACK_PARAM;
  *info = device->Info();
  return PF_Err_NONE;
}

PF_Err CreateGPUWorld(PF_ProgPtr effectRef, A_u_long index, A_long width, A_long height, PF_RationalScale pixelAspect,
                      PF_Field, PF_PixelFormat format, PF_Boolean clear, PF_EffectWorld** world) {
  HostState& host = ActiveHost();
  if (!world) return PF_Err_BAD_CALLBACK_PARAM;
  *world = nullptr;
  if (const auto fault = host.faults.OnCall(HostCall::CreateGPUWorld)) return fault->code;
  GpuDevice* device = host.gpuDevices.Device(index);
  // Zero width or height passes; only negative sizes, an unknown device index or a foreign effect
  // reference are refused.
  if (CheckRef(host, effectRef) || !device || width < 0 || height < 0) return PF_Err_BAD_CALLBACK_PARAM;
  // Only the 128-bit BGRA GPU format is accepted.
  if (format != PF_PixelFormat_GPU_BGRA128) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    *world = host.gpuWorlds.Create(*device, index, width, height, pixelAspect, clear != 0);
  } catch (const GpuError& error) {
    // A device failure reaches the plug-in as out of memory, with the device's message and the
    // call's name noted as the host's failure detail.
    NoteHostFailure(std::string(error.what()) + " (CreateGPUWorld)");
    return PF_Err_OUT_OF_MEMORY;
  }
  return PF_Err_NONE;
}

PF_Err DisposeGPUWorld(PF_ProgPtr effectRef, PF_EffectWorld* world) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::DisposeGPUWorld)) return fault->code;
  // A world that gpuWorlds refuses to dispose gives BAD_CALLBACK_PARAM.
  if (CheckRef(host, effectRef) || !host.gpuWorlds.Dispose(world)) return PF_Err_BAD_CALLBACK_PARAM;
  return PF_Err_NONE;
}

PF_Err GetGPUWorldData(PF_ProgPtr effectRef, PF_EffectWorld* world, void** pixels) {
  HostState& host = ActiveHost();
  if (!pixels) return PF_Err_BAD_CALLBACK_PARAM;
  *pixels = nullptr;
  if (const auto fault = host.faults.OnCall(HostCall::GetGPUWorldData)) return fault->code;
  const auto found = host.gpuWorlds.Find(world);
  if (CheckRef(host, effectRef) || !found) return PF_Err_BAD_CALLBACK_PARAM;
  *pixels = found->memory;
  return PF_Err_NONE;
}

PF_Err GetGPUWorldSize(PF_ProgPtr effectRef, PF_EffectWorld* world, size_t* bytes) {
  HostState& host = ActiveHost();
  // Has no fault hook, as does the device-index lookup below; each fails only on bad arguments or
  // an unknown world.
  const auto found = host.gpuWorlds.Find(world);
  if (!bytes || CheckRef(host, effectRef) || !found) return PF_Err_BAD_CALLBACK_PARAM;
  *bytes = found->bytes;
  return PF_Err_NONE;
}

PF_Err GetGPUWorldDeviceIndex(PF_ProgPtr effectRef, PF_EffectWorld* world, A_u_long* index) {
  HostState& host = ActiveHost();
  const auto found = host.gpuWorlds.Find(world);
  if (!index || CheckRef(host, effectRef) || !found) return PF_Err_BAD_CALLBACK_PARAM;
  *index = found->deviceIndex;
  return PF_Err_NONE;
}

// Positional: the order must match the fields of PF_GPUDeviceSuite1.
const PF_GPUDeviceSuite1 kGpuDeviceSuite{GetDeviceCount,  GetDeviceInfo,   CreateGPUWorld,
                                         DisposeGPUWorld, GetGPUWorldData, GetGPUWorldSize,
                                         GetGPUWorldDeviceIndex};
}  // namespace

const PF_GPUDeviceSuite1& GpuDeviceSuite() { return kGpuDeviceSuite; }

}  // namespace qvx::host
