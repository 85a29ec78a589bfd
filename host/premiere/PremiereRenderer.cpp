#include "host/premiere/PremiereRenderer.h"

#include <sstream>

#include "host/premiere/PremiereClipRender.h"

namespace qvx::host {

namespace {
using premiere::PremiereGpuHost;

std::string Hex(prSuiteError code) {
  std::ostringstream text;
  text << "0x" << std::hex << static_cast<uint32_t>(code);
  return text.str();
}

class PremiereGpuRenderer : public FrameRenderer {
 public:
  PremiereGpuRenderer(EffectHost& effect, GpuDevice& device, bool half)
      : device_(device),
        host_(effect.Plugin(), effect, device),
        format_(half ? premiere::kGpuHalfFormat : premiere::kGpuFloatFormat) {
    if (const prSuiteError err = host_.Startup()) throw PremiereFilterError("GPU filter start-up failed: " + Hex(err));
    if (const prSuiteError err = host_.CreateInstance()) {
      throw PremiereFilterError("GPU filter instance could not be created on " + device_.Name() + ": " + Hex(err));
    }
  }

  PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result, FrameFailure* failure) override {
    const FrameRate rate = clip.Rate();
    const premiere::PremiereClip source{clip.FrameCount(), clip.Width(), clip.Height(), rate.timeScale, rate.timeStep,
                                        [&clip](int frame) { return premiere::PictureOf(clip.Frame(frame)); }};
    premiere::FloatPicture picture;
    prSuiteError err = suiteError_NoError;
    try {
      err = premiere::RenderClipFrame(host_, source, index, format_, picture);
    } catch (const GpuError& error) {
      if (failure) failure->hostDetail = error.what();
      err = suiteError_Fail;
    }
    if (!err) result = premiere::ImageOf(picture);
    return err;
  }

  std::string DeviceName() const override {
    return device_.Name() + (format_ == premiere::kGpuFloatFormat ? " (32-bit float frames)" : " (half float frames)");
  }

 private:
  GpuDevice& device_;
  PremiereGpuHost host_;
  PrPixelFormat format_;
};
}  // namespace

std::unique_ptr<FrameRenderer> MakePremiereGpuRenderer(EffectHost& effect, GpuDevice& device, bool half) {
  return std::make_unique<PremiereGpuRenderer>(effect, device, half);
}

}  // namespace qvx::host
