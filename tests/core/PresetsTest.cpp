#include <gtest/gtest.h>

#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex.h"
#include "core/Quorvex_Parameters.h"

using namespace testing_support;

namespace {

// The host's parameter array, laid out from the table, with every value at a marker.
class ParamArray {
 public:
  // defs_ is sized once, up front, and never resized afterwards, so the addresses collected in
  // pointers_ stay valid for the life of the object.
  ParamArray() : defs_(parameters.size()) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      PF_ParamDef& def = defs_[i];
      def.uu.id = parameters[i].id;
      switch (parameters[i].kind) {
        // Markers: popups 5, float sliders and angles -999, checkboxes 0. Any kind not listed is
        // typed as a layer.
        case param::POPUP: def.param_type = PF_Param_POPUP; def.u.pd.value = 5; break;
        case param::FLOAT_SLIDER: def.param_type = PF_Param_FLOAT_SLIDER; def.u.fs_d.value = -999; break;
        case param::ANGLE: def.param_type = PF_Param_ANGLE; def.u.ad.value = -999; break;
        case param::CHECKBOX: def.param_type = PF_Param_CHECKBOX; def.u.bd.value = 0; break;
        case param::GROUP_START: def.param_type = PF_Param_GROUP_START; break;
        case param::GROUP_END: def.param_type = PF_Param_GROUP_END; break;
        case param::ABOUT_CONTROL: def.param_type = PF_Param_NO_DATA; break;
        default: def.param_type = PF_Param_LAYER; break;
      }
      pointers_.push_back(&def);
    }
  }
  PF_ParamDef** get() { return pointers_.data(); }
  PF_ParamDef& byDiskId(int32_t id) { return defs_[param::getID(id, parameters)]; }
  // Returns a copy taken from a newly built array, that is, the record as it stood before any call
  // wrote to it.
  PF_ParamDef before(int32_t id) const { return ParamArray().defs_[param::getID(id, parameters)]; }

 private:
  std::vector<PF_ParamDef> defs_;
  std::vector<PF_ParamDef*> pointers_;
};

// The implicit increments give kFrames 6, kFramesOffset 7 through kMotionSize 13, kChromatic 16
// through kDisplacement 20, kPremultiply 22 and kPreset 23.
enum : int32_t {
  kFrames = 6, kFramesOffset, kMinVelocity, kMaxVelocity, kVelocityThreshold, kDisplaceThreshold, kMotionAngle,
  kMotionSize, kChromatic = 16, kChromaticOffset, kAmount, kTrails, kDisplacement, kPremultiply = 22, kPreset,
  kDebugDisplay = 3
};

// A preset applied a second time is not skipped: the Amount changed to 3 in between is written
// back to 500.
TEST(ApplyPreset, SamePresetTwiceAppliesTwice) {
  fake::Host host;
  AEGP_EffectRefH effect = nullptr;
  ParamArray params;
  ApplyPreset(&host.in_data, effect, params.get(), 7);
  params.byDiskId(kAmount).u.fs_d.value = 3;
  EXPECT_EQ(ApplyPreset(&host.in_data, effect, params.get(), 7), PF_Err_NONE);
  EXPECT_EQ(params.byDiskId(kAmount).u.fs_d.value, 500);
}

TEST(ApplyPreset, UnexpectedParameterTypeStopsWith514) {
  TempLog log;
  fake::Host host;
  AEGP_EffectRefH effect = nullptr;
  ParamArray params;
  // Giving the minimum-velocity record a checkbox type makes ApplyPreset meet a type it does not
  // handle when it reaches that parameter.
  params.byDiskId(kMinVelocity).param_type = PF_Param_CHECKBOX;
  EXPECT_EQ(ApplyPreset(&host.in_data, effect, params.get(), 3), PF_Err_UNRECOGNIZED_PARAM_TYPE);
  // Parameters are written in order and the walk stops at the bad record: earlier ones are written
  // and flagged changed, the bad one and later ones are left alone, and the preset popup is not
  // reset.
  EXPECT_EQ(params.byDiskId(kFrames).u.fs_d.value, 10);  // written before the fault
  EXPECT_EQ(params.byDiskId(kFramesOffset).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
  EXPECT_EQ(params.byDiskId(kMinVelocity).uu.id, kMinVelocity);  // record unchanged
  EXPECT_EQ(params.byDiskId(kMaxVelocity).u.fs_d.value, -999);   // not reached
  EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, 5);             // not reset
  const auto errors = log.errorTexts();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("KWT :: ERROR [Quorvex_Parameters.cpp:")) << errors[0];
  EXPECT_NE(errors[0].find(":ApplyPreset] :: "), std::string::npos) << errors[0];
  EXPECT_EQ(ErrorMessage(errors[0]), "Please implement this param type: 4");
}

TEST(WritePresetValue, AnglesRoundHalvesAwayFromZero) {
  struct Case {
    float degrees;
    PF_Fixed fixed;
  };
  // Fixed values are degrees × 65536 rounded half away from zero: 45 gives 2949120, -0.5 gives
  // exactly -32768, and ±0.00001 (±0.655) rounds to ±1 rather than 0.
  for (const Case& c : {Case{-0.5f, -32768}, Case{0.00001f, 1}, Case{45, 2949120}, Case{-0.00001f, -1},
                        Case{0, 0}, Case{-1, -65536}}) {
    ParamArray params;
    EXPECT_EQ(WritePresetValue(params.get(), kMotionAngle, c.degrees), PF_Err_NONE);
    EXPECT_EQ(params.byDiskId(kMotionAngle).u.ad.value, c.fixed) << c.degrees;
  }
  ParamArray params;
  // A popup takes the value truncated: 2.9 gives 2.
  WritePresetValue(params.get(), kPreset, 2.9f);
  EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, 2);
}

}  // namespace
