// World suite (new worlds, pixel format of a world) and Premiere's pixel-format suite.
#include <algorithm>

#include "host/ae/HostState.h"
#include "host/ae/HostSuites.h"

namespace qvx::host {

namespace {
PF_Err NewWorld(PF_ProgPtr effectRef, A_long width, A_long height, PF_Boolean,
                PF_PixelFormat format, PF_EffectWorld* world) {
  HostState& host = ActiveHost();
  // A fault set for this call returns its code before any argument is checked.
  if (const auto fault = host.faults.OnCall(HostCall::NewWorld)) return fault->code;
  // Zero sizes pass; a negative size, a null world or another effect's reference is rejected.
  if (!world || effectRef != host.EffectRef() || width < 0 || height < 0) return PF_Err_BAD_CALLBACK_PARAM;
  PixelDepth depth = PixelDepth::Eight;
  // Only ARGB32, ARGB64 and ARGB128 are accepted; ARGB32 keeps the 8-bit default.
  if (format == PF_PixelFormat_ARGB64) depth = PixelDepth::Sixteen;
  else if (format == PF_PixelFormat_ARGB128) depth = PixelDepth::Float;
  else if (format != PF_PixelFormat_ARGB32) return PF_Err_BAD_CALLBACK_PARAM;
  auto made = std::make_unique<PixelWorld>(host.worlds, width, height, depth);
  *world = made->Layer();
  std::lock_guard lock(host.pluginWorldsMutex);
  // The host keeps the world alive, keyed by its data pointer; the effect holds only a copy of the
  // layer struct.
  host.pluginWorlds[made->Layer().data] = std::move(made);
  return PF_Err_NONE;
}

PF_Err DisposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
  HostState& host = ActiveHost();
  std::lock_guard lock(host.pluginWorldsMutex);
  // Only worlds made by NewWorld can be disposed; an unknown or already disposed world gives
  // PF_Err_BAD_CALLBACK_PARAM. No fault is checked here.
  if (!world || host.pluginWorlds.erase(world->data) == 0) return PF_Err_BAD_CALLBACK_PARAM;
  *world = PF_EffectWorld{};
  return PF_Err_NONE;
}

PF_Err WorldPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::WorldGetPixelFormat)) return fault->code;
  if (!world || !format) return PF_Err_BAD_CALLBACK_PARAM;
  // GPU worlds are looked up first and always report GPU_BGRA128, so they never reach the
  // host-memory depth lookup.
  if (host.gpuWorlds.Contains(world)) {
    *format = PF_PixelFormat_GPU_BGRA128;
    return PF_Err_NONE;
  }
  // Any other world must be one the host's registry knows the depth of.
  const auto depth = host.worlds.DepthOf(world->data);
  if (!depth) return PF_Err_BAD_CALLBACK_PARAM;
  *format = AfterEffectsFormat(*depth);
  return PF_Err_NONE;
}

PF_Err AddSupportedPixelFormat(PF_ProgPtr effectRef, PrPixelFormat format) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::AddSupportedPixelFormat)) return fault->code;
  if (effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  auto& formats = host.supportedPixelFormats;
  // A format already in the list is ignored, so the list keeps the order formats were first added
  // in.
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
  return PF_Err_NONE;
}

PF_Err ClearSupportedPixelFormats(PF_ProgPtr effectRef) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::ClearSupportedPixelFormats)) return fault->code;
  if (effectRef != host.EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  host.supportedPixelFormats.clear();
  return PF_Err_NONE;
}

PF_Err PremierePixelFormat(PF_EffectWorld* world, PrPixelFormat* format) {
  HostState& host = ActiveHost();
  if (const auto fault = host.faults.OnCall(HostCall::PremiereGetPixelFormat)) return fault->code;
  if (!world || !format) return PF_Err_BAD_CALLBACK_PARAM;
  // Uses the same registry depth as WorldPixelFormat, mapped to Premiere's format.
  const auto depth = host.worlds.DepthOf(world->data);
  if (!depth) return PF_Err_BAD_CALLBACK_PARAM;
  *format = PremiereFormat(*depth);
  return PF_Err_NONE;
}

const PF_WorldSuite2 kWorldSuite{NewWorld, DisposeWorld, WorldPixelFormat};
const PF_PixelFormatSuite1 kPixelFormatSuite{AddSupportedPixelFormat, ClearSupportedPixelFormats,
                                             PremierePixelFormat};
}  // namespace

const PF_WorldSuite2& WorldSuite() { return kWorldSuite; }
const PF_PixelFormatSuite1& PixelFormatSuite() { return kPixelFormatSuite; }

}  // namespace qvx::host
