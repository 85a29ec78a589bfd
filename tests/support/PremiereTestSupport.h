// The Premiere Pro GPU filter under test: a plug-in build with global and parameter set-up done
// through EffectMain ('PrMr'), a GPU device of that build's framework and the Premiere GPU host.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "host/ae/FrameRenderer.h"
#include "host/premiere/PremiereClipRender.h"

namespace qvx::host::test {

// The codes the filter answers with, as the filter's interface states them (not our SDK stand-in's names).
inline constexpr prSuiteError kPremiereFailure = static_cast<prSuiteError>(0x80000000u);
inline constexpr prSuiteError kPremiereIndexBeyondCount = static_cast<prSuiteError>(0x80000001u);
inline constexpr prSuiteError kPremiereNotImplemented = static_cast<prSuiteError>(0x80000004u);

struct PremiereCase {
  const char* name;
  const char* pluginPath;
  bool mac;
  GpuChoice gpu;
};
inline void PrintTo(const PremiereCase& c, std::ostream* out) { *out << c.name; }
const std::vector<PremiereCase>& PremiereCases();  // win on OpenCL, mac on Metal
std::string PremiereCaseName(const testing::TestParamInfo<PremiereCase>& info);

// A picture with a gradient, a bright square and a red first column; alpha 1.
premiere::FloatPicture TestPicture(int width, int height, int squareX = 0);
// A clip of `count` copies of `picture` (or of pictures made per frame) at 24 frames per second.
premiere::PremiereClip StillClip(const premiere::FloatPicture& picture, int renderWidth, int renderHeight,
                                 int count = 12);
premiere::PremiereClip MovingClip(int width, int height, int count = 12);

float MaxDifference(const premiere::FloatPicture& a, const premiere::FloatPicture& b);

class PremiereGpuTest : public testing::TestWithParam<PremiereCase> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Start-up and an instance on the device, both expected to succeed.
  void StartFilter();
  void SetControl(const std::string& name, double value);
  premiere::PremiereGpuHost& Host() { return *premiere_; }
  EffectHost& Effect() { return *effect_; }
  std::vector<std::string> Log() const { return LogLines(*env_, GetParam().mac); }
  size_t LogCount(const std::string& text) const { return CountLinesContaining(Log(), text); }
  // Renders frame `index`; expects success.
  premiere::FloatPicture RenderOrFail(const premiere::PremiereClip& clip, int index,
                                      PrPixelFormat format = premiere::kGpuFloatFormat);
  // `range` of `clip` through `renderer` as quorvex-host renders it, into a folder of the test's;
  // the render's failure as it reports it, if any.
  std::optional<std::string> RenderThroughPipeline(FrameRenderer& renderer, const FrameClip& clip, FrameRange range,
                                                   int threads);

  std::unique_ptr<TemporaryEnvironment> env_;
  std::unique_ptr<PluginLibrary> plugin_;
  std::unique_ptr<EffectHost> effect_;
  GpuDevice* device_ = nullptr;  // shared by the whole run
  std::unique_ptr<premiere::PremiereGpuHost> premiere_;
  int renders_ = 0;  // through the pipeline, each into a folder of its own
};

}  // namespace qvx::host::test
