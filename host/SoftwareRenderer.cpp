// Software rendering as both hosts do it for an effect without GPU: PF_Cmd_RENDER with the input
// layer as parameter 0 and a host-made output world.
#include "host/FrameConversion.h"
#include "host/FrameRenderer.h"

namespace qvx::host {

namespace {
class SoftwareRenderer : public FrameRenderer {
 public:
  SoftwareRenderer(EffectHost& host, PixelDepth depth) : host_(host), depth_(depth) {}

  PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result, FrameFailure* failure = nullptr) override {
    const RgbaImage picture = clip.Frame(index);
    WorldRegistry& worlds = host_.State().worlds;
    PixelWorld input(worlds, picture.width, picture.height, depth_);
    PixelWorld output(worlds, picture.width, picture.height, depth_);
    CopyImageToWorld(picture, input);
    const FrameRate rate = clip.Rate();
    const FrameTime time{index * rate.timeStep, rate.timeStep, static_cast<A_u_long>(rate.timeScale)};
    const PF_Err err = host_.Render(input, output, time);
    if (!err) result = CopyWorldToImage(output);
    if (err && failure) *failure = FrameFailure{PF_Cmd_RENDER, TakeHostFailure().value_or("")};
    return err;
  }

  std::string DeviceName() const override {
    return "software (CPU, " + std::to_string(BitsOf(depth_)) + "-bit ARGB)";
  }

 private:
  EffectHost& host_;
  PixelDepth depth_;
};
}  // namespace

std::unique_ptr<FrameRenderer> MakeSoftwareRenderer(EffectHost& host, PixelDepth depth) {
  return std::make_unique<SoftwareRenderer>(host, depth);
}

}  // namespace qvx::host
