#include <gtest/gtest.h>

#include <map>

#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex.h"
#include "core/Quorvex_Parameters.h"

using namespace testing_support;

namespace {

// The host's parameter array, laid out from the table, with every value at a marker.
class ParamArray {
 public:
  ParamArray() : defs_(parameters.size()) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      PF_ParamDef& def = defs_[i];
      def.uu.id = parameters[i].id;
      switch (parameters[i].kind) {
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
  PF_ParamDef before(int32_t id) const { return ParamArray().defs_[param::getID(id, parameters)]; }

 private:
  std::vector<PF_ParamDef> defs_;
  std::vector<PF_ParamDef*> pointers_;
};

enum : int32_t {
  kFrames = 6, kFramesOffset, kMinVelocity, kMaxVelocity, kVelocityThreshold, kDisplaceThreshold, kMotionAngle,
  kMotionSize, kChromatic = 16, kChromaticOffset, kAmount, kTrails, kDisplacement, kPremultiply = 22, kPreset,
  kDebugDisplay = 3
};

struct PresetCase {
  const char* label;
  int32_t item;
  std::map<int32_t, double> sliders;  // disk id -> value written
  std::map<int32_t, PF_Fixed> angles;
};

class ApplyPresetTable : public ::testing::TestWithParam<PresetCase> {};

TEST_P(ApplyPresetTable, WritesValuesFlagsAndResetsThePopup) {
  ParamArray params;
  AEGP_EffectRefH effect = nullptr;
  fake::Host host;
  EXPECT_EQ(ApplyPreset(&host.in_data, effect, params.get(), GetParam().item), PF_Err_NONE);
  for (const auto& [id, value] : GetParam().sliders) {
    EXPECT_EQ(params.byDiskId(id).u.fs_d.value, value) << "disk id " << id;
    EXPECT_EQ(params.byDiskId(id).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE) << "disk id " << id;
  }
  for (const auto& [id, value] : GetParam().angles) {
    EXPECT_EQ(params.byDiskId(id).u.ad.value, value) << "disk id " << id;
    EXPECT_EQ(params.byDiskId(id).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE) << "disk id " << id;
  }
  EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, 1);
  EXPECT_EQ(params.byDiskId(kPreset).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
  // Untouched by every preset
  EXPECT_EQ(params.byDiskId(kPremultiply).u.bd.value, 0);
  EXPECT_EQ(params.byDiskId(kPremultiply).uu.id, kPremultiply);
  EXPECT_EQ(params.byDiskId(kDebugDisplay).u.pd.value, 5);
  EXPECT_EQ(params.byDiskId(kDebugDisplay).uu.id, kDebugDisplay);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, ApplyPresetTable,
    ::testing::Values(
        PresetCase{"Default", 3,
                   {{kFrames, 10}, {kFramesOffset, 1}, {kMinVelocity, 1}, {kMaxVelocity, 50}, {kVelocityThreshold, 15},
                    {kDisplaceThreshold, 100}, {kMotionSize, 10}, {kChromatic, 50}, {kAmount, 80}, {kTrails, 20},
                    {kDisplacement, 10}},
                   {{kMotionAngle, 2949120}, {kChromaticOffset, 0}}},
        PresetCase{"Fine", 4, {{kFrames, 12}, {kMaxVelocity, 0}, {kTrails, 1.5}, {kMotionSize, 6}}, {}},
        PresetCase{"Intense", 5, {{kChromatic, 100}, {kAmount, 100}, {kTrails, 6}, {kDisplacement, 30}}, {}},
        PresetCase{"Choppy", 6, {{kFrames, 3}, {kChromatic, 0}, {kTrails, 100}, {kDisplacement, 100}}, {}},
        // Values outside the sliders' ranges are written as they are.
        PresetCase{"SlowMotion", 7, {{kFramesOffset, -12}, {kMaxVelocity, 35}, {kAmount, 500}, {kTrails, 500}},
                   {{kMotionAngle, 2949120}}}),
    [](const ::testing::TestParamInfo<PresetCase>& row) { return std::string(row.param.label); });

TEST(ApplyPreset, ItemsWithoutPresetWriteNothing) {
  fake::Host host;
  AEGP_EffectRefH effect = nullptr;
  for (int32_t item : {1, 2, 0, 8, -3}) {
    ParamArray params;
    params.byDiskId(kPreset).u.pd.value = item;
    EXPECT_EQ(ApplyPreset(&host.in_data, effect, params.get(), item), PF_Err_NONE);
    EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, item);
    EXPECT_EQ(params.byDiskId(kFrames).u.fs_d.value, -999);
    EXPECT_EQ(params.byDiskId(kFrames).uu.id, kFrames);
  }
}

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
  params.byDiskId(kMinVelocity).param_type = PF_Param_CHECKBOX;
  EXPECT_EQ(ApplyPreset(&host.in_data, effect, params.get(), 3), PF_Err_UNRECOGNIZED_PARAM_TYPE);
  EXPECT_EQ(params.byDiskId(kFrames).u.fs_d.value, 10);  // written before the fault
  EXPECT_EQ(params.byDiskId(kFramesOffset).uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
  EXPECT_EQ(params.byDiskId(kMinVelocity).uu.id, kMinVelocity);  // record unchanged
  EXPECT_EQ(params.byDiskId(kMaxVelocity).u.fs_d.value, -999);   // not reached
  EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, 5);             // not reset
  const auto errors = log.errorTexts();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("KWT :: ERROR [Quorvex_Parameters.cpp:")) << errors[0];
  EXPECT_EQ(ErrorMessage(errors[0]), "Please implement this param type: 4");
}

TEST(WritePresetValue, AnglesRoundHalvesAwayFromZero) {
  struct Case {
    float degrees;
    PF_Fixed fixed;
  };
  for (const Case& c : {Case{-0.5f, -32768}, Case{0.00001f, 1}, Case{45, 2949120}, Case{-0.00001f, -1},
                        Case{0, 0}, Case{-1, -65536}}) {
    ParamArray params;
    EXPECT_EQ(WritePresetValue(params.get(), kMotionAngle, c.degrees), PF_Err_NONE);
    EXPECT_EQ(params.byDiskId(kMotionAngle).u.ad.value, c.fixed) << c.degrees;
  }
  ParamArray params;
  WritePresetValue(params.get(), kPreset, 2.9f);
  EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, 2);
}

// ---- UserChangedParam through the dispatcher ---------------------------------------------------

TEST(UserChangedParam, PresetPopupAppliesPresetAndDisposesEffectRef) {
  fake::Host host;
  ParamArray params;
  params.byDiskId(kPreset).u.pd.value = 5;
  PF_UserChangedParamExtra extra{param::getID(kPreset, parameters)};
  EXPECT_EQ(EffectMain(PF_Cmd_USER_CHANGED_PARAM, &host.in_data, &host.out_data, params.get(), nullptr, &extra),
            PF_Err_NONE);
  EXPECT_EQ(params.byDiskId(kAmount).u.fs_d.value, 100);
  EXPECT_EQ(params.byDiskId(kPreset).u.pd.value, 1);
  EXPECT_EQ(host.effectRefsCreated, 1);
  EXPECT_EQ(host.effectRefsDisposed, 1);
}

TEST(UserChangedParam, PresetStillAppliedWithoutEffectRef) {
  fake::Host host;
  host.newEffectError = PF_Err_OUT_OF_MEMORY;
  ParamArray params;
  params.byDiskId(kPreset).u.pd.value = 3;
  PF_UserChangedParamExtra extra{param::getID(kPreset, parameters)};
  EXPECT_EQ(EffectMain(PF_Cmd_USER_CHANGED_PARAM, &host.in_data, &host.out_data, params.get(), nullptr, &extra),
            PF_Err_NONE);
  EXPECT_EQ(params.byDiskId(kDisplaceThreshold).u.fs_d.value, 100);
  EXPECT_EQ(host.effectRefsDisposed, 0);
}

TEST(UserChangedParam, MissingInterfaceSuiteAppliesNothing) {
  TempLog log;
  fake::Host host;
  host.suites.missing.insert(kAEGPPFInterfaceSuite);
  ParamArray params;
  params.byDiskId(kPreset).u.pd.value = 3;
  PF_UserChangedParamExtra extra{param::getID(kPreset, parameters)};
  EXPECT_EQ(EffectMain(PF_Cmd_USER_CHANGED_PARAM, &host.in_data, &host.out_data, params.get(), nullptr, &extra),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(params.byDiskId(kFrames).u.fs_d.value, -999);
  EXPECT_EQ(log.errorTexts().size(), 1u);
}

}  // namespace
