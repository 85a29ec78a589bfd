#include "host/premiere/PremiereRenderer.h"

#include <atomic>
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
    const auto start = std::chrono::steady_clock::now();
    prSuiteError err = suiteError_NoError;
    try {
      err = premiere::RenderClipFrame(host_, source, index, format_, picture);
    } catch (const GpuError& error) {
      if (failure) failure->hostDetail = error.what();
      err = suiteError_Fail;
    }
    effectNanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    if (!err) result = premiere::ImageOf(picture);
    return err;
  }

  std::string DeviceName() const override {
    return device_.Name() + (format_ == premiere::kGpuFloatFormat ? " (32-bit float frames)" : " (half float frames)");
  }
  std::chrono::steady_clock::duration EffectTime() const override {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(effectNanoseconds_.load()));
  }

 private:
  GpuDevice& device_;
  PremiereGpuHost host_;
  PrPixelFormat format_;
  std::atomic<std::chrono::nanoseconds::rep> effectNanoseconds_{0};  // renders may run on several threads
};
}  // namespace

std::unique_ptr<FrameRenderer> MakePremiereGpuRenderer(EffectHost& effect, GpuDevice& device, bool half) {
  return std::make_unique<PremiereGpuRenderer>(effect, device, half);
}

}  // namespace qvx::host
