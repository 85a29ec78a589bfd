// The effect's controls as data (one row per host parameter), their registration, the typed
// getters pre-render reads them with, and the presets.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AE_Effect.h"
#include "AE_GeneralPlug.h"

namespace param {

enum UserParamType : int32_t {
  GROUP_START = 0,
  GROUP_END = 1,
  INPUT_LAYER = 2,
  POPUP = 3,
  ABOUT_CONTROL = 4,
  CHECKBOX = 5,
  FLOAT_SLIDER = 7,
  ANGLE = 8,
  LAYER = 12,
};

using Value = std::variant<int32_t, float, bool, std::string>;
using DefaultValue = std::variant<int32_t, float, bool, std::string, std::pair<int32_t, int32_t>>;

struct UserParam {
  int32_t id;  // disk id: the parameter's stable identifier
  UserParamType kind;
  std::string name = "undefined";
  std::optional<Value> value = Value{0.0f};  // popup item text, items separated by "|"
  DefaultValue defaultValue = 0.0f;
  std::optional<float> min = 0.0f;
  std::optional<float> max = 100.0f;
  std::optional<int32_t> precision = 1;
  std::optional<int32_t> uiFlags = 0;  // display flags for FLOAT_SLIDER rows, host UI flags otherwise
  std::optional<int32_t> paramFlags = 0;
};

// Host index of the row with this disk id; throws std::runtime_error when there is none.
int32_t getID(int32_t diskId, const std::vector<UserParam>& rows);
// Number of "|"-separated items, counted the way a line reader splits at a delimiter.
int32_t countPopup(const std::string& items);

PF_Err getFloatSliderParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, int32_t* value, float divisor);
PF_Err getFloatSliderParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, float* value, float divisor);
PF_Err getFloatSliderParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, double* value, float divisor);
PF_Err getAngleParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, double* value, bool radians);
PF_Err getAngleParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, float* value, bool radians);
PF_Err getPopupParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, int32_t* value);
PF_Err getCheckboxParam(PF_InData* in_data, PF_OutData* out_data, int32_t index, bool* value);

}  // namespace param

// Every control of the effect, in the order the host shows them; a row's position is its host index.
extern const std::vector<param::UserParam> parameters;

// Registration: the About control's custom UI, then one host parameter per row.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err RegisterParams(PF_InData* in_data, PF_OutData* out_data, const std::vector<param::UserParam>& rows);

// ---- Presets --------------------------------------------------------------------------------

// Values in disk-id order 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20.
struct PresetValues {
  float frames, framesOffset, minVelocity, maxVelocity, velocityThreshold, displaceThreshold, motionAngle,
      motionSize, chromatic, chromaticOffset, amount, trails, displacement;
};
struct PresetEntry {
  int32_t item;  // the Preset popup's item number
  PresetValues values;
};
extern const std::array<PresetEntry, 5> PRESETS;

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra);
PF_Err ApplyPreset(PF_InData* in_data, AEGP_EffectRefH& effectRef, PF_ParamDef* params[], int32_t item);
// ApplyPreset's write step: one value into the parameter of a disk id, flagged as changed.
PF_Err WritePresetValue(PF_ParamDef* params[], int32_t diskId, float value);
