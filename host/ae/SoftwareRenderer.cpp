// Software rendering as both hosts do it for an effect without GPU: PF_Cmd_RENDER with the input
// layer as parameter 0 and a host-made output world of its size, at the render's downsampling.
// The result is centred in the composition, as a sequence shows a clip of another size.
#include "host/ae/FrameRenderer.h"
#include "host/ae/WorldConversion.h"

namespace qvx::host {

namespace {
class SoftwareRenderer : public FrameRenderer {
 public:
  SoftwareRenderer(EffectHost& host, PixelDepth depth, const LayerPlacement& placement)
      : host_(host), depth_(depth), placement_(placement) {}

  PF_Err RenderFrame(const FrameClip& clip, int index, RgbaImage& result, FrameFailure* failure = nullptr) override {
    LayerSource layer(clip, placement_);
    const std::shared_ptr<const RgbaImage> picture = layer.TakeFrame(index);
    WorldRegistry& worlds = host_.State().worlds;
    PixelWorld input(worlds, picture->width, picture->height, depth_);
    PixelWorld output(worlds, picture->width, picture->height, depth_);
    CopyImageToWorld(*picture, input);
    const FrameRate rate = clip.Rate();
    const FrameTime time{index * rate.timeStep, rate.timeStep, static_cast<A_u_long>(rate.timeScale)};
    const PF_RationalScale downsample{1, static_cast<A_u_long>(layer.DownsampleFactor())};
    const PF_Err err =
        host_.Render(input, output, CommandContext{time, clip.Width(), clip.Height(), downsample, downsample});
    if (!err) {
      const PixelRect comp = layer.OutputRect();
      result = Placed(CopyWorldToImage(output), comp.right, comp.bottom, (comp.right - picture->width) / 2,
                      (comp.bottom - picture->height) / 2);
    }
    if (err && failure) *failure = FrameFailure{PF_Cmd_RENDER, TakeHostFailure().value_or(""), {}};
    return err;
  }

  std::string DeviceName() const override {
    return "software (CPU, " + std::to_string(BitsOf(depth_)) + "-bit ARGB)";
  }

 private:
  EffectHost& host_;
  PixelDepth depth_;
  LayerPlacement placement_;
};
}  // namespace

std::unique_ptr<FrameRenderer> MakeSoftwareRenderer(EffectHost& host, PixelDepth depth, const LayerPlacement& placement) {
  return std::make_unique<SoftwareRenderer>(host, depth, placement);
}

}  // namespace qvx::host
