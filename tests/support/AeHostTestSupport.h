// Shared pieces of the After Effects host tests: an effect set up on a GPU device of the host's,
// small clips, and picture comparisons.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "host/ae/SmartRenderer.h"

namespace qvx::host::test {

enum class DeviceKind { OpenCL, Metal, Cuda };
inline void PrintTo(DeviceKind kind, std::ostream* out) {
  *out << (kind == DeviceKind::OpenCL ? "OpenCL" : kind == DeviceKind::Metal ? "Metal" : "CUDA");
}
std::unique_ptr<GpuDevice> OpenDevice(DeviceKind kind);
const char* PluginFor(DeviceKind kind);  // the build that serves the framework

// A plug-in in a temporary environment with global and parameter set-up done; optionally a GPU
// device of the host's. Sets down what it set up.
class EffectRig {
 public:
  explicit EffectRig(const char* pluginPath);
  ~EffectRig();
  EffectRig(const EffectRig&) = delete;
  EffectRig& operator=(const EffectRig&) = delete;

  EffectHost& Host() { return *host_; }
  HostState& State() { return host_->State(); }
  // Adds the device to the host's table; returns its index.
  A_u_long AddDevice(std::unique_ptr<GpuDevice> device);
  // Adds and sets up the device, expecting success.
  A_u_long SetUpDevice(DeviceKind kind);
  void SetControl(const std::string& assignment);

  std::vector<std::string> Log() const;

 private:
  TemporaryEnvironment env_;
  bool mac_;
  PluginLibrary plugin_;
  std::unique_ptr<EffectHost> host_;
  std::vector<A_u_long> setUp_;
};

// Renders `frames` of `clip` one after another; fails the test on the first error.
std::vector<RgbaImage> RenderEach(SmartRenderer& renderer, const FrameClip& clip, const std::vector<int>& frames);

// The same picture in every frame.
std::unique_ptr<FrameClip> MakeStillClip(RgbaImage picture, int frameCount);

// Largest difference of any channel between two pictures of one size.
int MaxChannelDifference(const uint8_t* a, const uint8_t* b);
// Fraction of pixels whose channels differ by more than `tolerance`.
double DifferingFraction(const RgbaImage& a, const RgbaImage& b, int tolerance);

}  // namespace qvx::host::test
