// One way of rendering frames through the effect: the software renderer sends PF_Cmd_RENDER, the
// smart renderer (SmartRenderer.h) the smart pre-render and smart render commands. Renderers may
// be called from several threads at once.
#pragma once
#include <memory>
#include <new>
#include <string>

#include "host/ae/EffectHost.h"
#include "host/gpu/GpuDevice.h"
#include "host/pipeline/FrameClip.h"
#include "host/pipeline/LayerSource.h"

namespace qvx::host {

enum class GpuChoice { Software, OpenCL, Metal, Cuda };

// Which command of a frame failed and, when the host's own machinery failed under it, why.
struct FrameFailure {
  PF_Cmd cmd = PF_Cmd_RENDER;
  std::string hostDetail;
  // Premiere Pro's GPU filter gets no commands: the entry point that failed, in place of `cmd`.
  std::string filterCall;
  // Set when no code of the effect's is the failure (the host's own step failed, or a call answered
  // success without its result): where it happened, with `hostDetail` saying what.
  std::string hostStep = {};
};

// The host's own step `step` (its name, e.g. "reading back the output of PF_Cmd_SMART_RENDER_GPU")
// failed for `what`: no code of the effect's is the cause, so the report names none. Returns a
// failure code for the frame.
inline PF_Err HostStepFailed(FrameFailure* failure, PF_Cmd cmd, const std::string& step, const std::string& what) {
  if (failure) *failure = FrameFailure{cmd, what, {}, step};
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// Runs one of the host's own steps around the effect's calls (uploading frames, reading the output
// back); false, with the failure told, when the device or the host's memory failed it.
template <typename Body>
bool RunHostStep(FrameFailure* failure, PF_Cmd cmd, const std::string& step, Body body) {
  std::string what;
  try {
    body();
    return true;
  } catch (const GpuError& error) {
    what = error.what();
  } catch (const std::bad_alloc&) {
    what = kHostOutOfMemory;
  }
  HostStepFailed(failure, cmd, step, what);
  return false;
}

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // Renders frame `index` of `clip` into `result`; returns the effect's error code.
  virtual PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result,
                             FrameFailure* failure = nullptr) = 0;
  virtual std::string DeviceName() const = 0;
};

// The placement's origin is not used: the frame is centred in the composition.
std::unique_ptr<FrameRenderer> MakeSoftwareRenderer(EffectHost& host, PixelDepth depth,
                                                    const LayerPlacement& placement = {});

}  // namespace qvx::host
