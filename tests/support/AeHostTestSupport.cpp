/*
 * Test fixtures for the After Effects host: an EffectRig owns a plug-in, its host and the device
 * indices it registered. Set-up runs in its constructor, and set-down, devices first, runs in its
 * destructor. Free helpers open devices, render frames in turn, make a one-picture clip and
 * compare pixels.
 */
#include "AeHostTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "host/cli/ControlEditing.h"

namespace qvx::host::test {

std::unique_ptr<GpuDevice> OpenDevice(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::OpenCL: return OpenOpenClDevice();
    case DeviceKind::Metal: return OpenMetalDevice();
    case DeviceKind::Cuda: return OpenCudaDevice();
  }
  return nullptr;
}

const char* PluginFor(DeviceKind kind) { return kind == DeviceKind::Metal ? QVX_MAC_PLUGIN_PATH : QVX_WIN_PLUGIN_PATH; }

// env_ is declared first, so the temporary HOME and TMPDIR are in place before the library loads
// and the host is made.
EffectRig::EffectRig(const char* pluginPath)
    : mac_(std::string(pluginPath) == QVX_MAC_PLUGIN_PATH), plugin_(pluginPath) {
  host_ = std::make_unique<EffectHost>(plugin_, HostApp::AfterEffects);
  EXPECT_EQ(host_->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(host_->ParamsSetup(), PF_Err_NONE);
}

EffectRig::~EffectRig() {
  // AddDevice records an index even when set-up later fails, so set-down is called only where
  // GpuData is non-null for that index.
  for (A_u_long index : setUp_) {
    if (State().gpuDevices.GpuData(index)) { EXPECT_EQ(host_->GpuDeviceSetdown(index), PF_Err_NONE); }
  }
  EXPECT_EQ(host_->GlobalSetdown(), PF_Err_NONE);
  host_.reset();
}

A_u_long EffectRig::AddDevice(std::unique_ptr<GpuDevice> device) {
  const A_u_long index = State().gpuDevices.Add(std::move(device));
  setUp_.push_back(index);
  return index;
}

A_u_long EffectRig::SetUpDevice(DeviceKind kind) {
  // This uses EXPECT, not ASSERT: after a failed set-up the index is still returned and the test
  // goes on.
  const A_u_long index = AddDevice(OpenDevice(kind));
  EXPECT_EQ(host_->GpuDeviceSetup(index), PF_Err_NONE);
  return index;
}

void EffectRig::SetControl(const std::string& assignment) { qvx::host::SetControl(State().parameters, assignment); }

std::vector<std::string> EffectRig::Log() const { return LogLines(env_, mac_); }

std::vector<RgbaImage> RenderEach(SmartRenderer& renderer, const FrameClip& clip, const std::vector<int>& frames) {
  std::vector<RgbaImage> results;
  // Every frame is rendered even after a failure, and a failed frame still adds its result, so
  // results line up one-to-one with frames.
  for (int frame : frames) {
    RgbaImage result;
    FrameFailure failure;
    const PF_Err err = renderer.RenderFrame(clip, frame, result, &failure);
    EXPECT_EQ(err, PF_Err_NONE) << "frame " << frame << ": " << failure.hostDetail;
    results.push_back(std::move(result));
  }
  return results;
}

namespace {
class StillClip : public FrameClip {
 public:
  StillClip(RgbaImage picture, int count) : picture_(std::move(picture)), count_(count) {}
  int FrameCount() const override { return count_; }
  int Width() const override { return picture_.width; }
  int Height() const override { return picture_.height; }
  FrameRate Rate() const override { return {}; }
  // Any index, in range or not, returns a copy of the same picture.
  RgbaImage Frame(int) const override { return picture_; }
  std::string Describe() const override { return "still"; }

 private:
  RgbaImage picture_;
  int count_;
};
}  // namespace

std::unique_ptr<FrameClip> MakeStillClip(RgbaImage picture, int frameCount) {
  return std::make_unique<StillClip>(std::move(picture), frameCount);
}

int MaxChannelDifference(const uint8_t* a, const uint8_t* b) {
  int largest = 0;
  // Compares the four bytes of one RGBA pixel; e.g. {10,200,0,255} against {12,190,0,255} gives
  // 10.
  for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
  return largest;
}

double DifferingFraction(const RgbaImage& a, const RgbaImage& b, int tolerance) {
  // Mismatched or empty sizes give 1.0. E.g. 2×2 pictures with one pixel off by 5: tolerance 4
  // gives 0.25, tolerance 5 gives 0.
  if (a.width != b.width || a.height != b.height || a.width * a.height == 0) return 1.0;
  long differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) differing += MaxChannelDifference(a.At(x, y), b.At(x, y)) > tolerance;
  }
  return double(differing) / (double(a.width) * a.height);
}

}  // namespace qvx::host::test
