// Parameter registration as the host receives it through add_param and register_ui.
#include "HostTestSupport.h"

namespace qvx::host::test {
namespace {

// Each test in this fixture runs once for every build in BothBuilds().
class ParamsSetupTest : public PluginTest {};

// This holds one control as the host should have stored it: its id, type, name, and the ui_flags
// and flags the effect set.
struct ExpectedControl {
  A_long id;
  PF_ParamType type;
  const char* name;
  PF_ParamUIFlags uiFlags;
  PF_ParamFlags flags;
};

// Host indices 1 to 23, in order.
const ExpectedControl kControls[] = {
    {1, PF_Param_NO_DATA, "About", 0x82, 0},
    {23, PF_Param_POPUP, "Preset", 0, 66},
    {2, PF_Param_GROUP_START, "Debug", 0x200, 0},
    {3, PF_Param_POPUP, "Debug Display", 0x200, 0},
    {4, PF_Param_GROUP_END, "", 0, 0},
    {5, PF_Param_GROUP_START, "Motion", 0, 0},
    {6, PF_Param_FLOAT_SLIDER, "Frames", 0, 0},
    {7, PF_Param_FLOAT_SLIDER, "Frames offset", 0, 0},
    {8, PF_Param_FLOAT_SLIDER, "Min Velocity", 0, 0},
    {9, PF_Param_FLOAT_SLIDER, "Max Velocity", 0, 0},
    {10, PF_Param_FLOAT_SLIDER, "Velocity Threshold", 0, 0},
    {11, PF_Param_FLOAT_SLIDER, "Displace Threshold", 0, 0},
    {12, PF_Param_ANGLE, "Motion Angle", 0, 0},
    {13, PF_Param_FLOAT_SLIDER, "Motion Size", 0, 0},
    {14, PF_Param_GROUP_END, "", 0, 0},
    {15, PF_Param_GROUP_START, "Look", 0, 0},
    {18, PF_Param_FLOAT_SLIDER, "Amount", 0, 0},
    {19, PF_Param_FLOAT_SLIDER, "Trails", 0, 0},
    {20, PF_Param_FLOAT_SLIDER, "Displacement", 0, 0},
    {16, PF_Param_FLOAT_SLIDER, "Chromatic", 0, 0},
    {17, PF_Param_ANGLE, "Chromatic Offset", 0, 0},
    {22, PF_Param_CHECKBOX, "Premultiply", 0, 0},
    {21, PF_Param_GROUP_END, "", 0, 0},
};

// The count is 24 because the host keeps the input layer at index 0, ahead of the 23 controls. Ids
// do not follow position: for example, Preset has id 23 but sits at index 2.
TEST_P(ParamsSetupTest, AddsTwentyThreeControlsInHostOrder) {
  for (HostApp app : {HostApp::AfterEffects, HostApp::Premiere}) {
    auto host = MakeReadyHost(app);
    const ParameterStore& params = host->State().parameters;
    ASSERT_EQ(params.Count(), 24u);
    EXPECT_EQ(host->NumParams(), 24);
    for (size_t i = 0; i < std::size(kControls); ++i) {
      // Adding one skips index 0, so kControls[0] is compared with host index 1.
      const PF_ParamDef& def = params.At(i + 1).def;
      const ExpectedControl& expected = kControls[i];
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(def.uu.id, expected.id);
      EXPECT_EQ(def.param_type, expected.type);
      EXPECT_STREQ(def.name, expected.name);
      EXPECT_EQ(def.ui_flags, expected.uiFlags);
      EXPECT_EQ(def.flags, expected.flags);
    }
    // register_ui must have been called, and the host records the event mask that the effect asked
    // for.
    ASSERT_TRUE(host->State().customUi.has_value());
    EXPECT_EQ(host->State().customUi->events, 7);  // composition, layer and effect windows
  }
  // This check covers the log from both hosts: no line may carry the "ERROR [" marker.
  EXPECT_EQ(CountLinesContaining(Log(), "ERROR ["), 0u);
}

TEST_P(ParamsSetupTest, AboutControlIsSizedFromTheAboutImage) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  const PF_ParamDef& about = host->State().parameters.At(IndexOf(*host, "About")).def;
  // The width matches the 250-pixel width of the about image.
  EXPECT_EQ(about.ui_width, 250);
  EXPECT_EQ(about.ui_height, 90);
}

// num_choices counts every item in the '|'-separated list, including the "(-" separator, so Preset
// has 7 items and Debug Display has 5. A default of 1 selects the first item.
TEST_P(ParamsSetupTest, PopupsKeepTheirItemsAndDefaults) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  const HostParameter& preset = host->State().parameters.At(IndexOf(*host, "Preset"));
  EXPECT_EQ(preset.def.u.pd.num_choices, 7);
  EXPECT_EQ(preset.def.u.pd.dephault, 1);
  EXPECT_EQ(preset.def.u.pd.value, 1);
  EXPECT_EQ(preset.popupItems, "Choose Preset...|(-|Default|Fine|Intense|Choppy|Slow Motion");
  const HostParameter& debug = host->State().parameters.At(IndexOf(*host, "Debug Display"));
  EXPECT_EQ(debug.def.u.pd.num_choices, 5);
  EXPECT_EQ(debug.def.u.pd.dephault, 1);
  EXPECT_EQ(debug.popupItems, "Result|Motion|Displace|FlowMag|Shift");
}

// Ranges, defaults and display settings are checked only through After Effects.
TEST_P(ParamsSetupTest, SlidersAnglesAndCheckboxCarryTheirRanges) {
  auto host = MakeReadyHost(HostApp::AfterEffects);
  const ParameterStore& params = host->State().parameters;
  const PF_FloatSliderDef& frames = params.At(IndexOf(*host, "Frames")).def.u.fs_d;
  EXPECT_EQ(frames.valid_min, 3.0f);
  EXPECT_EQ(frames.valid_max, 50.0f);
  EXPECT_EQ(frames.slider_min, 3.0f);
  EXPECT_EQ(frames.slider_max, 50.0f);
  // The value is compared as a double while the default is a float, because the host stores them
  // with those types.
  EXPECT_EQ(frames.value, 10.0);
  EXPECT_EQ(frames.dephault, 10.0f);
  EXPECT_EQ(frames.precision, 0);
  EXPECT_EQ(frames.display_flags, 0);
  EXPECT_FLOAT_EQ(frames.curve_tolerance, 0.05f);
  const PF_FloatSliderDef& amount = params.At(IndexOf(*host, "Amount")).def.u.fs_d;
  EXPECT_EQ(amount.valid_max, 100.0f);
  EXPECT_EQ(amount.value, 80.0);
  EXPECT_EQ(amount.precision, 2);
  EXPECT_EQ(amount.display_flags, 1);
  for (const char* threshold : {"Velocity Threshold", "Displace Threshold"}) {
    EXPECT_EQ(params.At(IndexOf(*host, threshold)).def.u.fs_d.display_flags, 0) << threshold;
  }
  // 2949120 = 45 × 65536, which is 45 degrees in 16.16 fixed point, the same angle every preset
  // sets.
  EXPECT_EQ(params.At(IndexOf(*host, "Motion Angle")).def.u.ad.value, 2949120);
  EXPECT_EQ(params.At(IndexOf(*host, "Motion Angle")).def.u.ad.dephault, 2949120);
  EXPECT_EQ(params.At(IndexOf(*host, "Chromatic Offset")).def.u.ad.value, 0);
  const HostParameter& premultiply = params.At(IndexOf(*host, "Premultiply"));
  EXPECT_EQ(premultiply.def.u.bd.value, 1);
  EXPECT_EQ(premultiply.def.u.bd.dephault, 1);
  // Premultiply starts checked and has an empty label next to its box.
  EXPECT_EQ(premultiply.checkboxLabel, "");
}

// BuildName gives each instantiated build a readable test name.
INSTANTIATE_TEST_SUITE_P(Builds, ParamsSetupTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test
