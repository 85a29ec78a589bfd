// Presets through PF_Cmd_USER_CHANGED_PARAM: the host keeps what the effect flags as changed.
#include <algorithm>
#include <array>

#include "HostTestSupport.h"
#include "host/cli/CliArguments.h"
#include "host/cli/ControlEditing.h"

namespace qvx::host::test {
namespace {

// Each test in this fixture runs once for every build in BothBuilds().
class PresetTest : public PluginTest {};

// The thirteen controls a preset sets, in the order of the values below.
constexpr std::array<const char*, 13> kPresetControls = {
    "Frames",     "Frames offset",    "Min Velocity", "Max Velocity", "Velocity Threshold",
    "Displace Threshold", "Motion Angle", "Motion Size", "Chromatic",   "Chromatic Offset",
    "Amount",     "Trails",           "Displacement"};

// Each preset's item in the Preset popup and its values as the user sees them (angles in degrees).
struct PresetRow {
  // This must match the popup text, because ChoosePreset looks presets up by name.
  const char* name;
  // Popup items are numbered from 1. Items 1 and 2 are "Choose Preset..." and the separator, so
  // presets start at 3.
  A_long item;
  // Values are in kPresetControls order, with angles in degrees.
  std::array<double, 13> values;
};
constexpr PresetRow kPresets[] = {
    {"Default", 3, {10, 1, 1, 50, 15, 100, 45, 10, 50, 0, 80, 20, 10}},
    {"Fine", 4, {12, 1, 1, 0, 15, 100, 45, 6, 50, 0, 80, 1.5, 10}},
    {"Intense", 5, {12, 1, 0, 0, 0, 100, 45, 15, 100, 0, 100, 6, 30}},
    {"Choppy", 6, {3, 1, 0, 0, 0, 100, 45, 7, 0, 0, 80, 100, 100}},
    {"Slow Motion", 7, {12, -12, 1, 35, 15, 100, 45, 10, 50, 0, 500, 500, 50}},
};
// These references point into kPresets, so each one follows whatever that row holds.
const PresetRow& kDefault = kPresets[0];
const PresetRow& kSlowMotion = kPresets[4];

// The popup value is written directly into the host's store, the way a user's choice would leave
// it, and then PF_Cmd_USER_CHANGED_PARAM is sent for the Preset index. When changed is given, it
// receives the indices the effect flagged as changed.
PF_Err Choose(EffectHost& host, A_long item, std::vector<size_t>* changed = nullptr) {
  const size_t index = IndexOf(host, "Preset");
  host.State().parameters.At(index).def.u.pd.value = item;
  return host.UserChangedParam(static_cast<PF_ParamIndex>(index), changed);
}

// The thirteen values as the host holds them (angles in 16.16 fixed-point degrees), the popup back
// at "Choose Preset...".
void ExpectPresetValues(const EffectHost& host, const PresetRow& preset) {
  // Angles are compared after scaling by 65536 and truncating, so 45 becomes 2949120. Slider
  // values use double equality. The popup must be back at item 1.
  const ParameterStore& params = host.State().parameters;
  for (size_t i = 0; i < kPresetControls.size(); ++i) {
    const PF_ParamDef& def = params.At(IndexOf(host, kPresetControls[i])).def;
    SCOPED_TRACE(std::string(preset.name) + " " + kPresetControls[i]);
    if (def.param_type == PF_Param_ANGLE) {
      EXPECT_EQ(def.u.ad.value, static_cast<PF_Fixed>(preset.values[i] * 65536.0));
    } else {
      EXPECT_DOUBLE_EQ(def.u.fs_d.value, preset.values[i]);
    }
  }
  EXPECT_EQ(params.At(IndexOf(host, "Preset")).def.u.pd.value, 1) << preset.name;
}

// Premultiply and Debug Display are set away from their defaults first, so any write to them would
// show. The changed list must be exactly Preset plus the thirteen controls; both lists are sorted
// so that order does not matter.
TEST_P(PresetTest, EveryPresetSetsItsThirteenValuesAndNothingElse) {
  for (const PresetRow& preset : kPresets) {
    auto host = MakeReadyHost(HostApp::AfterEffects);
    ParameterStore& params = host->State().parameters;
    params.At(IndexOf(*host, "Premultiply")).def.u.bd.value = 0;
    params.At(IndexOf(*host, "Debug Display")).def.u.pd.value = 4;
    std::vector<size_t> changed;
    ASSERT_EQ(Choose(*host, preset.item, &changed), PF_Err_NONE) << preset.name;
    ExpectPresetValues(*host, preset);
    std::vector<size_t> expected = {IndexOf(*host, "Preset")};
    for (const char* control : kPresetControls) expected.push_back(IndexOf(*host, control));
    std::sort(expected.begin(), expected.end());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, expected) << preset.name;
    EXPECT_EQ(params.At(IndexOf(*host, "Premultiply")).def.u.bd.value, 0) << preset.name;
    EXPECT_EQ(params.At(IndexOf(*host, "Debug Display")).def.u.pd.value, 4) << preset.name;
  }
}

// The records flagged as changed must keep the ids given at registration, such as 6 for Frames and
// 23 for Preset.
TEST_P(PresetTest, ChangedRecordsKeepTheirIdentity) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  ASSERT_EQ(Choose(*host, kDefault.item), PF_Err_NONE);
  EXPECT_EQ(host->State().parameters.At(IndexOf(*host, "Frames")).def.uu.id, 6);
  EXPECT_EQ(host->State().parameters.At(IndexOf(*host, "Preset")).def.uu.id, 23);
}

// The effect reference is requested with the id the host gave at registration. Exactly one is
// given and one disposed of, so none stays live.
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

// Items without a preset (the popup's first item and separator, or any other number) write
// nothing and leave the popup where it is, also when no effect reference could be had.
TEST_P(PresetTest, ItemsWithoutAPresetWriteNothing) {
  // Items 1 and 2 are the non-preset entries. 0, 8 and -3 lie outside the popup's 1 to 7. Every
  // preset sets Displace Threshold to 100, so its default of 50 staying put proves that nothing
  // was written.
  for (const A_long item : {1, 2, 0, 8, -3}) {
    auto host = MakeReadyHost(HostApp::AfterEffects);
    host->State().faults.Fail(HostCall::GetNewEffectForEffect, PF_Err_OUT_OF_MEMORY);
    std::vector<size_t> changed;
    EXPECT_EQ(Choose(*host, item, &changed), PF_Err_NONE) << item;
    EXPECT_TRUE(changed.empty()) << item;
    EXPECT_EQ(host->State().parameters.At(IndexOf(*host, "Preset")).def.u.pd.value, item);
    EXPECT_DOUBLE_EQ(host->State().parameters.At(IndexOf(*host, "Displace Threshold")).def.u.fs_d.value, 50.0);
    // The effect asks for its reference whatever the item, and has none to dispose of.
    EXPECT_EQ(host->State().faults.Calls(HostCall::GetNewEffectForEffect), 1) << item;
    EXPECT_EQ(host->State().faults.Calls(HostCall::DisposeEffect), 0) << item;
  }
}

// Failing to get the reference does not stop the preset: its values are written anyway, and
// PF_Err_NONE is returned.
TEST_P(PresetTest, PresetIsAppliedWhenTheEffectReferenceFails) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  host->State().faults.Fail(HostCall::GetNewEffectForEffect, PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(Choose(*host, kDefault.item), PF_Err_NONE);
  ExpectPresetValues(*host, kDefault);
  EXPECT_EQ(host->State().faults.Calls(HostCall::DisposeEffect), 0);  // no reference, nothing to dispose of
}

// Without the AEGP PF interface suite, the command fails with 516, flags nothing, writes nothing,
// and logs the caught error once.
TEST_P(PresetTest, MissingInterfaceSuiteAppliesNoPreset) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  host->State().faults.LackSuite(kAEGPPFInterfaceSuite);
  std::vector<size_t> changed;
  EXPECT_EQ(Choose(*host, kDefault.item, &changed), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_TRUE(changed.empty());
  EXPECT_DOUBLE_EQ(host->State().parameters.At(IndexOf(*host, "Displace Threshold")).def.u.fs_d.value, 50.0);
  EXPECT_EQ(CountLinesContaining(Log(), "Try Catch Exception code at event PF_Cmd_USER_CHANGED_PARAM is "
                                        "PF_Err_BAD_CALLBACK_PARAM (516)"),
            1u);
}

// Lookup accepts "slow motion" for the row named "Slow Motion". Unknown names and the "(-"
// separator item both throw UsageError instead of choosing an item.
TEST_P(PresetTest, HostChoosesPresetsByNameInBothHosts) {
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    auto host = MakeReadyHost(app);
    EXPECT_EQ(ChoosePreset(*host, "slow motion"), PF_Err_NONE);
    ExpectPresetValues(*host, kSlowMotion);
    EXPECT_THROW(ChoosePreset(*host, "Dreamy"), UsageError);
    EXPECT_THROW(ChoosePreset(*host, "(-"), UsageError);
  }
}

// BuildName gives each instantiated build a readable test name.
INSTANTIATE_TEST_SUITE_P(Builds, PresetTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
