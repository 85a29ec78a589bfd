// The same clip and settings through both hosts: Premiere Pro's GPU filter and After Effects' GPU
// smart render on the same framework agree, for a whole-number "Frames offset" and frames that fill
// the render. Both results are read back as 8-bit pictures, where a difference within the kernels'
// tolerance (2e-5) shows at most as one step at a rounding boundary.
#include <cstdlib>

#include "PremiereTestSupport.h"
#include "host/ae/SmartRenderer.h"

namespace qvx::host::test {
namespace {

class PremiereEndToEndTest : public PremiereGpuTest {
 protected:
  // The same control values on any host.
  static void Configure(EffectHost& host, const std::vector<std::pair<std::string, double>>& values) {
    for (const auto& [name, value] : values) {
      PF_ParamDef& def = host.State().parameters.At(IndexOf(host, name)).def;
      if (def.param_type == PF_Param_FLOAT_SLIDER) def.u.fs_d.value = value;
      if (def.param_type == PF_Param_ANGLE) def.u.ad.value = static_cast<PF_Fixed>(value * 65536.0);
      if (def.param_type == PF_Param_POPUP) def.u.pd.value = static_cast<PF_ParamValue>(value);
      if (def.param_type == PF_Param_CHECKBOX) def.u.bd.value = value != 0.0 ? 1 : 0;
    }
  }

  RgbaImage AfterEffectsResult(const FrameClip& clip, int index,
                               const std::vector<std::pair<std::string, double>>& values) {
    EffectHost ae(*plugin_, HostApp::AfterEffects);
    EXPECT_EQ(ae.GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(ae.ParamsSetup(), PF_Err_NONE);
    Configure(ae, values);
    const A_u_long device =
        ae.State().gpuDevices.Add(GetParam().gpu == GpuChoice::Metal ? OpenMetalDevice() : OpenOpenClDevice());
    EXPECT_EQ(ae.GpuDeviceSetup(device), PF_Err_NONE);
    RgbaImage result;
    {
      SmartRenderer renderer(ae, clip, SmartRenderSettings{device, PixelDepth::Float, {}});
      EXPECT_EQ(renderer.RenderFrame(clip, index, result), PF_Err_NONE);
    }
    EXPECT_EQ(ae.GpuDeviceSetdown(device), PF_Err_NONE);
    EXPECT_EQ(ae.GlobalSetdown(), PF_Err_NONE);
    return result;
  }
};

TEST_P(PremiereEndToEndTest, PremiereMatchesAfterEffectsOnTheSameClip) {
  StartFilter();
  const auto clip = MakeSyntheticClip(96, 54, 16);
  const FrameRate rate = clip->Rate();
  const premiere::PremiereClip source{clip->FrameCount(), clip->Width(), clip->Height(), rate.timeScale, rate.timeStep,
                                      [&clip](int frame) { return premiere::PictureOf(clip->Frame(frame)); }};
  const std::vector<std::vector<std::pair<std::string, double>>> settings = {
      {{"Frames", 5}, {"Frames offset", 1}},
      {{"Frames", 4}, {"Frames offset", 2}, {"Motion Angle", 30}, {"Trails", 70}},
      {{"Frames", 3}, {"Frames offset", -1}, {"Debug Display", 3}, {"Premultiply", 0}},
  };
  // Each case starts from the defaults, as the After Effects side's fresh host does.
  ParameterStore& controls = Effect().State().parameters;
  const std::vector<PF_ParamDef> defaults = controls.Snapshot();
  for (const auto& values : settings) {
    for (size_t i = 0; i < defaults.size(); ++i) controls.At(i).def = defaults[i];
    Configure(Effect(), values);
    premiere::FloatPicture picture;
    ASSERT_TRUE(premiere::RenderClipFrame(Host(), source, 10, premiere::kGpuFloatFormat, picture).Succeeded());
    const RgbaImage premiereResult = premiere::ImageOf(picture);
    const RgbaImage aeResult = AfterEffectsResult(*clip, 10, values);
    ASSERT_EQ(aeResult.pixels.size(), premiereResult.pixels.size());
    int largest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < aeResult.pixels.size(); ++i) {
      const int difference = std::abs(aeResult.pixels[i] - premiereResult.pixels[i]);
      largest = std::max(largest, difference);
      differing += difference != 0;
    }
    EXPECT_LE(largest, 1);
    EXPECT_LT(differing, aeResult.pixels.size() / 100);
    EXPECT_NE(premiereResult.pixels, clip->Frame(10).pixels);  // the effect changed the frame
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, PremiereEndToEndTest, testing::ValuesIn(PremiereCases()), PremiereCaseName);

}  // namespace
}  // namespace qvx::host::test
