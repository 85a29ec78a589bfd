/*
 * Supplies the parameterised Premiere GPU fixture and its helpers. A global gtest environment
 * opens one OpenCL and one Metal device before the first test. Each SetUp loads the case's
 * plug-in, runs global and parameter set-up, and builds the Premiere GPU host on the case's
 * device. Tests call StartFilter before rendering and compare pictures with MaxDifference.
 */
#include "PremiereTestSupport.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "host/cli/RenderProgress.h"

namespace qvx::host::test {

namespace {
// One device per framework for the whole run, opened before any test moves HOME: PoCL keeps its
// kernel cache under the HOME it first saw, which a test's temporary HOME would take away.
class SharedDevices : public testing::Environment {
 public:
  void SetUp() override {
    openCl = OpenOpenClDevice();
    metal = OpenMetalDevice();
  }
  void TearDown() override {
    openCl.reset();
    metal.reset();
  }
  static inline std::unique_ptr<GpuDevice> openCl;
  static inline std::unique_ptr<GpuDevice> metal;
};
// Registered during static initialisation so the devices exist before the first test; gtest takes
// ownership of the environment.
[[maybe_unused]] testing::Environment* const kSharedDevices = testing::AddGlobalTestEnvironment(new SharedDevices);
}  // namespace

const std::vector<PremiereCase>& PremiereCases() {
  static const std::vector<PremiereCase> kCases = {{"win_opencl", QVX_WIN_PLUGIN_PATH, false, GpuChoice::OpenCL},
                                                   {"mac_metal", QVX_MAC_PLUGIN_PATH, true, GpuChoice::Metal}};
  return kCases;
}

std::string PremiereCaseName(const testing::TestParamInfo<PremiereCase>& info) { return info.param.name; }

premiere::FloatPicture TestPicture(int width, int height, int squareX) {
  premiere::FloatPicture picture(width, height);
  // The square's side is a third of the shorter edge, at least 2: 64x48 gives 16, covering rows 16
  // to 31.
  const int side = std::max(2, std::min(width, height) / 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* bgra = picture.At(x, y);
      const bool inSquare = x >= squareX && x < squareX + side && y >= height / 3 && y < height / 3 + side;
      bgra[0] = inSquare ? 0.9f : 0.2f + 0.3f * static_cast<float>(y) / static_cast<float>(height);
      bgra[1] = inSquare ? 0.8f : 0.1f + 0.4f * static_cast<float>(x) / static_cast<float>(width);
      // Index 2 of BGRA is red, so column 0 is fully red on every row.
      bgra[2] = x == 0 ? 1.0f : (inSquare ? 0.7f : 0.15f);
      bgra[3] = 1.0f;
    }
  }
  return picture;
}

premiere::PremiereClip StillClip(const premiere::FloatPicture& picture, int renderWidth, int renderHeight, int count) {
  // The lambda holds its own copy of the picture, so the clip does not depend on the caller's.
  return {count, renderWidth, renderHeight, 24, 1, [picture](int) { return picture; }};
}

premiere::PremiereClip MovingClip(int width, int height, int count) {
  // The square starts at x 2 and moves 2 pixels per frame, so frame 5 puts it at 12.
  return {count, width, height, 24, 1, [width, height](int frame) { return TestPicture(width, height, 2 + frame * 2); }};
}

float MaxDifference(const premiere::FloatPicture& a, const premiere::FloatPicture& b) {
  // Infinity on a size mismatch makes any tolerance comparison fail.
  if (a.width != b.width || a.height != b.height) return INFINITY;
  float largest = 0.0f;
  for (size_t i = 0; i < a.bgra.size(); ++i) largest = std::max(largest, std::fabs(a.bgra[i] - b.bgra[i]));
  return largest;
}

void PremiereGpuTest::SetUp() {
  env_ = std::make_unique<TemporaryEnvironment>();
  plugin_ = std::make_unique<PluginLibrary>(GetParam().pluginPath);
  effect_ = std::make_unique<EffectHost>(*plugin_, HostApp::Premiere);
  // A failing ASSERT returns early and leaves the later members null, which TearDown allows for.
  ASSERT_EQ(effect_->GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(effect_->ParamsSetup(), PF_Err_NONE);
  device_ = GetParam().gpu == GpuChoice::Metal ? SharedDevices::metal.get() : SharedDevices::openCl.get();
  ASSERT_NE(device_, nullptr);
  premiere_ = std::make_unique<premiere::PremiereGpuHost>(*plugin_, *effect_, *device_);
}

void PremiereGpuTest::TearDown() {
  // The GPU host goes first because it was built on the plug-in and effect; global set-down runs
  // only if global set-up left data.
  premiere_.reset();
  if (effect_ && effect_->GlobalData()) effect_->GlobalSetdown();
}

void PremiereGpuTest::StartFilter() {
  ASSERT_EQ(premiere_->Startup(), suiteError_NoError);
  ASSERT_EQ(premiere_->CreateInstance(), suiteError_NoError);
  ASSERT_TRUE(premiere_->HasInstance());
}

void PremiereGpuTest::SetControl(const std::string& name, double value) {
  PF_ParamDef& def = effect_->State().parameters.At(IndexOf(*effect_, name)).def;
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = value; break;
    // Angles are 16.16 fixed point: 45.5 becomes 2981888.
    case PF_Param_ANGLE: def.u.ad.value = static_cast<PF_Fixed>(std::lround(value * 65536.0)); break;
    case PF_Param_POPUP: def.u.pd.value = static_cast<PF_ParamValue>(value); break;
    case PF_Param_CHECKBOX: def.u.bd.value = value != 0.0 ? 1 : 0; break;
    // FAIL returns from this void method and marks the test failed.
    default: FAIL() << name << " is not a value control";
  }
}

premiere::FloatPicture PremiereGpuTest::RenderOrFail(const premiere::PremiereClip& clip, int index,
                                                     PrPixelFormat format) {
  premiere::FloatPicture result;
  const premiere::FilterRender render = premiere::RenderClipFrame(*premiere_, clip, index, format, result);
  // EXPECT rather than ASSERT, so the picture is returned even when the render fails.
  EXPECT_EQ(render.returned, suiteError_NoError);
  EXPECT_TRUE(render.output);
  return result;
}

std::optional<std::string> PremiereGpuTest::RenderThroughPipeline(FrameRenderer& renderer, const FrameClip& clip,
                                                                 FrameRange range, int threads) {
  // Each call takes the next numbered folder (out1, out2 and so on), so renders never share
  // output.
  const std::string out = (env_->Root() / ("out" + std::to_string(++renders_))).string();
  std::filesystem::create_directories(out);
  std::ostringstream messages;
  MessageRelay relay(*effect_, messages);
  return RenderFrames(FrameJob{renderer, clip, range, out, threads}, relay, messages).failure;
}

}  // namespace qvx::host::test
