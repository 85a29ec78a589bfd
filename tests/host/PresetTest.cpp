// Presets through PF_Cmd_USER_CHANGED_PARAM: the host keeps what the effect flags as changed.
#include <algorithm>
#include <map>

#include "HostTestSupport.h"
#include "host/CliArguments.h"
#include "host/ControlEditing.h"

namespace qvx::host::test {
namespace {

// Runs every test once for each build given at instantiation.
class PresetTest : public PluginTest {};

// Values as the host holds them after a preset: sliders as numbers, angles as 16.16 fixed point.
struct PresetCase {
  // The preset's name, which is also used to label failures.
  const char* preset;
  // The popup item that selects the preset.
  A_long item;
  // Only the listed controls are checked, so kFine states just the values that matter to it.
  std::map<std::string, double> sliders;
  std::map<std::string, PF_Fixed> angles;
};

// 2949120 is 45 in 16.16 fixed point, that is 45 × 65536, so each preset here sets the angle to 45
// degrees.
const PresetCase kDefault{"Default", 3,
                          {{"Frames", 10}, {"Frames offset", 1}, {"Min Velocity", 1}, {"Max Velocity", 50},
                           {"Velocity Threshold", 15}, {"Displace Threshold", 100}, {"Motion Size", 10},
                           {"Chromatic", 50}, {"Amount", 80}, {"Trails", 20}, {"Displacement", 10}},
                          {{"Motion Angle", 2949120}, {"Chromatic Offset", 0}}};
const PresetCase kSlowMotion{"Slow Motion", 7,
                             {{"Frames", 12}, {"Frames offset", -12}, {"Min Velocity", 1}, {"Max Velocity", 35},
                              {"Velocity Threshold", 15}, {"Displace Threshold", 100}, {"Motion Size", 10},
                              {"Chromatic", 50}, {"Amount", 500}, {"Trails", 500}, {"Displacement", 50}},
                             {{"Motion Angle", 2949120}, {"Chromatic Offset", 0}}};
const PresetCase kFine{"Fine", 4,
                       {{"Frames", 12}, {"Max Velocity", 0}, {"Motion Size", 6}, {"Trails", 1.5}},
                       {{"Motion Angle", 2949120}}};

// Writes the popup value straight into the parameter store, then sends the user-changed-param call
// for it. When changed is given, it receives the indices the effect flagged.
PF_Err Choose(EffectHost& host, A_long item, std::vector<size_t>* changed = nullptr) {
  const size_t index = IndexOf(host, "Preset");
  host.State().parameters.At(index).def.u.pd.value = item;
  return host.UserChangedParam(static_cast<PF_ParamIndex>(index), changed);
}

void ExpectPresetValues(const EffectHost& host, const PresetCase& expected) {
  const ParameterStore& params = host.State().parameters;
  for (const auto& [name, value] : expected.sliders) {
    EXPECT_DOUBLE_EQ(params.At(IndexOf(host, name)).def.u.fs_d.value, value) << expected.preset << " " << name;
  }
  for (const auto& [name, value] : expected.angles) {
    EXPECT_EQ(params.At(IndexOf(host, name)).def.u.ad.value, value) << expected.preset << " " << name;
  }
  // After a preset is applied, the popup must read item 1 again.
  EXPECT_EQ(params.At(IndexOf(host, "Preset")).def.u.pd.value, 1) << expected.preset;
}

TEST_P(PresetTest, PresetsSetTheirValuesAndResetThePopup) {
  // A fresh host for each preset, so one preset's values can't pass for another's.
  for (const PresetCase* preset : {&kDefault, &kSlowMotion, &kFine}) {
    auto host = MakeReadyHost(HostApp::AfterEffects);
    std::vector<size_t> changed;
    ASSERT_EQ(Choose(*host, preset->item, &changed), PF_Err_NONE) << preset->preset;
    ExpectPresetValues(*host, *preset);
    EXPECT_EQ(changed.size(), 14u) << preset->preset;  // thirteen values and the popup
  }
}

// The records written back must keep the ids they had, here 6 for Frames and 23 for Preset.
TEST_P(PresetTest, ChangedRecordsKeepTheirIdentity) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  ASSERT_EQ(Choose(*host, kDefault.item), PF_Err_NONE);
  EXPECT_EQ(host->State().parameters.At(IndexOf(*host, "Frames")).def.uu.id, 6);
  EXPECT_EQ(host->State().parameters.At(IndexOf(*host, "Preset")).def.uu.id, 23);
}

// The effect reference must be taken with the id the host gave the plug-in and disposed before the
// call returns, leaving no live references and no suites still acquired.
TEST_P(PresetTest, TheEffectReferenceIsTakenWithThePluginIdAndDisposed) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  ASSERT_EQ(Choose(*host, kDefault.item), PF_Err_NONE);
  const AegpState& aegp = host->State().aegp;
  EXPECT_EQ(aegp.lastIdAsked, aegp.idToGive);
  EXPECT_EQ(aegp.effectRefsGiven, 1);
  EXPECT_EQ(aegp.effectRefsDisposed, 1);
  EXPECT_TRUE(aegp.liveEffectRefs.empty());
  EXPECT_TRUE(host->State().suites.Outstanding().empty());
}

// Item 5 is the preset named in the comment below. These two controls start at non-default values
// and must come out unchanged.
TEST_P(PresetTest, PremultiplyAndDebugDisplayAreLeftAlone) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  ParameterStore& params = host->State().parameters;
  params.At(IndexOf(*host, "Premultiply")).def.u.bd.value = 0;
  params.At(IndexOf(*host, "Debug Display")).def.u.pd.value = 4;
  ASSERT_EQ(Choose(*host, 5), PF_Err_NONE);  // Intense
  EXPECT_EQ(params.At(IndexOf(*host, "Premultiply")).def.u.bd.value, 0);
  EXPECT_EQ(params.At(IndexOf(*host, "Debug Display")).def.u.pd.value, 4);
}

// Choosing item 1 must change no value and flag nothing, even while getting an effect reference is
// made to fail.
TEST_P(PresetTest, ChoosePresetWritesNothingEvenWithoutAnEffectReference) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  host->State().faults.Fail(HostCall::GetNewEffectForEffect, PF_Err_OUT_OF_MEMORY);
  std::vector<size_t> changed;
  EXPECT_EQ(Choose(*host, 1, &changed), PF_Err_NONE);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(host->State().aegp.effectRefsGiven, 0);
}

// A failed reference must not stop the values from being written. Nothing is disposed, because no
// reference was given.
TEST_P(PresetTest, PresetIsAppliedWhenTheEffectReferenceFails) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  host->State().faults.Fail(HostCall::GetNewEffectForEffect, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(Choose(*host, kDefault.item), PF_Err_NONE);
  ExpectPresetValues(*host, kDefault);
  EXPECT_EQ(host->State().aegp.effectRefsDisposed, 0);
}

// Without the interface suite the call fails and no value is written. Displace Threshold keeps 50
// rather than the preset's 100.
TEST_P(PresetTest, MissingInterfaceSuiteAppliesNoPreset) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  host->State().faults.LackSuite(kAEGPPFInterfaceSuite);
  std::vector<size_t> changed;
  EXPECT_EQ(Choose(*host, kDefault.item, &changed), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(changed.empty());
  EXPECT_DOUBLE_EQ(host->State().parameters.At(IndexOf(*host, "Displace Threshold")).def.u.fs_d.value, 50.0);
}

// Names are matched regardless of case, in both hosts. Names that are not presets throw UsageError
// instead of returning an error code.
TEST_P(PresetTest, HostChoosesPresetsByNameInBothHosts) {
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    auto host = MakeReadyHost(app);
    EXPECT_EQ(ChoosePreset(*host, "slow motion"), PF_Err_NONE);
    ExpectPresetValues(*host, kSlowMotion);
    EXPECT_THROW(ChoosePreset(*host, "Dreamy"), UsageError);
    EXPECT_THROW(ChoosePreset(*host, "(-"), UsageError);
  }
}

// BuildName gives each instantiation its test name.
INSTANTIATE_TEST_SUITE_P(Builds, PresetTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
