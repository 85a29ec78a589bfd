// quorvex-host render --host premiere on a GPU: frames through the plug-in's GPU filter.
#pragma once
#include <memory>
#include <stdexcept>

#include "host/FrameRenderer.h"
#include "host/PluginLibrary.h"

namespace qvx::host {

// The filter could not be started or instantiated on the device; the text says why.
class PremiereFilterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// After global and parameter set-up of `effect`. `half` renders in 16-bit float frames. Throws
// GpuError when the device cannot be opened, PremiereFilterError when the filter fails to start.
std::unique_ptr<FrameRenderer> MakePremiereGpuRenderer(const PluginLibrary& plugin, EffectHost& effect, GpuChoice gpu,
                                                       bool half);

}  // namespace qvx::host
